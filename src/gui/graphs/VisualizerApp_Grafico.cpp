// The graph windows' handlers, on the graph code's side (Graficos.h).

#include "VisualizerApp.h"

#include "Graficos.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Janelas_Grafico.h"
#include "ui_Grafico_TQ3.h"
#include "ui_Grafico_TQ4.h"
#include "ui_Grafico_TQ9.h"
#include "registers/Equipamentos.h"

#include <QPushButton>

// Null when there is no graph side or when Device is none of the three models, so the handlers
// below check it before use.
Janela_Grafico* VisualizerApp::Grafico(int Device) {
    Graficos* graficos = Graficos_Carregados();
    return graficos ? graficos->Grafico(Device) : nullptr;
}

Draw_Run_Plot* VisualizerApp::Draw_Run(int Device) {
    Janela_Grafico* g = Grafico(Device);
    // Has a side effect: the first call builds the window, without showing it.
    return g ? &g->Draw_Run() : nullptr;
}
// The unchecked cast holds because the window made for EQ_TQ3 creates exactly this class; the next
// two rely on the same pairing.
Draw_Run_TQ3_Plot* VisualizerApp::Draw_Run_TQ3() { return static_cast<Draw_Run_TQ3_Plot*>(Draw_Run(EQ_TQ3)); }
Draw_Run_TQ4_Plot* VisualizerApp::Draw_Run_TQ4() { return static_cast<Draw_Run_TQ4_Plot*>(Draw_Run(EQ_TQ4)); }
Draw_Run_TQ9_Plot* VisualizerApp::Draw_Run_TQ9() { return static_cast<Draw_Run_TQ9_Plot*>(Draw_Run(EQ_TQ9)); }

namespace {
template <class J>
J* Janela_Do(VisualizerApp& app, int Device) {
    // Also unchecked, so the type and the device code passed together must belong to the same
    // model.
    return static_cast<J*>(app.Grafico(Device));
}
}  // namespace

Warning_Exit* VisualizerApp::Tela_Draw_TQ3() { return Janela_Do<Janela_Grafico_TQ3>(*this, EQ_TQ3)->Janela(); }
Ui_Grafico_TQ3* VisualizerApp::App_Draw_TQ3() { return Janela_Do<Janela_Grafico_TQ3>(*this, EQ_TQ3)->Form(); }
Warning_Exit* VisualizerApp::Tela_Draw_TQ4() { return Janela_Do<Janela_Grafico_TQ4>(*this, EQ_TQ4)->Janela(); }
Ui_Grafico_TQ4* VisualizerApp::App_Draw_TQ4() { return Janela_Do<Janela_Grafico_TQ4>(*this, EQ_TQ4)->Form(); }
Warning_Exit* VisualizerApp::Tela_Draw_TQ9() { return Janela_Do<Janela_Grafico_TQ9>(*this, EQ_TQ9)->Janela(); }
Ui_Grafico_TQ9* VisualizerApp::App_Draw_TQ9() { return Janela_Do<Janela_Grafico_TQ9>(*this, EQ_TQ9)->Form(); }

void VisualizerApp::Abre_Grafico_Carregado(int Device) {
    Janela_Grafico* g = Grafico(Device);
    if (!g)
        return;
    // Without equipment the error screen takes the place of the window, and no drawing is started.
    if (!Scan_Equipamento()) {
        Show_Tela_Error_Comunicacao(Device);
        return;
    }
    Draw_Run_Plot& draw = g->Draw_Run();
    draw.read_position_thread();
    // The path is set before the log is loaded further down, so that the reload finds it.
    draw.Set_path_Aut();
    // Started only if stopped, so opening a window that is already running leaves its drawing
    // alone.
    if (!draw.StartStopGraphic())
        draw.StartStopGraphic(true);
    // True for the TQ3 and TQ4; on the TQ9 the log waits for its button.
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
    QPushButton* outro = g->Botao_Sensor(Sensor, Opcao == 0 ? 1 : 0);
    // Copies the pressed button's state to its twin on the other tab, so both rows show the same
    // sensors as enabled.
    if (apertado && outro)
        outro->setChecked(apertado->isChecked());
}

void VisualizerApp::Clear_Graphic(int Device, int Opcao) {
    Draw_Run_Plot* draw = Draw_Run(Device);
    if (!draw)
        return;
    // 0 clears the live plot and 1 the log plot; other values do nothing.
    if (Opcao == 0)
        draw->clear_scrolling_timestamp_plot();
    else if (Opcao == 1)
        draw->Clear_Grafico_Log();
}

void VisualizerApp::Atualizar_Log_TQ(int Device) {
    Draw_Run_Plot* draw = Draw_Run(Device);
    if (!draw)
        return;
    // The link's mode picks the source. On RS485 the reload runs at once; on Firebase only the
    // device code is left in the flag and this call plots nothing. Other modes do nothing.
    const std::string modo = link_.Get_SerialEnable();
    if (modo == COM_RS485)
        draw->clickMethod(COM_RS485);
    else if (modo == COM_FIREBASE)
        FlagAtualizaDadosFirebase.store(Device);
}

void VisualizerApp::Select_file(int Device) {
    if (Janela_Grafico* g = Grafico(Device))
        g->Escolhe_Arquivo();
}

void VisualizerApp::Close_Draw_TQ(int Device) {
    Janela_Grafico* g = Grafico(Device);
    if (!g)
        return;
    Draw_Run_Plot& draw = g->Draw_Run();
    // Stops the drawing before the window is asked to close.
    if (draw.StartStopGraphic())
        draw.StartStopGraphic(false);
    g->Janela()->close();
}
