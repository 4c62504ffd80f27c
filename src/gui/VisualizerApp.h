#pragma once
// The one controller of the program: owns every window (each built once from
// its form and afterwards only shown and hidden), the scan flags, the poll
// worker's thread pool and the 2500 ms screen timer.
//
// The body is split by concern:
//   VisualizerApp.cpp            construction, windows, status bars
//   VisualizerApp_Tela.cpp       screen tick, indicators, text helpers
//   VisualizerApp_Scan.cpp       scan control and the worker
//   VisualizerApp_Selecao.cpp    relay selection (status table check boxes)
//   VisualizerApp_Status.cpp     communication statistics windows
//   VisualizerApp_Mensagens.cpp  error windows, About, web site
//   VisualizerApp_Edicao.cpp     set-point editing (mark / commit), forced ventilation
//   screens/Tela_TQ4*.cpp        TQ4 screen: opening, redraw, LED rows, sensor
//                                enables and the simulator dialog

#include <QObject>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAbstractSpinBox;
class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMainWindow;
class QThreadPool;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class Label_divers_TQ;
class PollEngine;
class Supervisorio_Modbus;
class Warning_Exit;

class Ui_Show_TQ3;
class Ui_Show_TQ4;
class Ui_Show_TQ9;
class Ui_Tela_Sobre;
class Ui_Mapa_Device;
class Ui_Mapa_TQ3;
class Ui_Mapa_TQ4;
class Ui_Mapa_TQ9;
class Ui_Simulador_TQ4;
class Ui_Show_Historico;
class Ui_Estatistica;
class Ui_Estatistica_TQ3;
class Ui_Estatistica_TQ4;
class Ui_Estatistica_TQ9;
class Ui_Config_Time;
class Ui_Messagem_error;
class Ui_Mesg_erro_ok;
class Ui_Maim_Mala_TQ;
class Ui_Grafico_TQ3;
class Ui_Grafico_TQ4;
class Ui_Grafico_TQ9;

// Maker's contacts shown by the About dialog and opened by the home-page actions.
inline constexpr char SITE_FABRICANTE[] = "https://www.oltrix.com.br";
inline constexpr char EMAIL_FABRICANTE[] = "contato@oltrix.com.br";

// Program version shown by the About dialog for a model code (0: home screen).
QString Versao_Programa(int Device);

class VisualizerApp : public QObject {
    Q_OBJECT
public:
    // Uses the communication object made by Inicia_Supervisorio_Modbus().
    explicit VisualizerApp(QObject* parent = nullptr);
    explicit VisualizerApp(Supervisorio_Modbus& link, QObject* parent = nullptr);
    ~VisualizerApp() override;

    VisualizerApp(const VisualizerApp&) = delete;
    VisualizerApp& operator=(const VisualizerApp&) = delete;

    // ---- scan flags (shared with the worker; they live in the poll engine) ----
    bool Scan_Equipamento() const;
    void Scan_Equipamento(bool on);
    bool Set_Scan_Equipamento_TQ3() const;
    void Set_Scan_Equipamento_TQ3(bool on);
    bool Set_Scan_Equipamento_TQ4() const;
    void Set_Scan_Equipamento_TQ4(bool on);
    bool Set_Scan_Equipamento_TQ9() const;
    void Set_Scan_Equipamento_TQ9(bool on);
    // Communication mode of the scan in progress.
    std::string Set_Scan_Equipamento_Serial() const;
    // TQ4 transmitted-message count at the TQ4's last good answer.
    int counterMsgTx() const;
    void counterMsgTx(int valor);

    PollEngine& Poll() { return *poll_; }
    Supervisorio_Modbus& Link() { return link_; }

    // ---- controller state -------------------------------------------------
    int counter = 0;        // screen ticks since start
    int cont_Scan_TQ3 = 0;  // sensor-cycling position of each front-panel display
    int cont_Scan_TQ4 = 0;
    int cont_Scan_TQ9 = 0;
    // Model code of a window that asked for the cloud log to be reloaded (0: none);
    // served by the cloud poll cycle.
    std::atomic<int> FlagAtualizaDadosFirebase{0};

