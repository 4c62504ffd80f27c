#include "coletor/Comandos_Mqtt.h"

namespace tq::coletor {

std::optional<double> Numero_Estrito(std::string_view) { return std::nullopt; }

std::variant<Comando_Mqtt, Recusa_Mqtt> Interpreta_Comando(const Configuracao&, std::string_view, std::string_view,
                                                           bool) {
    return Recusa_Mqtt{"", "", "not implemented yet"};
}

}  // namespace tq::coletor
