// The graph code linked into the program (Graficos.h).

#include "Graficos.h"
#include "graphs/Graficos_Janelas.h"

std::unique_ptr<Graficos> Cria_Graficos(VisualizerApp& app, QString&) {
    return std::unique_ptr<Graficos>(Novos_Graficos(app));
}
