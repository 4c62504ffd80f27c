// Construction of the controller, the window accessors and the screen tick.

#include "VisualizerApp.h"

#include "Graficos.h"
#include "Indicadores.h"
#include "Supervisao_Alarmes.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Configuracao.h"
#include "dialogs/Estatisticas.h"
#include "dialogs/Mensagens.h"
#include "dialogs/Monitor_Modbus.h"
#include "dialogs/Simulador_TQ4.h"
#include "dialogs/Sobre.h"
#include "dialogs/Tempo_Poll.h"
#include "poll/PollEngine.h"
#include "records/LogLine.h"
#include "registers/Equipamentos.h"
#include "relay/Logica_Rele.h"
#include "screens/Historico_TQ4.h"
#include "screens/Mapas.h"
#include "screens/Tela_Escolha.h"
#include "screens/Tela_TQ3.h"
#include "screens/Tela_TQ4.h"
#include "screens/Tela_TQ9.h"

#include "ui_Config_Time_Pull.h"
#include "ui_Configuration.h"
#include "ui_Display_TQ3_V1_0.h"
#include "ui_Display_TQ4_V1_1.h"
#include "ui_Display_TQ9_V1_0.h"
#include "ui_Historico_V1_0.h"
#include "ui_Mapa_Variaveis.h"
#include "ui_Mapa_Variaveis_TQ3.h"
#include "ui_Mapa_Variaveis_TQ4.h"
#include "ui_Mapa_Variaveis_TQ9.h"
#include "ui_Menssagem_error.h"
#include "ui_Msg_Error_ok.h"
#include "ui_Simulador.h"
#include "ui_Sobre_Software.h"
#include "ui_Statistica_Lista.h"
#include "ui_Tela_Inic_V1_0.h"

#include <QDialog>
#include <QMessageBox>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <ctime>

VisualizerApp::VisualizerApp(QObject* parent) : VisualizerApp(supervisorio_Modbus(), parent) {}

// Members are built in the order the header declares them, which this list follows. The window
// objects receive *this while it is still incomplete, so their constructors must not use members
// that come later, nor threadpool and timer, which are null until the body runs.
VisualizerApp::VisualizerApp(Supervisorio_Modbus& link, QObject* parent)
    : QObject(parent),
      link_(link),
      poll_(std::make_unique<PollEngine>(link)),
      tq3_(std::make_unique<Tela_TQ3>(*this)),
      tq4_(std::make_unique<Tela_TQ4>(*this)),
      tq9_(std::make_unique<Tela_TQ9>(*this)),
      home_(std::make_unique<Tela_Escolha>(*this)),
      sobre_(std::make_unique<Sobre>()),
      monitor_(std::make_unique<Monitor_Modbus>(link)),
      configuracao_(std::make_unique<Janela_Configuracao>(*this)),
      mapa_device_(std::make_unique<Mapa_Device>(*this)),
      mapa_tq3_(std::make_unique<Mapa_TQ3>(*this)),
      mapa_tq4_(std::make_unique<Mapa_TQ4>(*this)),
      mapa_tq9_(std::make_unique<Mapa_TQ9>(*this)),
      simulador_tq4_(std::make_unique<Simulador_TQ4>(*this)),
      historico_tq4_(std::make_unique<Historico_TQ4>(*this)),
      status_(std::make_unique<Estatistica_Geral>(*this)),
      status_modelo_(Cria_Estatisticas_Modelo(*this)),
      config_time_(std::make_unique<Janela_Config_Time>()),
      erro_comunicacao_(std::make_unique<Janela_Erro_Comunicacao>(*this)),
      erro_ok_(std::make_unique<Janela_Erro_Ok>()) {
    Inicializa_Mapa_Registros();
    Conecta_Poll_Engine();
    // Made in the body, when the link, the engine and the screens exist: its constructor already
    // reads each model's unit address through Link().
    alarmes_ = std::make_unique<Supervisao_Alarmes>(*this);
    // The communication error window's "Yes".
    connect(this, &VisualizerApp::configuracaoSolicitada, this, &VisualizerApp::Show_Tela_Configuracao);

    // Register table: initial values, then unit addresses.
    Configura_Valores_Iniciais();
    Configura_Endereco_Equipamento();

    // Thread pool and screen timer.
    threadpool = std::make_unique<QThreadPool>();
    // With one thread, a second task given to the pool would wait for the first, so two polls
    // never share the link through this pool.
    threadpool->setMaxThreadCount(1);
    timer = std::make_unique<QTimer>();
    timer->setInterval(2500);
    connect(timer.get(), &QTimer::timeout, this, &VisualizerApp::Manipula_Tela_Apresentacao);
    // Ticks are delivered by the event loop, the first one 2.5 s from now at the earliest, so the
    // settings below are normally in place before it.
    timer->start();

    // No model is read, and no relay selected, until the operator says so.
    for (const Modelo_GUI& m : Modelos_GUI()) {
        m.Desabilita_leitura(false);
        Marca_Linha_Tabela(m.linha, false);
    }
}

