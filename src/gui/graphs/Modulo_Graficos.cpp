// The module libtq_graficos.so: the graph code behind the factory the desktop
// programs look up (Graficos.h).

#include "Graficos.h"
#include "graphs/Graficos_Janelas.h"

extern "C" __attribute__((visibility("default"))) Graficos* TQ_CRIA_GRAFICOS(VisualizerApp& app) {
    return Novos_Graficos(app);
}
