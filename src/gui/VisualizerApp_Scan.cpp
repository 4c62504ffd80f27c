// Scan control: which relays are polled, and the one poll worker.
//
// Worker scheduling. Only one worker may use the link at a time, and a scan
// requested while the previous worker is still winding down must survive that
// worker's end:
//   - no worker running: Set_Scan starts one;
//   - a worker running: the request is remembered (scanPending_) and a new
//     worker starts when the running one has finished, provided the scan flag
//     is still up; Pause and Stop call the waiting scan off.
// When a worker finishes and no scan is waiting to start, the program returns
// to idle (Set_Scan_Stop), whatever happened while it wound down. A stop asked
// for by the poll loop itself is judged the same way.

#include "VisualizerApp.h"

#include "Graficos.h"
#include "Indicadores.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Mensagens.h"
#include "poll/PollEngine.h"
#include "poll/Port_Com_RS485.h"
#include "registers/Equipamentos.h"
#include "screens/Tela_Escolha.h"
#include "screens/Tela_Rele.h"

#include <QThreadPool>

void VisualizerApp::Conecta_Poll_Engine() {
    PollEngine* engine = poll_.get();
    connect(
        engine, &PollEngine::scanStarted, this,
        [this](bool tq3, bool tq4, bool tq9) {
            home_->Online(true);
            const bool em_scan[] = {tq3, tq4, tq9};
            for (const Modelo_GUI& m : Modelos_GUI())
                if (em_scan[m.indice])
                    Tela(m).Controle_Start(true);
        },
        Qt::QueuedConnection);
    connect(
        engine, &PollEngine::superOnline, this, [this](bool on) { home_->Online(on); }, Qt::QueuedConnection);
    connect(
        engine, &PollEngine::linkErrorMessage, this, [this](const QString& texto) { erro_ok_->Texto(texto); },
        Qt::QueuedConnection);
    connect(engine, &PollEngine::stopRequested, this, &VisualizerApp::Parada_Pedida_Pelo_Loop, Qt::QueuedConnection);
    connect(
        engine, &PollEngine::linkFailed, this,
        [this](int Device, const QString& detalhe) { Show_Tela_Error_Comunicacao(Device, detalhe); },
        Qt::QueuedConnection);

    // Cloud mode: the gateway indicator, and the graph that asked for the cloud log.
    engine->Usa_Pedido_Grafico(&FlagAtualizaDadosFirebase);
    connect(engine, &PollEngine::gatewayStatus, this, &VisualizerApp::St_Gateway_TQ4, Qt::QueuedConnection);
    connect(
        engine, &PollEngine::graficoNuvem, this,
        [this](int Device) {
            // Only a graph window made asks for the cloud log.
            if (graficos_)
                graficos_->Log_Da_Nuvem(Device);
        },
        Qt::QueuedConnection);
}

void VisualizerApp::Start_Stop_Device(int Device) {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    if (m) {
        Tela_Rele& tela = Tela(*m);
        tela.Antes_Start_Stop();
        Inicio_Respostas(*m);
        const bool entra = !Em_Scan(*m);
        Em_Scan(*m, entra);
        tela.Controle_Start(entra);
        tela.Mostra_Online(entra);
        Marca_Linha_Tabela(m->linha, entra);
        m->Desabilita_leitura(Em_Scan(*m));
        tela.Depois_Start_Stop();
    }

    bool algum = false;
    for (const Modelo_GUI& modelo : Modelos_GUI())
        algum = algum || Em_Scan(modelo);
    if (algum && !Scan_Equipamento()) {
        Scan_Equipamento(true);
        Set_Scan_Play();
    } else if (!algum && Scan_Equipamento()) {
        Set_Scan_Pause();
    }
}

void VisualizerApp::Set_Scan_Play() {
    home_->Acoes(false, true, true);
    Scan_Equipamento(true);

    bool algum = false;
    for (const Modelo_GUI& m : Modelos_GUI()) {
        // Each relay at the unit address of the settings, not at its model's
        // default: the home screen's Play starts relays whose screens were
        // never started.
        m.Configura_Endereco((link_.*m.Get_Address)());
        const bool marcado = Linha_Marcada(m.linha);
        Inicio_Respostas(m);
        Em_Scan(m, marcado);
        m.Desabilita_leitura(marcado);
        algum = algum || marcado;
    }

    if (algum)
        Set_Scan();
    else
        Set_Scan_Stop();
}

void VisualizerApp::Inicio_Respostas(const Modelo_GUI& m) {
    ((*poll_).*m.respondeu).store(false);
    ((*poll_).*m.tx_resposta).store(static_cast<int>(m.Msg_TX->load()));
}

std::optional<bool> VisualizerApp::Estado_Linha(int Device) const { return poll_->Estado_Linha(Device); }

bool VisualizerApp::Rele_Responde(int Device) const { return Estado_Linha(Device) == true; }

bool VisualizerApp::Leituras_Visiveis(int Device) const {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    return !m || !Em_Scan(*m) || Rele_Responde(Device);
}

bool VisualizerApp::Varrendo(int Device) const {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    return m && Scan_Equipamento() && Em_Scan(*m);
}

void VisualizerApp::Set_Scan_Pause() {
    home_->Acoes(true, false, true);
    Scan_Equipamento(false);
    scanPending_ = false;
}

void VisualizerApp::Set_Scan_Stop() {
    home_->Acoes(true, false, false);
    Scan_Equipamento(false);
    scanPending_ = false;
    for (const Modelo_GUI& m : Modelos_GUI()) {
        Em_Scan(m, false);
        Tela(m).Controle_Start(false);
    }

    Configura_Valores_Iniciais();

    home_->Online(false);
    for (const Modelo_GUI& m : Modelos_GUI())
        Tela(m).Mostra_Online(false);
}

void VisualizerApp::Set_Scan() {
    if (workerRunning_) {
        // The previous worker is still ending its last slot: start this scan
        // once it has finished, on the same link.
        scanPending_ = true;
        return;
    }
    Inicia_Worker();
}

void VisualizerApp::Inicia_Worker() {
    workerRunning_ = true;
    ++workersStarted_;
    auto* worker = new Worker([this](const std::function<void(int)>& progress_callback) {
        execute_this_fn(progress_callback);
        return QVariant();
    });
    connect(worker->signals_, &WorkerSignals::finished, this, &VisualizerApp::Worker_Terminou, Qt::QueuedConnection);
    threadpool->start(worker);
    emit workerIniciado();
}

void VisualizerApp::Worker_Terminou() {
    workerRunning_ = false;
    const bool proxima = scanPending_ && Scan_Equipamento();
    scanPending_ = false;
    if (proxima) {
        Console_Line("Pause!");
        Inicia_Worker();
    } else {
        Supervisorio_Pause();
    }
    emit workerTerminado();
}

void VisualizerApp::execute_this_fn(const std::function<void(int)>& progress_callback) {
    (void)progress_callback;  // the poll loops report no progress
    poll_->execute_this_fn();
}

void VisualizerApp::Supervisorio_Pause() {
    Set_Scan_Stop();
    Console_Line("Pause!");
}

void VisualizerApp::Parada_Pedida_Pelo_Loop() {
    // A scan requested after the asking worker started is not cancelled.
    if (workerRunning_ && scanPending_ && Scan_Equipamento())
        return;
    Set_Scan_Stop();
}
