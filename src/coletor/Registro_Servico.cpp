#include "coletor/Registro_Servico.h"

#include "comm/Defaut_Setup.h"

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
    // A line end inside the text (a name from the configuration, a system
    // message) would split one event over several lines: shown escaped.
    std::string linha = journal ? Prioridade(nivel) : "";
    linha += Texto_Nivel(nivel);
    linha += ": ";
    linha += Texto_Visivel(texto);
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