    QThreadPool* threadpool = nullptr;
    QTimer* timer = nullptr;

    // ---- windows and their forms ------------------------------------------
    QMainWindow* Tela_App_TQ3 = nullptr;
    Ui_Show_TQ3* App_TQ3 = nullptr;
    QMainWindow* Tela_App_TQ4 = nullptr;
    Ui_Show_TQ4* App_TQ4 = nullptr;
    QMainWindow* Tela_App_TQ9 = nullptr;
    Ui_Show_TQ9* App_TQ9 = nullptr;
    QDialog* Tela_Sobre = nullptr;
    Ui_Tela_Sobre* App_Sobre = nullptr;
    QMainWindow* Tela_App_Config = nullptr;  // filled when the settings open
    QMainWindow* Tela_Device_Mapa = nullptr;
    Ui_Mapa_Device* App_Mapa_TQ = nullptr;
    QMainWindow* Tela_TQ3_Mapa = nullptr;
    Ui_Mapa_TQ3* App_Mapa_TQ3 = nullptr;
    QMainWindow* Tela_TQ4_Mapa = nullptr;
    Ui_Mapa_TQ4* App_Mapa_TQ4 = nullptr;
    QDialog* Tela_TQ4_Simula = nullptr;
    Ui_Simulador_TQ4* App_Simula_TQ4 = nullptr;
    QMainWindow* Tela_TQ4_Historico = nullptr;
    Ui_Show_Historico* App_Historico_TQ4 = nullptr;
    QMainWindow* Tela_TQ9_Mapa = nullptr;
    Ui_Mapa_TQ9* App_Mapa_TQ9 = nullptr;
    QMainWindow* Tela_Status = nullptr;
    Ui_Estatistica* App_Status = nullptr;
    QMainWindow* Tela_TQ3_Status = nullptr;
    Ui_Estatistica_TQ3* App_TQ3_Status = nullptr;
    QMainWindow* Tela_TQ4_Status = nullptr;
    Ui_Estatistica_TQ4* App_TQ4_Status = nullptr;
    QMainWindow* Tela_TQ9_Status = nullptr;
    Ui_Estatistica_TQ9* App_TQ9_Status = nullptr;
    QMainWindow* Config_Time = nullptr;
    Ui_Config_Time* App_Time = nullptr;
    QMainWindow* Tela_Error = nullptr;
    Ui_Messagem_error* App_Error = nullptr;
    QMainWindow* Tela_Msg_Erro_ok = nullptr;
    Ui_Mesg_erro_ok* App_Error_ok = nullptr;
    QMainWindow* tela_escolha = nullptr;
    Ui_Maim_Mala_TQ* App_show = nullptr;
    Warning_Exit* Tela_Draw_TQ3 = nullptr;
    Ui_Grafico_TQ3* App_Draw_TQ3 = nullptr;
    Warning_Exit* Tela_Draw_TQ4 = nullptr;
    Ui_Grafico_TQ4* App_Draw_TQ4 = nullptr;
    Warning_Exit* Tela_Draw_TQ9 = nullptr;
    Ui_Grafico_TQ9* App_Draw_TQ9 = nullptr;

    // ---- status-bar widgets (made by the controller) ----------------------
    QLineEdit* lineEdit_Online_TQ3 = nullptr;
    QLineEdit* lineEdit_TQ3_Status_ATA = nullptr;
    QLineEdit* lineEdit_TQ3_Status_Pre_DTA = nullptr;
    QLineEdit* lineEdit_TQ3_Status_DTA = nullptr;
    QLineEdit* lineEdit_TQ3_Status_Falha = nullptr;
    QComboBox* comboBox_StatSuperTQ3 = nullptr;
    QLineEdit* lineEdit_Status_TQ3 = nullptr;

    QLineEdit* lineEdit_St_NetWork_TQ4 = nullptr;
    QLineEdit* lineEdit_St_Gateway_TQ4 = nullptr;
    QLineEdit* lineEdit_St_Equipamento_TQ4 = nullptr;
    QComboBox* comboBox_StatSuperTQ4 = nullptr;
    QLineEdit* lineEdit_Status_TQ4 = nullptr;

