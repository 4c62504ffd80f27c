// Arbitrary bytes as a database answer: the body reader, the status node and
// the datalogger reader (which parses the bytes itself). A body may be refused
// and a status node may fail with Erro_Nuvem; nothing else may escape. Every
// entry taken from a status node is a register 0..65535 with a value 0..65535.
// The datalogger reader refuses exactly the bodies the body reader refuses,
// tells a null and a non-object body as the tree shows them, and every log line
// it makes must replay (line reader and band rebuild) without an error.

#include "cloud/Acesso_Firebase.h"
#include "cloud/Leitor_Datalogger.h"
#include "records/Estatisticas.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tq::nuvem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Inicializa_Mapa_Registros();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string erro;
    const std::optional<Json> v = Interpreta_Corpo(body, 32, erro);
    const Datalogger_Lido d = Le_Datalogger(body, 32);
    using Estado = Datalogger_Lido::Estado;
    if (!v) {
        if (d.estado != Estado::Recusado || !d.linhas.empty())
            std::abort();
        return 0;
    }
    const Estado esperado = v->is_null() ? Estado::Ausente : v->is_object() ? Estado::Lido : Estado::Nao_Objeto;
    if (d.estado != esperado || (esperado != Estado::Lido && !d.linhas.empty()))
        std::abort();
    (void)Texto_Json(*v);
    long long ts = 0;
    try {
        for (const Registro_Firebase& r : Registros_Do_Status(*v, 1, ts))
            if (r.Registry < 0 || r.Registry > 65535 || r.Value < 0 || r.Value > 65535 || r.Timestamp != ts)
                std::abort();
    } catch (const Erro_Nuvem&) {
    }
    for (const std::string& l : d.linhas)
        if (!tq::records::Interpreta_Linha_Log(l))
            std::abort();
    tq::records::Temperatura_Registrada(d.linhas);
    return 0;
}
