#pragma once
// The graph side of the controller: the three models' graph windows, the live
// and log plots in them, and the TQ4 history's band graph. All of it draws with
// QCustomPlot (and Qt Print Support under it). A program links one of two makers
// of Cria_Graficos:
//   tq_graficos         the graph code linked in (tests, tools, benchmarks);
//   tq_graficos_modulo  the desktop programs: the graph code lives in the module
//                       libtq_graficos.so beside the program, loaded at the
//                       first use of a graph, so those libraries are no part of
//                       the program's start. The module takes the controller and
//                       everything else from the program (which exports its
//                       symbols for it), so there is one controller, one set of
//                       settings and one register table.

#include <QString>

#include <memory>

class Janela_Grafico;
class QWidget;
class VisualizerApp;

class Graficos {
public:
    virtual ~Graficos() = default;
    // The model's graph window (built at the first call); nullptr for a code
    // that is no model.
    virtual Janela_Grafico* Grafico(int Device) = 0;
    // The menu item "Gráfico": opens the model's graph window.
    virtual void Abre(int Device) = 0;
    // The cloud log the model's graph asked for has arrived.
    virtual void Log_Da_Nuvem(int Device) = 0;
    // The TQ4 history's band graph, a child of `pai` (which owns it).
    virtual QWidget* Faixas(QWidget* pai) = 0;
};

// The graph side of `app`; nullptr, with the reason in `erro`, when it cannot
// be had (the module missing or not loadable).
std::unique_ptr<Graficos> Cria_Graficos(VisualizerApp& app, QString& erro);

// The module's factory, extern "C" under this name; the object is the caller's.
#define TQ_CRIA_GRAFICOS tq_cria_graficos
using Fabrica_Graficos = Graficos* (*)(VisualizerApp& app);
inline constexpr char NOME_MODULO_GRAFICOS[] = "libtq_graficos.so";
