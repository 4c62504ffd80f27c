#pragma once
// Set-point commands received over MQTT: tq/<site>/<relay>/set/<setting> with
// a bare decimal number in the setting's unit as payload. Interpreta_Comando
// checks everything (writes allowed, relay, setting of its model, number,
// step, range) and turns an accepted command into one register write; it never
// touches a relay. Arbitrary bytes are accepted (tests/fuzz/fuzz_comando_mqtt.cpp).
//
// The settings of a model and their ranges are the desktop program's fields
// (relay/Faixas_Setpoint.h): the same value is refused here as on the screen.

#include "coletor/Configuracao.h"
#include "relay/Faixas_Setpoint.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tq::coletor {

struct Comando_Mqtt {
    std::string rele, ajuste;  // relay name and setting text ("alarm/1", "fan/2/3", "trip_delay")
    int registry = 0;          // register to write
    int valor = 0;             // raw register value
    double valor_unidade = 0;  // value in the setting's unit (for the result message)
};

// rele/ajuste are the topic's relay and setting texts whenever they are safe
// to put back into a result topic (names of letters, digits, '-' and '_'),
// even when no such relay or setting exists; empty otherwise, and then no
// result can be published. `ignorar`: the message is a result itself (a topic
// ending in "/result", which the command filter also receives, the collector's
// own answers among them): publish nothing, or results would answer results.
// `responder` false: no result at all (a relay not configured, a setting its
// model does not have), so that the sender cannot choose the result topics.
struct Recusa_Mqtt {
    std::string rele, ajuste, erro;
    bool ignorar = false;
    bool responder = true;
};

// An MQTT 5 response topic the collector publishes a result to: not its own
// topics nor Home Assistant's (no '$', "homeassistant/", or "tq/" unless it
// ends in "/result", which commands never do), at most 256 bytes. The topic's
// syntax is checked by libmosquitto.
bool Topico_Resposta_Aceito(std::string_view topico);

// `escrita_permitida` is the [mqtt] allow_writes key.
std::variant<Comando_Mqtt, Recusa_Mqtt> Interpreta_Comando(const Configuracao& c, std::string_view topico,
                                                           std::string_view carga, bool escrita_permitida);

// One setting of a model as the commands and the state's "setpoints" name it.
struct Ajuste_Mqtt {
    std::string nome;  // "alarm/1", "trip/3", "fan/2" (TQ4), "fan/1/9" (TQ9), "hysteresis_alarm", ...
    Grandeza_Setpoint tipo = Grandeza_Setpoint::Alarme;
    int sensor = 0;  // 1..N for a per-sensor setting, else 0
    int grupo = 0;   // TQ9 fan group 1 or 2, else 0
    int slot = -1;
    int registry = 0;
    Faixa_Setpoint faixa{0, 0, 0};
};

// Every setting of a model code, in register order; empty for an unknown code.
const std::vector<Ajuste_Mqtt>& Ajustes_Do_Modelo(int modelo);
const Ajuste_Mqtt* Ajuste_Do_Modelo(int modelo, std::string_view nome);

// Unit of a setting kind: "°C" or "min".
const char* Unidade_Ajuste(Grandeza_Setpoint tipo);

// A plain decimal number ("140", "140.5", "-3"): optional '-', digits,
// optional '.' followed by digits; no spaces, '+', exponent, "nan" or "inf";
// at most 16 characters. As a whole number of steps of 10^-decimais (trailing
// zeros of the fraction allowed: "140.50" is 1405 tenths); nothing for any
// other text or a value that is not a whole number of such steps.
std::optional<long long> Passos_Estritos(std::string_view texto, int decimais);
// The same as a double (up to 6 decimals).
std::optional<double> Numero_Estrito(std::string_view texto);

// "140.0", "-0.5", "20": a number of steps with `decimais` decimals.
std::string Texto_Passos(long long passos, int decimais);

}  // namespace tq::coletor