// Runs before any member is destroyed, so the worker has left the engine by then. It may be the
// second call of Encerra_Varredura; stopping a stopped timer and waiting on an idle pool do
// nothing.
VisualizerApp::~VisualizerApp() { Encerra_Varredura(); }

void VisualizerApp::Encerra_Varredura() {
    // The timer goes first so that no further tick touches the screens or the alarms during the
    // wind-down.
    timer->stop();
    // End a running scan before the engine and the windows go away.
    poll_->Scan_Equipamento(false);
    // This wait has no time limit and blocks the calling thread until the worker returns. The scan
    // must therefore be switched off before it, or it could last as long as the scan.
    threadpool->waitForDone();
}

// Returns a pointer the controller keeps owning. The reason is written to `erro` only on failure;
// on success `erro` stays as the caller left it, and it may be null when the reason is not wanted.
Graficos* VisualizerApp::Graficos_Carregados(QString* erro) {
    // Tried again at each use while it fails: a module put back is taken.
    if (!graficos_) {
        QString motivo;
        graficos_ = Cria_Graficos(*this, motivo);
        if (!graficos_ && erro)
            *erro = motivo;
    }
    return graficos_.get();
}

void VisualizerApp::Abre_Grafico_TQ(int Device) {
    QString erro;
    if (Graficos* graficos = Graficos_Carregados(&erro)) {
        graficos->Abre(Device);
        return;
    }
    Console_Line(erro.toStdString());
    // The box has no parent and no member holds it, so WA_DeleteOnClose is what frees it. It is
    // not modal: show() returns at once and the ticks go on while it is open.
    auto* aviso = new QMessageBox(QMessageBox::Warning, QStringLiteral("Gráfico"), erro, QMessageBox::Ok);
    aviso->setObjectName(QStringLiteral("Mensagem_Graficos"));
    aviso->setAttribute(Qt::WA_DeleteOnClose);
    aviso->setModal(false);
    aviso->show();
}

Tela_Rele& VisualizerApp::Tela(const Modelo_GUI& m) {
    // The order must match Modelo_GUI::indice: 0 is the TQ3, 1 the TQ4, 2 the TQ9. A row with
    // indice 1 gets tq4_. The index is not checked, so a new model needs its entry here as well as
    // its row.
    Tela_Rele* telas[] = {tq3_.get(), tq4_.get(), tq9_.get()};
    return *telas[m.indice];
}

// ---- windows ----------------------------------------------------------------

