// The graph side of the controller (Graficos.h): the three graph windows, made
// at their first use, and the history's band graph.

#include "graphs/Graficos_Janelas.h"

#include "Graficos.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Grafico_Faixas.h"
#include "graphs/Janelas_Grafico.h"
#include "registers/Equipamentos.h"

namespace {

class Graficos_Janelas : public Graficos {
public:
    explicit Graficos_Janelas(VisualizerApp& app) : app_(app) {}

    Janela_Grafico* Grafico(int Device) override {
        switch (Device) {
        case EQ_TQ3:
            return Feita(tq3_);
        case EQ_TQ4:
            return Feita(tq4_);
        case EQ_TQ9:
            return Feita(tq9_);
        default:
            return nullptr;
        }
    }

    void Abre(int Device) override { app_.Abre_Grafico_Carregado(Device); }

    void Log_Da_Nuvem(int Device) override {
        if (Draw_Run_Plot* draw = app_.Draw_Run(Device))
            draw->clickMethod(COM_FIREBASE);
    }

    // A figure of 10 x 9 inches at 70 dots per inch.
    QWidget* Faixas(QWidget* pai) override { return new MyDynamicMplCanvas(pai, 10, 9, 70); }

private:
    template <class J>
    J* Feita(std::unique_ptr<J>& janela) {
        if (!janela)
            janela = std::make_unique<J>(app_);
        return janela.get();
    }

    VisualizerApp& app_;
    std::unique_ptr<Janela_Grafico_TQ3> tq3_;
    std::unique_ptr<Janela_Grafico_TQ4> tq4_;
    std::unique_ptr<Janela_Grafico_TQ9> tq9_;
};

}  // namespace

Graficos* Novos_Graficos(VisualizerApp& app) { return new Graficos_Janelas(app); }