    QLineEdit* lineEdit_Online_TQ9 = nullptr;
    QLineEdit* lineEdit_TQ9_Status_ATA = nullptr;
    QLineEdit* lineEdit_TQ9_Status_Pre_DTA = nullptr;
    QLineEdit* lineEdit_TQ9_Status_DTA = nullptr;
    QLineEdit* lineEdit_TQ9_Status_Falha = nullptr;
    QLineEdit* lineEdit_TQ9_Status_TAR1 = nullptr;
    QLineEdit* lineEdit_TQ9_Status_TAR2 = nullptr;
    QComboBox* comboBox_StatSuperTQ9 = nullptr;
    QLineEdit* lineEdit_Status_TQ9 = nullptr;

    // Home screen's status-bar widgets: made here, placed by the home screen.
    QLineEdit* lineEdit_Online_Super = nullptr;
    QLineEdit* lineEdit_StatSuperTQ3 = nullptr;
    QLineEdit* lineEdit_StatSuperTQ4 = nullptr;
    QLineEdit* lineEdit_StatSuperTQ9 = nullptr;
    QComboBox* comboBox_StatSuper = nullptr;

    // Fixed labels, one set per status bar.
    std::unique_ptr<Label_divers_TQ> Labels_TQ3;
    std::unique_ptr<Label_divers_TQ> Labels_TQ4;
    std::unique_ptr<Label_divers_TQ> Labels_TQ9;
    std::unique_ptr<Label_divers_TQ> Labels_Super;

    // ---- screen refresh ---------------------------------------------------
    static QString True_Or_Faise(int Valor, int Bit);
    static QString Convert_Timestemp_Data_Hora(double Timestamps);

    // ---- scan control -----------------------------------------------------
    // True while a poll worker runs (including its wind-down after a pause).
    bool Worker_Ativo() const { return workerRunning_; }
    // Number of poll workers started so far.
    int Workers_Iniciados() const { return workersStarted_; }

    // Statistics cell texts.
    static QString Formata_Contador(long long valor);  // right-aligned in 10 characters
    static double Percentual(long long parte, long long total);

signals:
    // The communication error window's "Yes": open the communication settings
    // for the model code (0: without a model).
    void configuracaoSolicitada(int Device);
    // A poll worker started / finished (emitted on the GUI thread).
    void workerIniciado();
    void workerTerminado();

public slots:
    void Manipula_Tela_Apresentacao();
    void Atualiza_tela_TQ3();
    void Atualiza_tela_TQ4();
    void Atualiza_tela_TQ9();
    void Simula_Acionamento_TQ3();
    void Simula_Acionamento_TQ4();
    void Simula_Acionamento_TQ9();
    void Atualiza_Mapa_Variaveis();

    // ---- TQ4 screen (screens/Tela_TQ4*.cpp) ----
    void show_Tela_Scan_TQ4();
    void Atualiza_Linha_Temperatura_TQ4();
    void Sinaliza_Led_Alarme_TQ4();
    void Sinaliza_Led_Desligamento_TQ4();
    void Sinaliza_Led_Cont_Desligamento_TQ4();
    void Sinaliza_Led_Ventilacao_TQ4();
    void Sinaliza_Led_Falha_TQ4();
    void Status_Sensores_TQ4();
    void Desabilita_Slider_TQ4_S1();
    void Desabilita_Slider_TQ4_S2();
    void Desabilita_Slider_TQ4_S3();
    void Desabilita_Slider_TQ4_S4();

    // ---- simulator ----
    void Show_Tela_Simulacao(int Device);
    void Simula_Temperatura(int Device, int Sensor, int Value_Config);

