#pragma once
// The update question of the programs: the wxWidgets dialog (Dialogo_wx), taken
// from its module beside the program the first time it is needed. The module
// holds wxWidgets and GTK, which a program that never asks need not load.

#include "Verificacao_Inicio.h"

#include <memory>
#include <string>

// Name of the module's factory: returns a new Dialogo_wx, owned by the caller.
#define TQ_CRIA_DIALOGO_WX tq_cria_dialogo_wx

// File name of the module, looked up in the folder of the running program.
inline constexpr char NOME_MODULO_PERGUNTA_WX[] = "libtq_pergunta_wx.so";

class Dialogo_Modulo : public Dialogo_Atualizacao {
public:
    // `modulo`: the module's path; empty for NOME_MODULO_PERGUNTA_WX beside the
    // running program. Nothing is loaded yet.
    explicit Dialogo_Modulo(std::string modulo = {});
    ~Dialogo_Modulo() override;

    // Load the module on first use; throw std::runtime_error when it cannot be
    // loaded, names no factory, or wxWidgets cannot start.
    void Cria_Janela(const std::string& titulo_janela) override;
    bool Pergunta(const std::string& titulo, const std::string& texto) override;
    void Inicia_Progresso(const std::string& titulo, const std::string& texto) override;
    bool Progresso(std::uint64_t recebidos, std::uint64_t total) override;
    void Fim_Progresso() override;

private:
    Dialogo_Atualizacao& Dialogo();

    std::string modulo_;
    std::unique_ptr<Dialogo_Atualizacao> dialogo_;
};
