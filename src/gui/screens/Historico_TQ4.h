#pragma once
// The TQ4 history window: temperature extremes with their times, the fan and
// transformer running timers and the hours per temperature band.

#include "Janela.h"

#include <QMainWindow>

class Ui_Show_Historico;

class Historico_TQ4 {
public:
    Historico_TQ4();
    ~Historico_TQ4();

    QMainWindow* Janela();
    QMainWindow* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Show_Historico* Ui();

    // Redraw from the statistics; nothing while the window was never opened.
    void Atualiza();

private:
    Janela_Form<QMainWindow, Ui_Show_Historico> tela_;
};
