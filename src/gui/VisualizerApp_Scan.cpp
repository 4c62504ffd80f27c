// Scan control: which relays are polled, and the one poll worker.
//
// Worker scheduling. Only one worker may use the link at a time, and a scan
// requested while the previous worker is still winding down must survive that
// worker's end. Every Set_Scan takes a new scan generation number:
//   - no worker running: a worker starts for that generation;
//   - a worker running: the request is remembered (scanPending_) and a worker
//     for the newest generation starts when the running one reports finished,
//     provided the scan was not paused or stopped in the meantime; a waiting
//     scan whose flag dropped otherwise (settings dialog, the link) goes idle.
// When a worker finishes, Supervisorio_Pause(generation of that worker) runs
// Set_Scan_Stop only if no newer scan was requested after that worker started;
// otherwise the newer scan keeps its flags and indicators. A stop asked for by
// the poll loop itself (stopRequested) is judged the same way: it arrives on the
// GUI thread before that worker's finished, so the running worker is the one
// that asked.

#include "VisualizerApp.h"

#include "Indicadores.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "poll/PollEngine.h"
#include "poll/Port_Com_RS485.h"
#include "registers/Equipamentos.h"

#include "ui_Display_TQ3_V1_0.h"
#include "ui_Display_TQ4_V1_1.h"
#include "ui_Display_TQ9_V1_0.h"
#include "ui_Msg_Error_ok.h"
#include "ui_Tela_Inic_V1_0.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThreadPool>

void VisualizerApp::Conecta_Poll_Engine() {
    PollEngine* engine = poll_.get();
    connect(
        engine, &PollEngine::scanStarted, this,
        [this](bool tq3, bool tq4, bool tq9) {
            Indicador_Online(lineEdit_Online_Super, true);
            if (tq3)
                App_TQ3->pushButtonStart_TQ3->setText(QStringLiteral("Stop"));
            if (tq4)
                App_TQ4->action_Play_TQ4->setChecked(true);
            if (tq9)
                App_TQ9->pushButtonStart_TQ9->setText(QStringLiteral("Stop"));
        },
        Qt::QueuedConnection);
    connect(
        engine, &PollEngine::superOnline, this, [this](bool on) { Indicador_Online(lineEdit_Online_Super, on); },
        Qt::QueuedConnection);
    connect(
        engine, &PollEngine::linkErrorMessage, this,
        [this](const QString& texto) { App_Error_ok->label_Msg->setText(texto); }, Qt::QueuedConnection);
    connect(engine, &PollEngine::stopRequested, this, &VisualizerApp::Parada_Pedida_Pelo_Loop, Qt::QueuedConnection);
    connect(
        engine, &PollEngine::serialLinkFailed, this, [this] { Show_Tela_Error_Comunicacao(0); }, Qt::QueuedConnection);
}

void VisualizerApp::Start_Stop_Device(int Device) {
    if (Device == EQ_TQ3) {
        const bool entra = !Set_Scan_Equipamento_TQ3();
        Set_Scan_Equipamento_TQ3(entra);
        App_TQ3->pushButtonStart_TQ3->setText(entra ? QStringLiteral("Stop") : QStringLiteral("Start"));
        Indicador_Online(lineEdit_Online_TQ3, entra);
        Marca_Linha_Tabela(LINHA_TQ3, entra);
        Desabilita_leitura_TQ3(Set_Scan_Equipamento_TQ3());
    } else if (Device == EQ_TQ4) {
        counterMsgTx(static_cast<int>(Msg_TQ4_TX.load()));
        const int endereco = link_.Get_Address_TQ4();
        const bool nuvem = link_.Get_SerialEnable() == COM_FIREBASE;
        for (int aba = 1; aba <= 3; ++aba)
            App_TQ4->tabWidget_TQ4->setTabEnabled(aba, !nuvem);
        App_TQ4->action_Ventilacao_TQ4->setEnabled(!nuvem);
        for (QCheckBox* caixa : {App_TQ4->checkBox_TQ4_Enable_S1, App_TQ4->checkBox_TQ4_Enable_S2,
                                 App_TQ4->checkBox_TQ4_Enable_S3, App_TQ4->checkBox_TQ4_Enable_S4})
            caixa->setEnabled(!nuvem);

        const bool entra = !Set_Scan_Equipamento_TQ4();
        Set_Scan_Equipamento_TQ4(entra);
        if (App_TQ4->action_Play_TQ4->isChecked() != entra)
            App_TQ4->action_Play_TQ4->setChecked(entra);
        St_NetWork_TQ4(entra);
        Marca_Linha_Tabela(LINHA_TQ4, entra);
        Desabilita_leitura_TQ4(Set_Scan_Equipamento_TQ4());
        Configura_Endereco_TQ4(endereco);
    } else if (Device == EQ_TQ9) {
        const bool entra = !Set_Scan_Equipamento_TQ9();
        Set_Scan_Equipamento_TQ9(entra);
        App_TQ9->pushButtonStart_TQ9->setText(entra ? QStringLiteral("Stop") : QStringLiteral("Start"));
        Indicador_Online(lineEdit_Online_TQ9, entra);
        Marca_Linha_Tabela(LINHA_TQ9, entra);
        Desabilita_leitura_TQ9(Set_Scan_Equipamento_TQ9());
    }

    const bool algum = Set_Scan_Equipamento_TQ3() || Set_Scan_Equipamento_TQ4() || Set_Scan_Equipamento_TQ9();
    if (algum && !Scan_Equipamento()) {
        Scan_Equipamento(true);
        Set_Scan_Play();
    } else if (!algum && Scan_Equipamento()) {
        Set_Scan_Pause();
    }
}