    // ---- set-point editing (VisualizerApp_Edicao.cpp) ----
    // Selec_Config_*: a field's value changed, the register is being edited.
    // Grava_Alteracao_*: the edit finished; queued only while the mark is set.
    void Selec_Config_Alarme(int Device, int Sensor);
    void Grava_Alteracao_Alarme(int Device, int Sensor);
    void Selec_Config_Histerese_ATA(int Device);
    void Grava_Alteracao_Histerese_ATA(int Device);
    void Selec_Config_Desligamento(int Device, int Sensor);
    void Grava_Alteracao_Desligamento(int Device, int Sensor);
    void Selec_Config_Tempo_DTA(int Device);
    void Grava_Alteracao_Tempo_DTA(int Device);
    void Selec_Config_Ventilacao(int Device, int Sensor, int Grupo = 1);
    void Grava_Alteracao_Ventilacao(int Device, int Sensor, int Grupo = 1);
    void Selec_Config_Histerese_TAR(int Device);
    void Grava_Alteracao_Histerese_TAR(int Device);
    void Set_Ventilacao_Forcada(int Device, int Grupo = 0);

    void St_NetWork_TQ4(bool Status);
    void St_Equipamento_TQ4(bool Status);
    void St_Gateway_TQ4(bool Status);

    void Start_Stop_Device(int Device);
    void Set_Scan_Play();
    void Set_Scan_Pause();
    void Set_Scan_Stop();
    void Set_Scan();
    // Worker body: runs the poll engine's scan on the worker thread.
    void execute_this_fn(const std::function<void(int)>& progress_callback = {});
    void Supervisorio_Pause();

    void Habilita_Desabilita_Eqipamento(QTreeWidgetItem* item, int column);

    void Show_Tela_Status();
    void Atualiza_Tele_Status();
    void Show_Tela_TQ3_Status();
    void Show_Tela_TQ4_Status();
    void Show_Tela_TQ9_Status();
    void Reset_Statisca_TQ3(int Opcao);
    void Reset_Statisca_TQ4(int Opcao);
    void Reset_Statisca_TQ9(int Opcao);
    void Reset_Statisca_ALL();
    // Refresh of one model's statistics: its row of the general table, its status
    // window, its home-screen field and its status-bar field.
    void Atualiza_Estatistica(int Device);

    void Show_Msg_Erro_ok();
    void Show_Tela_Error_Comunicacao(int Device = 0);
    void Exit_Tela_Error();
    void Sobre_Equipamento(int Device = 0);
    void Abre_Web_site();

private:
    void Constroi_Telas_Reles();
    void Constroi_Barra_TQ3();
    void Constroi_Barra_TQ4();
    void Constroi_Barra_TQ9();
    void Constroi_Janelas_Auxiliares();
    void Constroi_Graficos();
    void Conecta_Poll_Engine();
    void Prepara_Tela_TQ4();
    void Conecta_Tela_TQ4();
    void Mostra_Sensor_TQ4(int Sensor);
    void Setpoints_TQ4();
    void Desabilita_Slider_TQ4(int Sensor);
    void Led(QLabel* led, bool aceso) const;
    // Set-point field of a relay screen by object name; nullptr when that
    // screen has no such field.
    QAbstractSpinBox* Campo_Setpoint(int Device, const QString& nome) const;

    QTreeWidget* Tabela_Geral() const;
    void Marca_Linha_Tabela(int linha, bool marcada);
    bool Linha_Marcada(int linha) const;
    void Atualiza_Acoes_Home(bool play, bool pause, bool stop);

    // Worker scheduling (see VisualizerApp_Scan.cpp).
    void Inicia_Worker(std::uint64_t geracao);
    void Worker_Terminou(std::uint64_t geracao);
    void Supervisorio_Pause(std::uint64_t geracao);
    void Parada_Pedida_Pelo_Loop();

    Supervisorio_Modbus& link_;
    std::unique_ptr<PollEngine> poll_;

    std::uint64_t scanGeneration_ = 0;    // taken by every Set_Scan
    std::uint64_t workerGeneration_ = 0;  // generation the running worker was started for
    bool workerRunning_ = false;
    bool scanPending_ = false;  // a scan waits for the running worker to finish
    int workersStarted_ = 0;

    bool statusBound_ = false;
    bool statusTQ3Bound_ = false;
    bool statusTQ4Bound_ = false;
    bool statusTQ9Bound_ = false;
    bool errorBound_ = false;
    bool errorOkBound_ = false;
    bool sobreBound_ = false;
    bool tq4Bound_ = false;
    QPixmap Led_ON_;
    QPixmap Led_OF_;
    int errorDevice_ = 0;
};
