#include "relay/Lista_Alarmes.h"

namespace tq::alarmes {

void Lista_Alarmes::Acrescenta(const Evento_Alarme& e) {
    if (e.ligado) {
        Ocorrencia o;
        o.id = proximo_id_++;
        o.inicio = e;
        lista_.push_front(std::move(o));
        ++revisao_;
        Limita();
        return;
    }
    for (Ocorrencia& o : lista_) {
        const Evento_Alarme& i = o.inicio;
        if (o.Ativa() && i.device == e.device && i.endereco == e.endereco && i.nome == e.nome && i.sensor == e.sensor) {
            o.fim = e.tempo;
            ++revisao_;
            return;
        }
    }
}

void Lista_Alarmes::Fim_Da_Varredura(int device, double tempo) {
    for (Ocorrencia& o : lista_) {
        if (o.Ativa() && o.inicio.device == device) {
            o.fim = tempo;
            o.fim_da_varredura = true;
            ++revisao_;
        }
    }
}

bool Lista_Alarmes::Reconhece(std::uint64_t id) {
    for (Ocorrencia& o : lista_) {
        if (o.id == id) {
            if (o.reconhecida)
                return false;
            o.reconhecida = true;
            ++revisao_;
            return true;
        }
    }
    return false;
}

int Lista_Alarmes::Reconhece_Todas() {
    int n = 0;
    for (Ocorrencia& o : lista_) {
        if (!o.reconhecida) {
            o.reconhecida = true;
            ++n;
        }
    }
    if (n > 0)
        ++revisao_;
    return n;
}

int Lista_Alarmes::Ativas_Nao_Reconhecidas(int device) const {
    int n = 0;
    for (const Ocorrencia& o : lista_)
        if (o.Ativa() && !o.reconhecida && o.inicio.device == device && Tipo_E_Alarme(o.inicio.tipo))
            ++n;
    return n;
}

// Drops the oldest ended occurrences beyond the limit; active ones stay.
void Lista_Alarmes::Limita() {
    for (auto it = lista_.end(); lista_.size() > maximo_ && it != lista_.begin();) {
        --it;
        if (!it->Ativa())
            it = lista_.erase(it);
    }
}

}  // namespace tq::alarmes
