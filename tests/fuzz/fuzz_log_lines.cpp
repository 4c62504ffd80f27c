// Arbitrary bytes as replayed datalogger lines: the line reader, the band
// replay and the fan timer replay. The only failure they may report is a
// malformed line (Erro_Linha_Log); anything else, a crash or a sanitizer
// finding is a fault. Lines that read back are written again and must read
// back to the same reading.

#include "records/Estatisticas.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace tq::records;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Inicializa_Mapa_Registros();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = stop;
    }

    long long checksum = 0;
    for (const std::string& line : lines) {
        try {
            const auto r = Interpreta_Linha_Log(line);
            if (!r)
                continue;
            // write the reading again and read it back
            const std::string again = Formata_Linha_Log(1, r->Registry, r->Value, r->Timestamp);
            const auto back = Interpreta_Linha_Log(again);
            if (!back || back->Registry != r->Registry || back->Value != r->Value || back->Timestamp != r->Timestamp ||
                back->Chave != r->Chave)
                std::abort();
            if (std::strtod(Formata_Numero(r->Timestamp).c_str(), nullptr) != r->Timestamp)
                std::abort();
            checksum += r->Chave;
        } catch (const Erro_Linha_Log&) {
        }
    }

    try {
        Temperatura_Registrada(lines);
    } catch (const Erro_Linha_Log&) {
    }
    try {
        Mudanca_Registrada(lines, size % 2 == 0 ? 0 : 1);
    } catch (const Erro_Linha_Log&) {
    }

    checksum += TEMPERATURA_TQ4_S1["Total"].load() + TIMER_TQ4_RESF.Segundos.load();
    // keep the work observable
    volatile long long sink = checksum;
    (void)sink;
    return 0;
}
