// The graph code of the module beside the program (Graficos.h), loaded at the
// first use of a graph.

#include "Graficos.h"

#include "Biblioteca_Tardia.h"

#include <dlfcn.h>

#define TQ_TEXTO_(x) #x
#define TQ_TEXTO(x) TQ_TEXTO_(x)

std::unique_ptr<Graficos> Cria_Graficos(VisualizerApp& app, QString& erro) {
    const std::string caminho = Pasta_Do_Programa() + "/" + NOME_MODULO_GRAFICOS;
    // Stays loaded for the life of the process (dlopen of a loaded module only
    // counts it again). Its undefined symbols are the program's own: bound now,
    // so a module that does not fit the program fails here, not mid-draw.
    void* modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        const char* e = ::dlerror();
        erro = QStringLiteral("Módulo de gráficos %1 não carregado: %2")
                   .arg(QString::fromLatin1(NOME_MODULO_GRAFICOS), QString::fromLocal8Bit(e ? e : caminho.c_str()));
        return nullptr;
    }
    const auto fabrica = reinterpret_cast<Fabrica_Graficos>(::dlsym(modulo, TQ_TEXTO(TQ_CRIA_GRAFICOS)));
    if (!fabrica) {
        erro = QStringLiteral("Módulo de gráficos %1 sem a sua fábrica: %2")
                   .arg(QString::fromLatin1(NOME_MODULO_GRAFICOS), QString::fromStdString(caminho));
        return nullptr;
    }
    return std::unique_ptr<Graficos>(fabrica(app));
}
