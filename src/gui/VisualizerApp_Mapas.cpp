// Variable maps and the TQ4 history window: opening, the map flags, the refresh
// on every tick and the history's resets.

#include "VisualizerApp.h"

#include "records/Estatisticas.h"
#include "registers/Mapa_RS485.h"
#include "screens/Historico_TQ4.h"
#include "screens/Mapas.h"

#include <QCheckBox>

Janela_Mapa* VisualizerApp::Mapa(int Device) {
    switch (Device) {
    case 0:
        return mapa_device_.get();
    case EQ_TQ3:
        return mapa_tq3_.get();
    case EQ_TQ4:
        return mapa_tq4_.get();
    case EQ_TQ9:
        return mapa_tq9_.get();
    default:
        return nullptr;
    }
}

void VisualizerApp::Show_Mapa_Device() { mapa_device_->Mostra(); }
void VisualizerApp::Show_Mapa_TQ3() { mapa_tq3_->Mostra(); }
void VisualizerApp::Show_Mapa_TQ4() { mapa_tq4_->Mostra(); }
void VisualizerApp::Show_Mapa_TQ9() { mapa_tq9_->Mostra(); }

void VisualizerApp::Habilita_Desabilita_Mapa_Variaveis(int Device) {
    for (const Modelo_GUI& m : Modelos_GUI()) {
        Janela_Mapa* janela = nullptr;
        if (Device == m.Device)
            janela = mapa_device_.get();
        else if (Device == Mapa_Do(m).codigo_janela)
            janela = Mapa(m.Device);
        if (!janela)
            continue;
        if (QCheckBox* caixa = janela->Caixa_Enable(m.Device))
            set_mapa_[m.indice] = caixa->isChecked();
        return;
    }
}

// Every tick, and at each opening. The general window shows the same values as
// the model windows (its rows follow the same flags).
void VisualizerApp::Atualiza_Mapa_Variaveis() {
    for (Janela_Mapa* janela :
         {static_cast<Janela_Mapa*>(mapa_tq3_.get()), static_cast<Janela_Mapa*>(mapa_tq4_.get()),
          static_cast<Janela_Mapa*>(mapa_tq9_.get()), static_cast<Janela_Mapa*>(mapa_device_.get())})
        janela->Atualiza();
}

void VisualizerApp::Show_Tela_Histortico(int Device) {
    if (Device == EQ_TQ4)
        historico_tq4_->Mostra();
}

void VisualizerApp::Reset_Grandeza(int Device, int Opcao) {
    if (Device != EQ_TQ4)
        return;
    // Only a scanned TQ4's values can be readings to start the extremes from.
    const bool tq4_em_scan = Scan_Equipamento() && Set_Scan_Equipamento_TQ4();
    switch (Opcao) {
    case 0:
        tq::records::Reset_Temperatura_Minima_TQ4(tq4_em_scan);
        break;
    case 1:
        tq::records::Reset_Temperatura_Maxima_TQ4(tq4_em_scan);
        break;
    case 2:
        tq::records::Reset_Horimetro_Ventilacao_TQ4();
        break;
    default:
        return;
    }
    // Shown at once, not only at the next redraw of a scanned TQ4.
    historico_tq4_->Atualiza();
}
