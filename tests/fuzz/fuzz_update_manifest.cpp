// Arbitrary bytes as an update manifest (as it arrives from the server), and
// as the version texts and archive paths the update client reads. Nothing may
// crash; what the parser accepts must write back to the same bytes, and its
// fields must keep their promises.

#include "Desempacota.h"
#include "Erro_Atualizacao.h"
#include "Manifesto.h"
#include "Versao.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string texto(reinterpret_cast<const char*>(data), size);

    if (const auto m = Le_Manifesto(texto)) {
        if (Escreve_Manifesto(*m) != texto)
            std::abort();
        if (!Versao::Le(m->versao) || !Nome_Arquivo_Valido(m->arquivo) || m->tamanho == 0 ||
            m->tamanho > ARQUIVO_MAX_BYTES || m->sha256.size() != 64 || texto.size() > MANIFESTO_MAX_BYTES)
            std::abort();
    }

    if (const auto v = Versao::Le(texto)) {
        const auto w = Versao::Le(v->Texto());
        if (!w || w->Compara(*v) != 0 || v->Compara(*v) != 0)
            std::abort();
    }

    try {
        const std::string c = Caminho_Seguro(texto);
        if (!c.empty() && c[0] == '/')
            std::abort();
        for (std::size_t i = 0; i <= c.size();) {
            const std::size_t j = std::min(c.find('/', i), c.size());
            if (c.compare(i, j - i, "..") == 0 && j - i == 2)
                std::abort();
            i = j + 1;
        }
    } catch (const Erro_Atualizacao&) {
    }
    return 0;
}
