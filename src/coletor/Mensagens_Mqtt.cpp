#include "coletor/Mensagens_Mqtt.h"

namespace tq::coletor {

std::string Topico_Estado(const std::string& site, const std::string& rele) {
    return "tq/" + site + "/" + rele + "/state";
}
std::string Topico_Evento(const std::string& site, const std::string& rele) {
    return "tq/" + site + "/" + rele + "/event";
}
std::string Topico_Status(const std::string& site) { return "tq/" + site + "/collector/status"; }
std::string Filtro_Comandos(const std::string& site) { return "tq/" + site + "/+/set/#"; }
std::string Topico_Resultado(const std::string& site, const std::string& rele, const std::string& ajuste) {
    return "tq/" + site + "/" + rele + "/set/" + ajuste + "/result";
}

std::string Texto_Json(const std::string& s) { return "\"" + s + "\""; }

std::string Carga_Estado(const Instantaneo_Rele& r, std::uint64_t seq, std::int64_t ts_ms) {
    return "{\"seq\":" + std::to_string(seq) + ",\"ts\":" + std::to_string(ts_ms) + ",\"model\":" +
           Texto_Json(Nome_Modelo(r.modelo)) + "}";
}
std::string Carga_Evento(const Transicao_Rele& t, const Instantaneo_Rele&, std::uint64_t seq, std::int64_t ts_ms) {
    return "{\"seq\":" + std::to_string(seq) + ",\"ts\":" + std::to_string(ts_ms) + ",\"kind\":" +
           Texto_Json(Nome_Sinal(t.sinal)) + "}";
}
std::string Carga_Resultado_Ok(double valor_unidade) {
    return "{\"ok\":true,\"value\":" + std::to_string(valor_unidade) + "}";
}
std::string Carga_Resultado_Erro(const std::string& erro) {
    return "{\"ok\":false,\"error\":" + Texto_Json(erro) + "}";
}
std::vector<std::pair<std::string, std::string>> Configs_Discovery(const std::string&, const Config_Rele&) {
    return {};
}

}  // namespace tq::coletor
