// Arbitrary bytes as the collector's configuration file: never a crash, and
// either a configuration that holds what the checks promise or faults that
// each name the file and a place.

#include "coletor/Configuracao.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view texto(reinterpret_cast<const char*>(data), size);
    const auto r = tq::coletor::Interpreta_Configuracao(texto, "f.toml");
    if (!r.ok()) {
        for (const auto& e : r.erros)
            if (e.rfind("f.toml:", 0) != 0)
                std::abort();
        return 0;
    }
    std::set<std::string> linhas, reles;
    for (const auto& l : r.config.linhas)
        if (!tq::coletor::Nome_Valido(l.nome) || !linhas.insert(l.nome).second)
            std::abort();
    std::set<std::pair<std::string, int>> unidades;
    for (const auto& rl : r.config.reles)
        if (!tq::coletor::Nome_Valido(rl.nome) || !reles.insert(rl.nome).second || !linhas.count(rl.linha) ||
            rl.unidade < 1 || rl.unidade > 247 || !unidades.insert({rl.linha, rl.unidade}).second)
            std::abort();
    if (r.config.reles.empty() || !tq::coletor::Nome_Valido(r.config.site))
        std::abort();
    return 0;
}