QMainWindow* VisualizerApp::Tela_App_TQ3() { return tq3_->Janela(); }
// The pointers these accessors return belong to the window objects, which live as long as the
// controller; callers must not delete them.
Ui_Show_TQ3* VisualizerApp::App_TQ3() { return tq3_->Ui(); }
QMainWindow* VisualizerApp::Tela_App_TQ4() { return tq4_->Janela(); }
Ui_Show_TQ4* VisualizerApp::App_TQ4() { return tq4_->Ui(); }
QMainWindow* VisualizerApp::Tela_App_TQ9() { return tq9_->Janela(); }
Ui_Show_TQ9* VisualizerApp::App_TQ9() { return tq9_->Ui(); }
QDialog* VisualizerApp::Tela_Sobre() { return sobre_->Janela(); }
Ui_Tela_Sobre* VisualizerApp::App_Sobre() { return sobre_->Ui(); }
QMainWindow* VisualizerApp::Tela_App_Config() { return configuracao_->Janela(); }
// Ask again after each opening instead of keeping the pointer, since the form is that of the
// latest opening.
Ui_Configuration* VisualizerApp::App_Config() { return configuracao_->Ui(); }
QMainWindow* VisualizerApp::Tela_Device_Mapa() { return mapa_device_->Janela(); }
Ui_Mapa_Device* VisualizerApp::App_Mapa_TQ() { return mapa_device_->Ui(); }
QMainWindow* VisualizerApp::Tela_TQ3_Mapa() { return mapa_tq3_->Janela(); }
Ui_Mapa_TQ3* VisualizerApp::App_Mapa_TQ3() { return mapa_tq3_->Ui(); }
QMainWindow* VisualizerApp::Tela_TQ4_Mapa() { return mapa_tq4_->Janela(); }
Ui_Mapa_TQ4* VisualizerApp::App_Mapa_TQ4() { return mapa_tq4_->Ui(); }
QDialog* VisualizerApp::Tela_TQ4_Simula() { return simulador_tq4_->Janela(); }
Ui_Simulador_TQ4* VisualizerApp::App_Simula_TQ4() { return simulador_tq4_->Ui(); }
QMainWindow* VisualizerApp::Tela_TQ4_Historico() { return historico_tq4_->Janela(); }
Ui_Show_Historico* VisualizerApp::App_Historico_TQ4() { return historico_tq4_->Ui(); }
QMainWindow* VisualizerApp::Tela_TQ9_Mapa() { return mapa_tq9_->Janela(); }
Ui_Mapa_TQ9* VisualizerApp::App_Mapa_TQ9() { return mapa_tq9_->Ui(); }
QMainWindow* VisualizerApp::Tela_Status() { return status_->Janela(); }
Ui_Estatistica* VisualizerApp::App_Status() { return status_->Ui(); }
// These fixed positions follow the same TQ3, TQ4, TQ9 order as Modelo_GUI::indice, by which
// Status_Modelo() picks from this array. Cria_Estatisticas_Modelo has to fill it in that order.
QMainWindow* VisualizerApp::Tela_TQ3_Status() { return status_modelo_[0]->Janela(); }
QMainWindow* VisualizerApp::Tela_TQ4_Status() { return status_modelo_[1]->Janela(); }
QMainWindow* VisualizerApp::Tela_TQ9_Status() { return status_modelo_[2]->Janela(); }
QMainWindow* VisualizerApp::Config_Time() { return config_time_->Janela(); }
Ui_Config_Time* VisualizerApp::App_Time() { return config_time_->Ui(); }
QMainWindow* VisualizerApp::Tela_Error() { return erro_comunicacao_->Janela(); }
Ui_Messagem_error* VisualizerApp::App_Error() { return erro_comunicacao_->Ui(); }
QMainWindow* VisualizerApp::Tela_Msg_Erro_ok() { return erro_ok_->Janela(); }
Ui_Mesg_erro_ok* VisualizerApp::App_Error_ok() { return erro_ok_->Ui(); }
QMainWindow* VisualizerApp::tela_escolha() { return home_->Janela(); }
Ui_Maim_Mala_TQ* VisualizerApp::App_show() { return home_->Ui(); }

// ---- communication settings, poll timing -----------------------------------------

void VisualizerApp::Show_Tela_Configuracao(int Device) { configuracao_->Mostra(Device); }
void VisualizerApp::init_serial_com_port_combo_box() { configuracao_->init_serial_com_port_combo_box(); }
void VisualizerApp::Configura_Comunicacao(int Opcao) { configuracao_->Configura_Comunicacao(Opcao); }
bool VisualizerApp::Save_Setup_Comunicacao(int Device) { return configuracao_->Save_Setup_Comunicacao(Device); }
void VisualizerApp::Show_Config_Time() { config_time_->Mostra(); }
void VisualizerApp::Show_Alarmes(int Device) {
    // Takes in the history before the window is shown if its reading is over. If not, the window
    // opens without it and a later tick adds it.
    alarmes_->Recebe_Historico();
    alarmes_->Janela().Mostra(Device);
}
void VisualizerApp::Configura_TimeOut_PollTime(QTableWidget* table, QTableWidgetItem* item) {
    config_time_->Configura_TimeOut_PollTime(table, item);
}

// ---- scan flags ---------------------------------------------------------------

