#pragma once
// The collector's MQTT topics and JSON payloads, as pure functions (no
// network): the retained state of a relay, its events, the collector's status,
// the results of set-point commands and the Home Assistant discovery configs.
//
// Payloads are UTF-8 JSON, times in milliseconds since the epoch, temperatures
// in degrees Celsius with one decimal. A value not read from the relay (or the
// temperature of a failed or disabled sensor) is null, never a number.
// The table of every topic and key is docs/MQTT.md.

#include "coletor/Configuracao.h"
#include "coletor/Rele.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq::coletor {

std::string Topico_Estado(const std::string& site, const std::string& rele);  // tq/<site>/<relay>/state
std::string Topico_Evento(const std::string& site, const std::string& rele);  // tq/<site>/<relay>/event
std::string Topico_Status(const std::string& site);                           // tq/<site>/collector/status
std::string Filtro_Comandos(const std::string& site);                         // tq/<site>/+/set/#

// seq is given by the caller (counts the relay's messages, state and event).
std::string Carga_Estado(const Instantaneo_Rele& r, std::uint64_t seq, std::int64_t ts_ms);
std::string Carga_Evento(const Transicao_Rele& t, const Instantaneo_Rele& r, std::uint64_t seq,
                         std::int64_t ts_ms);

// tq/<site>/<relay>/set/<setting>/result
std::string Topico_Resultado(const std::string& site, const std::string& rele, const std::string& ajuste);
// `pedido`: the command's payload as received, echoed as "command".
std::string Carga_Resultado_Ok(double valor_unidade, const std::string& pedido);  // {"ok":true,"value":140.0,"command":"140"}
std::string Carga_Resultado_Erro(const std::string& erro, const std::string& pedido);  // {"ok":false,"error":"...","command":"..."}

// Home Assistant discovery: (topic, retained payload) pairs for one relay.
// Topics homeassistant/<component>/tq_<site>/<relay>_<object>/config: no
// object name ends another's, so no two (site, relay) pairs share one.
std::vector<std::pair<std::string, std::string>> Configs_Discovery(const std::string& site,
                                                                   const Config_Rele& r);
// The same relay's topics as earlier versions named them
// (homeassistant/<component>/<site>_<relay>/<object>/config), to clear.
std::vector<std::string> Topicos_Discovery_Anteriores(const std::string& site, const Config_Rele& r);

// A JSON string literal (quotes included) of UTF-8 text; control characters
// escaped, invalid UTF-8 bytes replaced by U+FFFD.
std::string Texto_Json(const std::string& s);
// The same appended to `o`.
void Acrescenta_Texto_Json(std::string& o, std::string_view s);

}  // namespace tq::coletor
