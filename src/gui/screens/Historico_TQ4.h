#pragma once
// The TQ4 history window: temperature extremes with their times, the fan and
// transformer running timers and the hours per temperature band, as a table and
// as the band chart; its menu resets the extremes and the fan timer.

#include "Janela.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class Ui_Show_Historico;
class VisualizerApp;

class Historico_TQ4 {
public:
    explicit Historico_TQ4(VisualizerApp& app);
    ~Historico_TQ4();

    QMainWindow* Janela();
    QMainWindow* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Show_Historico* Ui();

    // Show_Tela_Histortico(EQ_TQ4): the band chart made at the first opening,
    // the table's cells centred, the cloud history asked for while scanning.
    void Mostra();
    // Redraw from the statistics; nothing while the window was never opened.
    void Atualiza();

    // The band chart; nullptr before the first opening.
    // The band graph (a MyDynamicMplCanvas of the graph code); nullptr while
    // none was made. Kept as a widget: the programs have the graph class in
    // their module only.
    QWidget* Grafico() const { return grafico_.data(); }

private:
    VisualizerApp& app_;
    Janela_Form<QMainWindow, Ui_Show_Historico> tela_;
    QPointer<QWidget> grafico_;  // the band graph, owned by its area in the window
    QPointer<QLabel> falta_grafico_;         // in its place without the graph code
};
