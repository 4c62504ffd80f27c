/*
 * Lets a notice through when its relay and kind had none within the interval; a refused notice
 * leaves the stored time alone, so steady repeats cannot postpone the next one.
 */
#include "relay/Limite_Notificacao.h"

namespace tq::alarmes {

bool Limite_Notificacao::Permite(int device, int endereco, Tipo_Evento tipo) {
    const auto agora = relogio_();
    const auto chave = std::make_tuple(device, endereco, tipo);
    const auto it = ultimo_.find(chave);
    if (it != ultimo_.end() && agora - it->second < intervalo_)
        return false;
    ultimo_[chave] = agora;
    return true;
}

}  // namespace tq::alarmes
