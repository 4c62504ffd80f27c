#include "coletor/Registro_Servico.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tq::coletor {

namespace {

std::mutex g_trava;
Receptor_Registro g_receptor;

const char* Texto_Nivel(Nivel n) { return n == Nivel::Info ? "info" : n == Nivel::Aviso ? "warning" : "error"; }
const char* Prioridade(Nivel n) { return n == Nivel::Info ? "<6>" : n == Nivel::Aviso ? "<4>" : "<3>"; }

}  // namespace

void Registra(Nivel nivel, const std::string& texto) {
    std::lock_guard<std::mutex> lock(g_trava);
    if (g_receptor) {
        g_receptor(nivel, texto);
        return;
    }
    static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    // Line ends inside the text would split one event over several lines.
    std::string linha = journal ? Prioridade(nivel) : "";
    linha += Texto_Nivel(nivel);
    linha += ": ";
    for (char c : texto)
        linha.push_back(c == '\n' || c == '\r' ? ' ' : c);
    linha.push_back('\n');
    std::fwrite(linha.data(), 1, linha.size(), stderr);
    std::fflush(stderr);
}

Receptor_Registro Troca_Receptor_Registro(Receptor_Registro r) {
    std::lock_guard<std::mutex> lock(g_trava);
    std::swap(g_receptor, r);
    return r;
}

}  // namespace tq::coletor
