#pragma once
// The update check a relay program runs at start, before its GUI: ask the
// server, ask the operator, download, install and restart. The question goes
// through Dialogo_Atualizacao (the wxWidgets dialog in the programs, a
// scripted answer in tests).

#include "Config_TQ4.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

class Dialogo_Atualizacao {
public:
    virtual ~Dialogo_Atualizacao() = default;
    // Prepares the dialog's parent: the application object and a hidden frame.
    virtual void Cria_Janela(const std::string& titulo_janela) = 0;
    // Asks with Yes and No (Yes the default); false only for No. Any other
    // way of closing counts as Yes.
    virtual bool Pergunta(const std::string& titulo, const std::string& texto) = 0;
    // The download's progress: a window with a Cancel button from
    // Inicia_Progresso to Fim_Progresso. Progresso gives false once the
    // operator cancelled.
    virtual void Inicia_Progresso(const std::string& /*titulo*/, const std::string& /*texto*/) {}
    virtual bool Progresso(std::uint64_t /*recebidos*/, std::uint64_t /*total*/) { return true; }
    virtual void Fim_Progresso() {}
};

// The text of the progress window while `versao` downloads.
std::string Texto_Progresso(const std::string& versao);

// The question's text: `modelo` with its two "{}" replaced in order.
std::string Texto_Pergunta(const std::string& modelo, const std::string& atual, const std::string& nova);

// Runs the whole check of `produto` with `perfil`; the console lines go to
// `console`. Throws on any failure of the client or the dialog (the caller
// starts the GUI whatever happens). `cliente` is the client to use; when the
// extract-and-restart succeeds this process is replaced.
void Verifica_Atualizacao_Inicio(const Perfil_Atualizacao& perfil, Cliente_Atualizacao& cliente,
                                 const std::string& produto, const std::string& versao, const std::string& canal,
                                 Dialogo_Atualizacao& dialogo, std::ostream& console);
