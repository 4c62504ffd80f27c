// Arbitrary bytes as an MQTT set-point command: the first byte says whether
// writes are allowed (odd: allowed), the topic runs to the first newline and
// the payload is the rest. Never a crash; an accepted command is a setting of
// the relay's model, within the desktop field's range, carrying the payload's
// number; a refusal gives a reason and echoes only topic-safe names.

#include "coletor/Comandos_Mqtt.h"
#include "coletor/Mensagens_Mqtt.h"
#include "registers/Mapa_RS485.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tq::coletor;

namespace {

const Configuracao& Site() {
    static const Configuracao c = [] {
        Configuracao c;
        c.site = "se-norte";
        c.reles = {{"t3", EQ_TQ3, "l", 1}, {"t4", EQ_TQ4, "l", 2}, {"t9", EQ_TQ9, "l", 3}};
        return c;
    }();
    return c;
}

bool Segmentos_Validos(std::string_view t) {
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t barra = t.find('/', inicio);
        if (!Nome_Valido(t.substr(inicio, barra == t.npos ? t.npos : barra - inicio)))
            return false;
        if (barra == t.npos)
            return true;
        inicio = barra + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool permitida = data[0] & 1;
    const std::string_view resto(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nl = resto.find('\n');
    const std::string_view topico = resto.substr(0, nl);
    const std::string_view carga = nl == resto.npos ? std::string_view() : resto.substr(nl + 1);

    const auto r = Interpreta_Comando(Site(), topico, carga, permitida);
    if (const auto* cmd = std::get_if<Comando_Mqtt>(&r)) {
        int modelo = 0;
        for (const auto& rl : Site().reles)
            if (rl.nome == cmd->rele)
                modelo = rl.modelo;
        const Ajuste_Mqtt* a = Ajuste_Do_Modelo(modelo, cmd->ajuste);
        const auto numero = Numero_Estrito(carga);
        const auto passos = a ? Passos_Estritos(carga, a->faixa.decimais) : std::nullopt;
        if (!permitida || !a || a->registry != cmd->registry || !numero || !passos ||
            *passos < a->faixa.minimo || *passos > a->faixa.maximo || cmd->valor < 0 || cmd->valor > 65535 ||
            std::fabs(*numero - cmd->valor_unidade) > 1e-9 ||
            topico != "tq/se-norte/" + cmd->rele + "/set/" + cmd->ajuste)
            std::abort();
        if (Carga_Resultado_Ok(cmd->valor_unidade, std::string(carga.substr(0, 32))).rfind("{\"ok\":true,\"value\":", 0) != 0)
            std::abort();
    } else {
        const Recusa_Mqtt& recusa = std::get<Recusa_Mqtt>(r);
        if (recusa.erro.empty() || (!recusa.rele.empty() && !Nome_Valido(recusa.rele)) ||
            (!recusa.ajuste.empty() && !Segmentos_Validos(recusa.ajuste)) || recusa.rele.size() > 64 ||
            recusa.ajuste.size() > 64)
            std::abort();
        if (Carga_Resultado_Erro(recusa.erro, std::string(carga.substr(0, 32))).rfind("{\"ok\":false,\"error\":\"", 0) != 0)
            std::abort();
    }
    return 0;
}