bool VisualizerApp::Scan_Equipamento() const { return poll_->Scan_Equipamento(); }
// The engine's overall switch. It is separate from the per-model flags below, which say which
// relays take part.
void VisualizerApp::Scan_Equipamento(bool on) { poll_->Scan_Equipamento(on); }
// m.scan is a pointer to a member of PollEngine, so one function serves every row of the model
// table. The flags are atomic because the worker thread shares them with the GUI.
bool VisualizerApp::Em_Scan(const Modelo_GUI& m) const { return ((*poll_).*m.scan).load(); }
void VisualizerApp::Em_Scan(const Modelo_GUI& m, bool on) { ((*poll_).*m.scan).store(on); }
bool VisualizerApp::Set_Scan_Equipamento_TQ3() const { return poll_->Set_Scan_Equipamento_TQ3.load(); }
void VisualizerApp::Set_Scan_Equipamento_TQ3(bool on) { poll_->Set_Scan_Equipamento_TQ3.store(on); }
bool VisualizerApp::Set_Scan_Equipamento_TQ4() const { return poll_->Set_Scan_Equipamento_TQ4.load(); }
void VisualizerApp::Set_Scan_Equipamento_TQ4(bool on) { poll_->Set_Scan_Equipamento_TQ4.store(on); }
bool VisualizerApp::Set_Scan_Equipamento_TQ9() const { return poll_->Set_Scan_Equipamento_TQ9.load(); }
void VisualizerApp::Set_Scan_Equipamento_TQ9(bool on) { poll_->Set_Scan_Equipamento_TQ9.store(on); }
std::string VisualizerApp::Set_Scan_Equipamento_Serial() const { return poll_->Set_Scan_Equipamento_Serial(); }
int VisualizerApp::counterMsgTx() const { return poll_->counterMsgTx.load(); }
void VisualizerApp::counterMsgTx(int valor) { poll_->counterMsgTx.store(valor); }

// ---- the screen tick ------------------------------------------------------------

void VisualizerApp::Manipula_Tela_Apresentacao() {
    ++counter;

    // Every third tick the start controls and indicators follow the scan
    // flags, in the order TQ9, TQ4, TQ3; before the redraws, which show a
    // relay's readings only beside an indicator that says "On Line".
    if (counter % 3 == 0) {
        // The counter is raised before the test, so this runs on ticks 3, 6, 9 and so on: every
        // 7.5 s at 2500 ms a tick.
        const auto& modelos = Modelos_GUI();
        for (auto m = modelos.rbegin(); m != modelos.rend(); ++m) {
            // Read once, so the start control and the indicator agree even if the flag changes
            // between the two calls.
            const bool em_scan = Em_Scan(*m);
            Tela(*m).Controle_Start(em_scan);
            Tela(*m).Mostra_Online(em_scan);
        }
    }

    // A model with news is redrawn; a model that is not scanned is simulated
    // (which raises its flag, so it is redrawn on the next tick). The TQ4 screen
    // is redrawn on every tick.
    for (const Modelo_GUI& m : Modelos_GUI()) {
        // One flag per model in a table shared with the code that brings in new data; m.refresh is
        // the model's position in it, which need not be its indice.
        std::atomic<bool>& flag = Atualiza_Equipamento[m.refresh];
        bool redesenha = m.redesenha_sempre;
        if (flag.load()) {
            // Cleared before the redraw: news that arrives while the screen is being drawn raises
            // the flag again and is shown on the next tick. Clearing it afterwards would lose that
            // news.
            flag.store(false);
            redesenha = true;
        } else if (!Em_Scan(m)) {
            // Raising the flag here makes simulation and redraw alternate. If nothing else raises
            // it, tick 1 simulates, tick 2 clears the flag and redraws, tick 3 simulates again:
            // one step of the relay logic every 5 s. A model with redesenha_sempre is drawn on
            // each of these ticks but still simulated on every second one.
            flag.store(true);
            m.Simula_Acionamento();
        }
        if (redesenha)
            Tela(m).Atualiza();
    }

    // Relays outside a running scan are skipped in there, so the simulated values above raise no
    // alarms. The same call refreshes the alarm window and the status bars, which is why it runs
    // on every tick.
    alarmes_->Passo(tq::records::Timestamp_Agora());
    Atualiza_Mapa_Variaveis();
}

// These redraw at once and leave the model's refresh flag alone, so a pending flag still brings a
// redraw at the next tick.
void VisualizerApp::Atualiza_tela_TQ3() { tq3_->Atualiza(); }
void VisualizerApp::Atualiza_tela_TQ4() { tq4_->Atualiza(); }
void VisualizerApp::Atualiza_tela_TQ9() { tq9_->Atualiza(); }

// One step of the relay logic on the read table, for a relay not in the scan.
void VisualizerApp::Simula_Acionamento_TQ3() { ::Simula_Acionamento_TQ3(); }
// The leading :: picks the free function of the relay logic. Without it the name would mean this
// member, which would call itself without end.
void VisualizerApp::Simula_Acionamento_TQ4() { ::Simula_Acionamento_TQ4(); }
void VisualizerApp::Simula_Acionamento_TQ9() { ::Simula_Acionamento_TQ9(); }

