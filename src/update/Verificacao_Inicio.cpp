/*
 * Takes the operator from the server's answer to the restarted program, one step at a time, and
 * returns at the first step that gives no reason to go on. Verifica_Atualizacao_Inicio drives the
 * client and the dialog, and passes the download's byte counts to the progress window, whose
 * answer goes back to the download.
 */
#include "Verificacao_Inicio.h"

#include <ostream>

std::string Texto_Pergunta(const std::string& modelo, const std::string& atual, const std::string& nova) {
    std::string t = modelo;
    // Each search starts at the beginning: "{} to {}" becomes "1.0.5 to {}", then "1.0.5 to
    // 1.0.6". So `atual` must not itself contain "{}". With a single "{}" only `atual` is shown.
    for (const std::string* v : {&atual, &nova}) {
        const std::size_t p = t.find("{}");
        if (p == std::string::npos)
            break;
        t.replace(p, 2, *v);
    }
    return t;
}

std::string Texto_Progresso(const std::string& versao) { return "Baixando a versão " + versao + "..."; }

void Verifica_Atualizacao_Inicio(const Perfil_Atualizacao& perfil, Cliente_Atualizacao& cliente,
                                 const std::string& produto, const std::string& versao, const std::string& canal,
                                 Dialogo_Atualizacao& dialogo, std::ostream& console) {
    std::unique_ptr<Atualizacao> atualizacao = cliente.update_check(produto, versao, canal);
    if (!atualizacao)
        return;
    // Decided before Cria_Janela, so that a run which will not ask never starts the dialog.
    const bool empacotado = cliente.empacotado();
    if (perfil.so_empacotado && !empacotado)
        return;

    dialogo.Cria_Janela(perfil.titulo_janela);
    console << "downloaded Disponivel" << std::endl;
    const std::string texto =
        Texto_Pergunta(perfil.modelo_texto, atualizacao->current_version_friendly(), atualizacao->latest());
    if (!dialogo.Pergunta(perfil.titulo_dialogo, texto))
        return;
    // A development run may still be asked, when the profile allows it, but a Yes ends here.
    if (!empacotado) {
        console << "not frozen" << std::endl;
        return;
    }
    console << "Inicio downloaded" << std::endl;
    // Cancel, like a failed download, leaves the running version.
    dialogo.Inicia_Progresso(perfil.titulo_dialogo, Texto_Progresso(atualizacao->latest()));
    bool baixou = false;
    try {
        baixou = atualizacao->download(
            [&](std::uint64_t recebidos, std::uint64_t total) { return dialogo.Progresso(recebidos, total); });
    } catch (...) {
        // Closes the progress window before the exception goes on to the caller, who starts the
        // GUI.
        dialogo.Fim_Progresso();
        throw;
    }
    dialogo.Fim_Progresso();
    if (!baixou) {
        console << "erro downloaded" << std::endl;
        return;
    }
    console << "downloaded ok" << std::endl;
    try {
        atualizacao->extract_restart();
        // Reached only if the call returns, as a successful restart replaces the process.
        console << "extract ok" << std::endl;
    } catch (const std::exception&) {
        console << "erro extract" << std::endl;
    }
}