void VisualizerApp::Set_Scan_Play() {
    Atualiza_Acoes_Home(false, true, true);
    Scan_Equipamento(true);

    const bool tq3 = Linha_Marcada(LINHA_TQ3);
    Set_Scan_Equipamento_TQ3(tq3);
    Desabilita_leitura_TQ3(tq3);
    const bool tq4 = Linha_Marcada(LINHA_TQ4);
    Set_Scan_Equipamento_TQ4(tq4);
    Desabilita_leitura_TQ4(tq4);
    const bool tq9 = Linha_Marcada(LINHA_TQ9);
    Set_Scan_Equipamento_TQ9(tq9);
    Desabilita_leitura_TQ9(tq9);

    if (tq3 || tq4 || tq9)
        Set_Scan();
    else
        Set_Scan_Stop();
}

void VisualizerApp::Set_Scan_Pause() {
    Atualiza_Acoes_Home(true, false, true);
    Scan_Equipamento(false);
    scanPending_ = false;
}

void VisualizerApp::Set_Scan_Stop() {
    Atualiza_Acoes_Home(true, false, false);
    App_TQ3->pushButtonStart_TQ3->setText(QStringLiteral("Start"));
    App_TQ9->pushButtonStart_TQ9->setText(QStringLiteral("Start"));
    App_TQ4->action_Play_TQ4->setChecked(false);

    Set_Scan_Equipamento_TQ3(false);
    Set_Scan_Equipamento_TQ4(false);
    Set_Scan_Equipamento_TQ9(false);
    Scan_Equipamento(false);
    scanPending_ = false;

    Configura_Valores_Iniciais();

    Indicador_Online(lineEdit_Online_Super, false);
    Indicador_Online(lineEdit_Online_TQ3, false);
    Indicador_Online(lineEdit_Online_TQ9, false);
    St_NetWork_TQ4(false);
}

void VisualizerApp::Set_Scan() {
    const std::uint64_t geracao = ++scanGeneration_;
    if (workerRunning_) {
        // The previous worker is still ending its last slot: start this scan
        // once it has finished, on the same link.
        scanPending_ = true;
        return;
    }
    Inicia_Worker(geracao);
}

void VisualizerApp::Inicia_Worker(std::uint64_t geracao) {
    workerRunning_ = true;
    workerGeneration_ = geracao;
    ++workersStarted_;
    auto* worker = new Worker([this](const std::function<void(int)>& progress_callback) {
        execute_this_fn(progress_callback);
        return QVariant();
    });
    connect(
        worker->signals_, &WorkerSignals::finished, this, [this, geracao] { Worker_Terminou(geracao); },
        Qt::QueuedConnection);
    threadpool->start(worker);
    emit workerIniciado();
}

void VisualizerApp::Worker_Terminou(std::uint64_t geracao) {
    workerRunning_ = false;
    Supervisorio_Pause(geracao);
    if (scanPending_) {
        scanPending_ = false;
        if (Scan_Equipamento())
            Inicia_Worker(scanGeneration_);
        else
            Set_Scan_Stop();  // the waiting scan was called off without Pause or Stop
    }
    emit workerTerminado();
}

void VisualizerApp::execute_this_fn(const std::function<void(int)>& progress_callback) {
    (void)progress_callback;  // the poll loops report no progress
    poll_->execute_this_fn();
}

void VisualizerApp::Supervisorio_Pause() { Supervisorio_Pause(scanGeneration_); }

void VisualizerApp::Supervisorio_Pause(std::uint64_t geracao) {
    if (geracao == scanGeneration_)
        Set_Scan_Stop();
    Console_Line("Pause!");
}

void VisualizerApp::Parada_Pedida_Pelo_Loop() {
    // A scan requested after the asking worker started is not cancelled.
    if (workerRunning_ && workerGeneration_ != scanGeneration_)
        return;
    Set_Scan_Stop();
}
