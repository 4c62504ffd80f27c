// Arbitrary bytes as a database answer: the body reader, the status node and
// the datalogger. A body may be refused and a status node may fail with
// Erro_Nuvem; nothing else may escape. Every entry taken from a status node is a
// register 0..65535 with a value 0..65535, and every log line made from a
// datalogger must replay (line reader and band rebuild) without an error.

#include "cloud/Acesso_Firebase.h"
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
    if (!v)
        return 0;
    (void)Texto_Json(*v);
    long long ts = 0;
    try {
        for (const Registro_Firebase& r : Registros_Do_Status(*v, 1, ts))
            if (r.Registry < 0 || r.Registry > 65535 || r.Value < 0 || r.Value > 65535 || r.Timestamp != ts)
                std::abort();
    } catch (const Erro_Nuvem&) {
    }
    const std::vector<std::string> linhas = Linhas_Do_Datalogger(*v);
    for (const std::string& l : linhas)
        if (!tq::records::Interpreta_Linha_Log(l))
            std::abort();
    tq::records::Temperatura_Registrada(linhas);
    return 0;
}