// ---- TQ4 screen ---------------------------------------------------------------------

void VisualizerApp::show_Tela_Scan_TQ4() { tq4_->Mostra(); }
void VisualizerApp::Atualiza_Linha_Temperatura_TQ4() {
    tq4_->Atualiza_Linha_Temperatura();
    // The TQ4 is the one model with a history window, so its temperature refresh covers that
    // window too; the TQ3 and TQ9 versions update their screen only.
    historico_tq4_->Atualiza();
}
void VisualizerApp::Sinaliza_Led_Alarme_TQ4() { tq4_->Sinaliza_Led_Alarme(); }
void VisualizerApp::Sinaliza_Led_Desligamento_TQ4() { tq4_->Sinaliza_Led_Desligamento(); }
void VisualizerApp::Sinaliza_Led_Cont_Desligamento_TQ4() { tq4_->Sinaliza_Led_Cont_Desligamento(); }
void VisualizerApp::Sinaliza_Led_Ventilacao_TQ4() { tq4_->Sinaliza_Led_Ventilacao(); }
void VisualizerApp::Sinaliza_Led_Falha_TQ4() { tq4_->Sinaliza_Led_Falha(); }
void VisualizerApp::Status_Sensores_TQ4() { tq4_->Status_Sensores(); }
// The TQ4's sliders are in its simulator window, not on the relay screen as for the TQ3 and TQ9.
void VisualizerApp::Desabilita_Slider_TQ4_S1() { simulador_tq4_->Desabilita_Slider(SENSOR1); }
void VisualizerApp::Desabilita_Slider_TQ4_S2() { simulador_tq4_->Desabilita_Slider(SENSOR2); }
void VisualizerApp::Desabilita_Slider_TQ4_S3() { simulador_tq4_->Desabilita_Slider(SENSOR3); }
void VisualizerApp::Desabilita_Slider_TQ4_S4() { simulador_tq4_->Desabilita_Slider(SENSOR4); }
void VisualizerApp::St_NetWork_TQ4(bool Status) { tq4_->St_NetWork(Status); }
void VisualizerApp::St_Equipamento_TQ4(bool Status) { tq4_->St_Equipamento(Status); }
void VisualizerApp::St_Gateway_TQ4(bool Status) { tq4_->St_Gateway(Status); }

// ---- texts --------------------------------------------------------------------------

QString VisualizerApp::True_Or_Faise(int Valor, int Bit) {
    // With a mask of several bits, one set bit is enough for "On". Valor 6 gives "On" for Bit 2
    // and "Off" for Bit 1.
    return (Valor & Bit) != 0 ? QStringLiteral("On") : QStringLiteral("Off");
}

QString VisualizerApp::Convert_Timestemp_Data_Hora(double Timestamps) {
    static const QString sem_data = QStringLiteral("--:-- - --/--/----");
    // Years 1 to 9999 only; anything else (and 0, "never") has no date.
    constexpr double minimo = -62135596800.0;
    // The start of year 10000 in UTC, itself excluded by the >= below, while the lower limit is
    // accepted.
    constexpr double maximo = 253402300800.0;
    // NaN compares false with both limits and would slip through them, so isfinite is needed. The
    // range test also has to precede the cast below, since converting a double that does not fit
    // time_t is undefined.
    if (!std::isfinite(Timestamps) || Timestamps == 0.0 || Timestamps < minimo || Timestamps >= maximo)
        return sem_data;
    // floor rounds towards the past on both sides of 1970: -0.5 becomes -1, where the cast alone
    // would give 0.
    const std::time_t segundos = static_cast<std::time_t>(std::floor(Timestamps));
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first and returns 0 on success; the POSIX one takes
    // the time first and returns null on failure. Both fill the caller's own struct, not a static
    // one shared between threads as localtime does.
    if (localtime_s(&local, &segundos) != 0)
        return sem_data;
#else
    if (!localtime_r(&segundos, &local))
        return sem_data;
#endif
    // The text takes 18 characters, as in "14:05 - 03/02/2024", so 64 leaves ample room. strftime
    // returns 0 when the result does not fit, and the buffer must then not be read.
    char texto[64];
    if (std::strftime(texto, sizeof texto, "%H:%M - %d/%m/%Y", &local) == 0)
        return sem_data;
    // The format has numeric fields and ASCII signs only, so Latin-1 decodes it the same in every
    // locale.
    return QString::fromLatin1(texto);
}

