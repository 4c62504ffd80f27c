#pragma once
// Set-point commands received over MQTT: tq/<site>/<relay>/set/<setting> with
// a bare decimal number in the setting's unit as payload. Interpreta_Comando
// checks everything (writes allowed, relay, setting of its model, number,
// step, range) and turns an accepted command into one register write; it never
// touches a relay. Arbitrary bytes are accepted (tests/fuzz/fuzz_comando_mqtt.cpp).

#include "coletor/Configuracao.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tq::coletor {

struct Comando_Mqtt {
    std::string rele, ajuste;  // relay name and setting text ("alarm/1", "fan/2/3", "trip_delay")
    int registry = 0;          // register to write
    int valor = 0;             // raw register value
    double valor_unidade = 0;  // value in the setting's unit (for the result message)
};

struct Recusa_Mqtt {
    std::string rele, ajuste, erro;  // rele/ajuste empty when unknown
};

// `escrita_permitida` is the [mqtt] allow_writes key.
std::variant<Comando_Mqtt, Recusa_Mqtt> Interpreta_Comando(const Configuracao& c, std::string_view topico,
                                                           std::string_view carga, bool escrita_permitida);

// A plain decimal number ("140", "140.5", "-3"): optional '-', digits, optional
// '.' and digits; no spaces, sign '+', exponent, "nan" or "inf"; at most 16
// characters. Nothing for any other text.
std::optional<double> Numero_Estrito(std::string_view texto);

}  // namespace tq::coletor
