#pragma once
// The update question as a wxWidgets 3.2 message dialog, on a hidden frame.
// Kept apart from every Qt source: this header names no wx type either.

#include "Verificacao_Inicio.h"

#include <memory>

// Starts wxWidgets on first use (an application object without output
// redirection, no main loop); throws std::runtime_error when it cannot (no
// display). The application object and the frame stay for the life of the
// process.
class Dialogo_wx : public Dialogo_Atualizacao {
public:
    Dialogo_wx();
    ~Dialogo_wx() override;
    void Cria_Janela(const std::string& titulo_janela) override;
    bool Pergunta(const std::string& titulo, const std::string& texto) override;
    // A wxProgressDialog on the hidden frame, with Cancel.
    void Inicia_Progresso(const std::string& titulo, const std::string& texto) override;
    bool Progresso(std::uint64_t recebidos, std::uint64_t total) override;
    void Fim_Progresso() override;

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};
