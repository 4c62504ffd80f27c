#pragma once
// The poll-timing window "Conf Time": per relay model, the time-out, the pause
// before each register read ("Inter Msg") and the pause when the poll switches
// to the relay's address ("Inter Device"), edited in milliseconds and applied
// straight to the model's read slots in seconds.

#include "Janela.h"

#include <QMainWindow>

class QTableWidget;
class QTableWidgetItem;
class Ui_Config_Time;

class Janela_Config_Time {
public:
    Janela_Config_Time();
    ~Janela_Config_Time();

    QMainWindow* Janela();
    QMainWindow* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Config_Time* Ui();

    // Show_Config_Time: the "Inter Msg" and "Inter Device" columns from the
    // models' first read slots, then the window.
    void Mostra();
    // A cell of the table changed (Configura_TimeOut_PollTime).
    void Configura_TimeOut_PollTime(QTableWidget* tabela, QTableWidgetItem* item);

    // Largest value a cell takes, in milliseconds: a longer pause would hold the
    // poll worker (and a stop) for longer than the operator would wait.
    static constexpr double MAXIMO_MS = 60000.0;

private:
    Janela_Form<QMainWindow, Ui_Config_Time> tela_;
};
