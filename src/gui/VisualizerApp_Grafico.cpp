// The graph windows' handlers.

#include "VisualizerApp.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Janelas_Grafico.h"
#include "registers/Equipamentos.h"

#include <QFileDialog>
#include <QPushButton>

// Maps a device code to one of three graph windows and drives its plot: opening starts the
// drawing, closing stops it, and the handlers in between show sensors, clear the plots, refresh
// the log or choose its file. They share one window lookup, which gives null for a code other than
// TQ3, TQ4 or TQ9, and on null they return without effect. A log refresh depends on the link mode:
// RS485 calls the plot directly, while Firebase only leaves the device code in a shared flag.
Janela_Grafico* VisualizerApp::Grafico(int Device) {
    switch (Device) {
    case EQ_TQ3:
        return grafico_tq3_.get();
    case EQ_TQ4:
        return grafico_tq4_.get();
    case EQ_TQ9:
        return grafico_tq9_.get();
    default:
        return nullptr;
    }
}

Draw_Run_Plot* VisualizerApp::Draw_Run(int Device) {
    Janela_Grafico* g = Grafico(Device);
    return g ? &g->Draw_Run() : nullptr;
}
// The casts are unchecked, so each device's window must hold the plot class named here; a null
// plot stays null through the cast.
Draw_Run_TQ3_Plot* VisualizerApp::Draw_Run_TQ3() { return static_cast<Draw_Run_TQ3_Plot*>(Draw_Run(EQ_TQ3)); }
Draw_Run_TQ4_Plot* VisualizerApp::Draw_Run_TQ4() { return static_cast<Draw_Run_TQ4_Plot*>(Draw_Run(EQ_TQ4)); }
Draw_Run_TQ9_Plot* VisualizerApp::Draw_Run_TQ9() { return static_cast<Draw_Run_TQ9_Plot*>(Draw_Run(EQ_TQ9)); }

void VisualizerApp::Abre_Grafico_TQ(int Device) {
    Janela_Grafico* g = Grafico(Device);
    if (!g)
        return;
    if (!Scan_Equipamento()) {
        Show_Tela_Error_Comunicacao(Device);
        return;
    }
    Draw_Run_Plot& draw = g->Draw_Run();
    draw.read_position_thread();
    draw.Set_path_Aut();
    // Without an argument the call reports whether drawing runs, so reopening a window that is
    // already drawing does not start it again.
    if (!draw.StartStopGraphic())
        draw.StartStopGraphic(true);
    if (g->Modelo().carrega_ao_abrir)
        Atualizar_Log_TQ(Device);
    g->Janela()->show();
    g->Janela()->raise();
    g->Janela()->activateWindow();
}

void VisualizerApp::Habilita_Sensor(int Device, int Sensor, int Opcao) {
    Janela_Grafico* g = Grafico(Device);
    if (!g || Sensor < 1 || Sensor > g->Modelo().sensores)
        return;
    g->Draw_Run().show_graphic(Sensor, true);
    QPushButton* apertado = g->Botao_Sensor(Sensor, Opcao);
    // The two buttons of a sensor mirror each other: Opcao 0 copies its checked state to button 1,
    // and another value copies to button 0.
    QPushButton* outro = g->Botao_Sensor(Sensor, Opcao == 0 ? 1 : 0);
    if (apertado && outro)
        outro->setChecked(apertado->isChecked());
}

void VisualizerApp::Clear_Graphic(int Device, int Opcao) {
    Draw_Run_Plot* draw = Draw_Run(Device);
    if (!draw)
        return;
    if (Opcao == 0)
        draw->clear_scrolling_timestamp_plot();
    else if (Opcao == 1)
        draw->Clear_Grafico_Log();
}

void VisualizerApp::Atualizar_Log_TQ(int Device) {
    Draw_Run_Plot* draw = Draw_Run(Device);
    if (!draw)
        return;
    const std::string modo = link_.Get_SerialEnable();
    if (modo == COM_RS485)
        draw->clickMethod(COM_RS485);
    else if (modo == COM_FIREBASE)
        FlagAtualizaDadosFirebase.store(Device);
}

void VisualizerApp::Select_file(int Device) {
    Janela_Grafico* g = Grafico(Device);
    if (!g)
        return;
    const QString arquivo = QFileDialog::getOpenFileName(g->Janela());
    g->Draw_Run().Set_path(arquivo);
    Console_Line(arquivo.toStdString());
}

void VisualizerApp::Close_Draw_TQ(int Device) {
    Janela_Grafico* g = Grafico(Device);
    if (!g)
        return;
    Draw_Run_Plot& draw = g->Draw_Run();
    if (draw.StartStopGraphic())
        draw.StartStopGraphic(false);
    g->Janela()->close();
}