// ---- TQ3 and TQ9 screens ------------------------------------------------------------

void VisualizerApp::show_tela_escolha() { home_->Mostra(); }

void VisualizerApp::show_Tela_Scan_TQ3() { tq3_->Mostra(); }
void VisualizerApp::Atualiza_Linha_Temperatura_TQ3() { tq3_->Atualiza_Linha_Temperatura(); }
void VisualizerApp::Sinaliza_Led_Alarme_TQ3() { tq3_->Sinaliza_Led_Alarme(); }
void VisualizerApp::Sinaliza_Led_Desligamento_TQ3() { tq3_->Sinaliza_Led_Desligamento(); }
void VisualizerApp::Sinaliza_Led_Cont_Desligamento_TQ3() { tq3_->Sinaliza_Led_Cont_Desligamento(); }
void VisualizerApp::Sinaliza_Led_Falha_TQ3() { tq3_->Sinaliza_Led_Falha(); }
void VisualizerApp::Status_Sensores_TQ3() { tq3_->Status_Sensores(); }
// Here the sliders belong to the relay screen itself. Each slot fixes its sensor, so it can be
// connected to a signal that carries no sensor number.
void VisualizerApp::Desabilita_Slider_TQ3_S1() { tq3_->Desabilita_Slider(SENSOR1); }
void VisualizerApp::Desabilita_Slider_TQ3_S2() { tq3_->Desabilita_Slider(SENSOR2); }
void VisualizerApp::Desabilita_Slider_TQ3_S3() { tq3_->Desabilita_Slider(SENSOR3); }

void VisualizerApp::show_Tela_Scan_TQ9() { tq9_->Mostra(); }
void VisualizerApp::Atualiza_Linha_Temperatura_TQ9() { tq9_->Atualiza_Linha_Temperatura(); }
void VisualizerApp::Sinaliza_Led_Alarme_TQ9() { tq9_->Sinaliza_Led_Alarme(); }
void VisualizerApp::Sinaliza_Led_Cont_Desligamento_TQ9() { tq9_->Sinaliza_Led_Cont_Desligamento(); }
void VisualizerApp::Sinaliza_Led_Desligamento_TQ9() { tq9_->Sinaliza_Led_Desligamento(); }
void VisualizerApp::Sinaliza_Led_Falha_TQ9() { tq9_->Sinaliza_Led_Falha(); }
// The TQ9 has two fan groups, each with its own indicator slot; the TQ4 has a single one and the
// TQ3 none.
void VisualizerApp::Sinaliza_Led_Ventilacao_GR1_TQ9() { tq9_->Sinaliza_Led_Ventilacao_GR1(); }
void VisualizerApp::Sinaliza_Led_Ventilacao_GR2_TQ9() { tq9_->Sinaliza_Led_Ventilacao_GR2(); }
void VisualizerApp::Status_Sensores_TQ9() { tq9_->Status_Sensores(); }
// One slot per sensor, 1 to 9, all ending in the same Desabilita_Slider of the TQ9 screen; a
// change in behaviour belongs there, not in these.
void VisualizerApp::Desabilita_Slider_TQ9_S1() { tq9_->Desabilita_Slider(SENSOR1); }
void VisualizerApp::Desabilita_Slider_TQ9_S2() { tq9_->Desabilita_Slider(SENSOR2); }
void VisualizerApp::Desabilita_Slider_TQ9_S3() { tq9_->Desabilita_Slider(SENSOR3); }
void VisualizerApp::Desabilita_Slider_TQ9_S4() { tq9_->Desabilita_Slider(SENSOR4); }
void VisualizerApp::Desabilita_Slider_TQ9_S5() { tq9_->Desabilita_Slider(SENSOR5); }
void VisualizerApp::Desabilita_Slider_TQ9_S6() { tq9_->Desabilita_Slider(SENSOR6); }
void VisualizerApp::Desabilita_Slider_TQ9_S7() { tq9_->Desabilita_Slider(SENSOR7); }
void VisualizerApp::Desabilita_Slider_TQ9_S8() { tq9_->Desabilita_Slider(SENSOR8); }
void VisualizerApp::Desabilita_Slider_TQ9_S9() { tq9_->Desabilita_Slider(SENSOR9); }
