/*
 * Forwards the dialog calls to an implementation loaded from a shared module on first use.
 * Dialogo() opens the module, looks up its factory by name and keeps the object it makes for later
 * calls. A failed load throws and leaves dialogo_ empty, so the next call tries again.
 */
#include "Dialogo_Modulo.h"

#include "Biblioteca_Tardia.h"

#include <dlfcn.h>

#include <stdexcept>

// Two steps, so that the argument is expanded before # turns it into text; one step would give the
// macro's own name.
#define TQ_TEXTO_(x) #x
#define TQ_TEXTO(x) TQ_TEXTO_(x)

Dialogo_Modulo::Dialogo_Modulo(std::string modulo) : modulo_(std::move(modulo)) {}

// The module stays loaded: wxWidgets, once started, is left as it is for the
// life of the process.
Dialogo_Modulo::~Dialogo_Modulo() = default;

Dialogo_Atualizacao& Dialogo_Modulo::Dialogo() {
    if (dialogo_)
        return *dialogo_;
    const std::string caminho = modulo_.empty() ? Pasta_Do_Programa() + "/" + NOME_MODULO_PERGUNTA_WX : modulo_;
    // RTLD_NOW makes unresolved functions fail here, where the error can be reported.
    void* modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        const char* erro = ::dlerror();
        throw std::runtime_error("update dialog module not loaded: " + std::string(erro ? erro : caminho));
    }
    using Fabrica = Dialogo_Atualizacao* (*)();
    auto fabrica = reinterpret_cast<Fabrica>(::dlsym(modulo, TQ_TEXTO(TQ_CRIA_DIALOGO_WX)));
    if (!fabrica)
        throw std::runtime_error("update dialog module without its factory: " + caminho);
    dialogo_.reset(fabrica());
    return *dialogo_;
}

void Dialogo_Modulo::Cria_Janela(const std::string& titulo_janela) { Dialogo().Cria_Janela(titulo_janela); }

bool Dialogo_Modulo::Pergunta(const std::string& titulo, const std::string& texto) {
    return Dialogo().Pergunta(titulo, texto);
}

void Dialogo_Modulo::Inicia_Progresso(const std::string& titulo, const std::string& texto) {
    Dialogo().Inicia_Progresso(titulo, texto);
}

bool Dialogo_Modulo::Progresso(std::uint64_t recebidos, std::uint64_t total) {
    return Dialogo().Progresso(recebidos, total);
}

void Dialogo_Modulo::Fim_Progresso() {
    // Tests dialogo_ directly, so that ending a progress never loads the module.
    if (dialogo_)
        dialogo_->Fim_Progresso();
}
