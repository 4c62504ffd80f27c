// Screen tick and indicators.

#include "VisualizerApp.h"

#include "Indicadores.h"

#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"
#include "relay/Logica_Rele.h"

#include "ui_Display_TQ3_V1_0.h"
#include "ui_Display_TQ4_V1_1.h"
#include "ui_Display_TQ9_V1_0.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <ctime>

void VisualizerApp::Manipula_Tela_Apresentacao() {
    ++counter;

    // A model with news is redrawn; a model that is not scanned is simulated
    // (which raises its flag, so it is redrawn on the next tick).
    if (Atualiza_Equipamento[1].load()) {
        Atualiza_Equipamento[1].store(false);
        Atualiza_tela_TQ3();
    } else if (!Set_Scan_Equipamento_TQ3()) {
        Atualiza_Equipamento[1].store(true);
        Simula_Acionamento_TQ3();
    }

    if (Atualiza_Equipamento[2].load()) {
        Atualiza_Equipamento[2].store(false);
    } else if (!Set_Scan_Equipamento_TQ4()) {
        Atualiza_Equipamento[2].store(true);
        Simula_Acionamento_TQ4();
    }
    Atualiza_tela_TQ4();

    if (Atualiza_Equipamento[3].load()) {
        Atualiza_Equipamento[3].store(false);
        Atualiza_tela_TQ9();
    } else if (!Set_Scan_Equipamento_TQ9()) {
        Atualiza_Equipamento[3].store(true);
        Simula_Acionamento_TQ9();
    }

    Atualiza_Mapa_Variaveis();

    if (counter % 3 == 0) {
        const bool tq9 = Set_Scan_Equipamento_TQ9();
        App_TQ9->pushButtonStart_TQ9->setText(tq9 ? QStringLiteral("Stop") : QStringLiteral("Start"));
        Indicador_Online(lineEdit_Online_TQ9, tq9);

        const bool tq4 = Set_Scan_Equipamento_TQ4();
        App_TQ4->action_Play_TQ4->setChecked(tq4);
        St_NetWork_TQ4(tq4);

        const bool tq3 = Set_Scan_Equipamento_TQ3();
        App_TQ3->pushButtonStart_TQ3->setText(tq3 ? QStringLiteral("Stop") : QStringLiteral("Start"));
        Indicador_Online(lineEdit_Online_TQ3, tq3);
    }
}

void VisualizerApp::Atualiza_tela_TQ3() { Atualiza_Estatistica(EQ_TQ3); }

void VisualizerApp::Atualiza_tela_TQ9() { Atualiza_Estatistica(EQ_TQ9); }

// One step of the relay logic on the read table, for a relay not in the scan.
void VisualizerApp::Simula_Acionamento_TQ3() { ::Simula_Acionamento_TQ3(); }
void VisualizerApp::Simula_Acionamento_TQ4() { ::Simula_Acionamento_TQ4(); }
void VisualizerApp::Simula_Acionamento_TQ9() { ::Simula_Acionamento_TQ9(); }

// The variable map screens plug in here.
void VisualizerApp::Atualiza_Mapa_Variaveis() {}

void VisualizerApp::St_NetWork_TQ4(bool Status) {
    Indicador_Online(lineEdit_St_NetWork_TQ4, Status);
    if (!Status) {
        St_Equipamento_TQ4(false);
        St_Gateway_TQ4(true);
    }
}

void VisualizerApp::St_Equipamento_TQ4(bool Status) {
    if (!Status) {
        Indicador_Online(lineEdit_St_Equipamento_TQ4, false);
        return;
    }
    // Off line once more than the retry count of requests went unanswered.
    const long long retries = link_.Get_Retries_Comunicacao();
    const bool online = !(counterMsgTx() + retries < Msg_TQ4_TX.load());
    Indicador_Online(lineEdit_St_Equipamento_TQ4, online);
}

void VisualizerApp::St_Gateway_TQ4(bool Status) { Indicador_Online(lineEdit_St_Gateway_TQ4, !Status); }

QString VisualizerApp::True_Or_Faise(int Valor, int Bit) {
    return (Valor & Bit) != 0 ? QStringLiteral("On") : QStringLiteral("Off");
}

QString VisualizerApp::Convert_Timestemp_Data_Hora(double Timestamps) {
    static const QString sem_data = QStringLiteral("--:-- - --/--/----");
    // Years 1 to 9999 only; anything else (and 0, "never") has no date.
    constexpr double minimo = -62135596800.0;
    constexpr double maximo = 253402300800.0;
    if (!std::isfinite(Timestamps) || Timestamps == 0.0 || Timestamps < minimo || Timestamps >= maximo)
        return sem_data;
    const std::time_t segundos = static_cast<std::time_t>(std::floor(Timestamps));
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &segundos) != 0)
        return sem_data;
#else
    if (!localtime_r(&segundos, &local))
        return sem_data;
#endif
    char texto[64];
    if (std::strftime(texto, sizeof texto, "%H:%M - %d/%m/%Y", &local) == 0)
        return sem_data;
    return QString::fromLatin1(texto);
}
