// Arbitrary bytes as the lines of an alarm file read back at start: the line
// reader and the alarm list's history. A line either reads or is skipped;
// anything else, a crash or a sanitizer finding is a fault. A line that reads,
// written again, reads back to the same line.

#include "records/Arquivo_Alarmes.h"
#include "relay/Lista_Alarmes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tq::alarmes::Evento_Alarme> eventos;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto e = tq::records::Le_Linha_Alarme(line)) {
            const std::string again = tq::records::Formata_Linha_Alarme(*e);
            const auto back = tq::records::Le_Linha_Alarme(again);
            if (!back || tq::records::Formata_Linha_Alarme(*back) != again)
                std::abort();
            eventos.push_back(std::move(*e));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    tq::alarmes::Lista_Alarmes lista(16);
    lista.Carrega_Historico(eventos);
    for (const tq::alarmes::Modelo_Alarmes& m : tq::alarmes::Modelos_Alarmes())
        lista.Resolve_Pendentes(m, 1, tq::alarmes::Estado_Rele{}, 0.0);
    return static_cast<int>(lista.Ocorrencias().size() > 16 + eventos.size());
}
