#pragma once
// The program's controller and public face. It holds what the windows share:
// the scan flags (in the poll engine), the poll worker's thread pool and the
// 2500 ms screen timer. Each window is a class of its own (screens/, dialogs/,
// graphs/) that owns its form, its connections and its redraw, and is built
// the first time it is needed; the controller's window and form accessors
// (Tela_App_TQ4(), App_TQ4(), ...) build it on demand. The three relay models
// are the rows of Modelos_GUI(); scan control, relay selection, the tick and
// the statistics walk them.
//
//   VisualizerApp.cpp            construction, windows, the screen tick
//   VisualizerApp_Scan.cpp       scan control and the worker
//   VisualizerApp_Status.cpp     relay selection, communication statistics
//   VisualizerApp_Edicao.cpp     set-point editing (mark / commit), forced ventilation,
//                                simulator, messages, About
//   VisualizerApp_Mapas.cpp      variable maps, the TQ4 history window and its resets

#include "Modelos_GUI.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractSpinBox;
class QDialog;
class QTableWidget;
class QTableWidgetItem;
class QMainWindow;
class QThreadPool;
class QTimer;
class QTreeWidgetItem;

class PollEngine;
class Supervisorio_Modbus;
class Warning_Exit;
class Supervisao_Alarmes;

class Tela_Rele;
class Tela_TQ3;
class Tela_TQ4;
class Tela_TQ9;
class Tela_Escolha;
class Simulador_TQ4;
class Historico_TQ4;
class Monitor_Modbus;
class Estatistica_Geral;
class Estatistica_Modelo;
class Janela_Erro_Comunicacao;
class Janela_Erro_Ok;
class Sobre;
class Janela_Configuracao;
class Janela_Config_Time;
class Janela_Mapa;
class Mapa_Device;
class Mapa_TQ3;
class Mapa_TQ4;
class Mapa_TQ9;
class Graficos;
class Janela_Grafico;
class Janela_Grafico_TQ3;
class Janela_Grafico_TQ4;
class Janela_Grafico_TQ9;
class Draw_Run_Plot;
class Draw_Run_TQ3_Plot;
class Draw_Run_TQ4_Plot;
class Draw_Run_TQ9_Plot;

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
class Ui_Config_Time;
class Ui_Configuration;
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
    // Stops the screen timer and the scan and waits for the worker: the first
    // step of the wind-down, also taken when the program ends without leaving
    // its event loop.
    void Encerra_Varredura();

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
    bool Em_Scan(const Modelo_GUI& m) const;
    void Em_Scan(const Modelo_GUI& m, bool on);
    // Communication mode of the scan in progress.
    std::string Set_Scan_Equipamento_Serial() const;
    // TQ4 transmitted-message count at the TQ4's last good answer.
    int counterMsgTx() const;
    void counterMsgTx(int valor);
    // The relay is on line: it answered since it entered the scan, and no more
    // than the retry count of requests went to it since its last good answer.
    bool Rele_Responde(int Device) const;
    // The same as the poll engine keeps it: no state while the relay has not
    // answered since it entered the scan and the retry count has not run out.
    std::optional<bool> Estado_Linha(int Device) const;
    // The relay is in a scan that is running (its SCAN LED).
    bool Varrendo(int Device) const;
    // The table's readings of a relay may be shown as readings (variable map,
    // live curve): always out of the scan (the table then holds only the
    // simulator's values), in the scan only while the relay is on line. The
    // table may hold values of a relay that is off line: in the cloud mode a
    // poll with nothing new keeps the last values the gateway vouches for.
    bool Leituras_Visiveis(int Device) const;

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

    std::unique_ptr<QThreadPool> threadpool;
    std::unique_ptr<QTimer> timer;

    // ---- the windows' classes ------------------------------------------------
    Tela_Rele& Tela(const Modelo_GUI& m);
    Tela_TQ3& TQ3() { return *tq3_; }
    Tela_TQ4& TQ4() { return *tq4_; }
    Tela_TQ9& TQ9() { return *tq9_; }
    Tela_Escolha& Home() { return *home_; }
    Simulador_TQ4& Simulador() { return *simulador_tq4_; }
    Historico_TQ4& Historico() { return *historico_tq4_; }
    Monitor_Modbus& Monitor() { return *monitor_; }
    Estatistica_Geral& Status_Geral() { return *status_; }
    Estatistica_Modelo& Status_Modelo(const Modelo_GUI& m) { return *status_modelo_[m.indice]; }
    // Alarm file, notices, the alarm list and its window.
    Supervisao_Alarmes& Alarmes() { return *alarmes_; }
    // The general map window (0) or a model's map window (EQ_TQ3, EQ_TQ4,
    // EQ_TQ9); nullptr for any other code.
    Janela_Mapa* Mapa(int Device);

    // Map flags: the check state of the model's last changed "Enable" box, on
    // its own map window or on the general one. Values are shown while on.
    bool Set_Mapa_TQ3() const { return set_mapa_[0]; }
    bool Set_Mapa_TQ4() const { return set_mapa_[1]; }
    bool Set_Mapa_TQ9() const { return set_mapa_[2]; }
    bool Set_Mapa(const Modelo_GUI& m) const { return set_mapa_[m.indice]; }

    // ---- windows and their forms, built on first use ------------------------
    QMainWindow* Tela_App_TQ3();
    Ui_Show_TQ3* App_TQ3();
    QMainWindow* Tela_App_TQ4();
    Ui_Show_TQ4* App_TQ4();
    QMainWindow* Tela_App_TQ9();
    Ui_Show_TQ9* App_TQ9();
    QDialog* Tela_Sobre();
    Ui_Tela_Sobre* App_Sobre();
    QMainWindow* Tela_App_Config();
    // Form of the settings window's latest opening; nullptr before the first.
    Ui_Configuration* App_Config();
    QMainWindow* Tela_Device_Mapa();
    Ui_Mapa_Device* App_Mapa_TQ();
    QMainWindow* Tela_TQ3_Mapa();
    Ui_Mapa_TQ3* App_Mapa_TQ3();
    QMainWindow* Tela_TQ4_Mapa();
    Ui_Mapa_TQ4* App_Mapa_TQ4();
    QDialog* Tela_TQ4_Simula();
    Ui_Simulador_TQ4* App_Simula_TQ4();
    QMainWindow* Tela_TQ4_Historico();
    Ui_Show_Historico* App_Historico_TQ4();
    QMainWindow* Tela_TQ9_Mapa();
    Ui_Mapa_TQ9* App_Mapa_TQ9();
    QMainWindow* Tela_Status();
    Ui_Estatistica* App_Status();
    QMainWindow* Tela_TQ3_Status();
    QMainWindow* Tela_TQ4_Status();
    QMainWindow* Tela_TQ9_Status();
    QMainWindow* Config_Time();
    Ui_Config_Time* App_Time();
    QMainWindow* Tela_Error();
    Ui_Messagem_error* App_Error();
    QMainWindow* Tela_Msg_Erro_ok();
    Ui_Mesg_erro_ok* App_Error_ok();
    QMainWindow* tela_escolha();
    Ui_Maim_Mala_TQ* App_show();
    Warning_Exit* Tela_Draw_TQ3();
    Ui_Grafico_TQ3* App_Draw_TQ3();
    Warning_Exit* Tela_Draw_TQ4();
    Ui_Grafico_TQ4* App_Draw_TQ4();
    Warning_Exit* Tela_Draw_TQ9();
    Ui_Grafico_TQ9* App_Draw_TQ9();
    // Graph windows and their graph objects (graphs/VisualizerApp_Grafico.cpp);
    // the graph object is built with its window, the window at its first use.
    // nullptr for a code that is no model, or without the graph code.
    Janela_Grafico* Grafico(int Device);
    Draw_Run_Plot* Draw_Run(int Device);
    Draw_Run_TQ3_Plot* Draw_Run_TQ3();
    Draw_Run_TQ4_Plot* Draw_Run_TQ4();
    Draw_Run_TQ9_Plot* Draw_Run_TQ9();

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

    // Relay selection: the check box of a row of the general status table.
    void Marca_Linha_Tabela(int linha, bool marcada);
    bool Linha_Marcada(int linha) const;

    // A model's statistics reset: Opcao 0 from the general window, 1 from the
    // model's own window.
    void Reset_Statisca(const Modelo_GUI& m, int Opcao);

    // ---- graph windows (graphs/VisualizerApp_Grafico.cpp); Device is EQ_TQ3, EQ_TQ4 or EQ_TQ9 ----
    // The graph side, had at the first call (Graficos.h); nullptr when the
    // graph code cannot be had, with the reason in `erro`.
    Graficos* Graficos_Carregados(QString* erro = nullptr);
    // The menu item "Gráfico": the window, or a message box naming the
    // graph module when it cannot be loaded.
    void Abre_Grafico_TQ(int Device);
    void Abre_Grafico_Carregado(int Device);
    // Sensor 1..9; Opcao 0: button of the live tab, 1: of the log tab.
    void Habilita_Sensor(int Device, int Sensor, int Opcao);
    // Opcao 0: the live plot, 1: the log plot.
    void Clear_Graphic(int Device, int Opcao);
    void Atualizar_Log_TQ(int Device);
    void Select_file(int Device);
    void Close_Draw_TQ(int Device);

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

    // ---- TQ4 screen ----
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

    // ---- home screen ----
    void show_tela_escolha();

    // ---- TQ3 screen ----
    void show_Tela_Scan_TQ3();
    void Atualiza_Linha_Temperatura_TQ3();
    void Sinaliza_Led_Alarme_TQ3();
    void Sinaliza_Led_Desligamento_TQ3();
    void Sinaliza_Led_Cont_Desligamento_TQ3();
    void Sinaliza_Led_Falha_TQ3();
    void Status_Sensores_TQ3();
    void Desabilita_Slider_TQ3_S1();
    void Desabilita_Slider_TQ3_S2();
    void Desabilita_Slider_TQ3_S3();

    // ---- TQ9 screen ----
    void show_Tela_Scan_TQ9();
    void Atualiza_Linha_Temperatura_TQ9();
    void Sinaliza_Led_Alarme_TQ9();
    void Sinaliza_Led_Cont_Desligamento_TQ9();
    void Sinaliza_Led_Desligamento_TQ9();
    void Sinaliza_Led_Falha_TQ9();
    void Sinaliza_Led_Ventilacao_GR1_TQ9();
    void Sinaliza_Led_Ventilacao_GR2_TQ9();
    void Status_Sensores_TQ9();
    void Desabilita_Slider_TQ9_S1();
    void Desabilita_Slider_TQ9_S2();
    void Desabilita_Slider_TQ9_S3();
    void Desabilita_Slider_TQ9_S4();
    void Desabilita_Slider_TQ9_S5();
    void Desabilita_Slider_TQ9_S6();
    void Desabilita_Slider_TQ9_S7();
    void Desabilita_Slider_TQ9_S8();
    void Desabilita_Slider_TQ9_S9();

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

    // ---- communication settings, poll timing ----
    // Device: EQ_TQ3, EQ_TQ4, EQ_TQ9, or 0 when opened without a relay.
    void Show_Tela_Configuracao(int Device = 0);
    void init_serial_com_port_combo_box();
    void Configura_Comunicacao(int Opcao);
    bool Save_Setup_Comunicacao(int Device);
    void Show_Config_Time();
    void Configura_TimeOut_PollTime(QTableWidget* table, QTableWidgetItem* item);

    void Show_Msg_Erro_ok();
    // The window "Alarmes" on one model's relay, or (0) on all of them.
    void Show_Alarmes(int Device = 0);
    // `detalhe`: the port or address and the reason of a link that failed,
    // shown under the question.
    void Show_Tela_Error_Comunicacao(int Device = 0, const QString& detalhe = QString());
    void Exit_Tela_Error();
    void Sobre_Equipamento(int Device = 0);
    // The frame monitor (menu "Comunicação" of every relay screen and the home screen).
    void Show_Monitor();
    void Abre_Web_site();

    // ---- variable maps, TQ4 history (VisualizerApp_Mapas.cpp) ----
    void Show_Mapa_Device();
    void Show_Mapa_TQ3();
    void Show_Mapa_TQ4();
    void Show_Mapa_TQ9();
    // EQ_TQ3, EQ_TQ4, EQ_TQ9: the general window's box of that model sets its
    // map flag; 10, 11, 12: the TQ3, TQ4, TQ9 map window's box.
    void Habilita_Desabilita_Mapa_Variaveis(int Device);
    // EQ_TQ4 only; other codes do nothing.
    void Show_Tela_Histortico(int Device);
    // EQ_TQ4: Opcao 0 the minima, 1 the maxima to the current temperatures, 2 the
    // fan running time to zero.
    void Reset_Grandeza(int Device, int Opcao);

private:
    void Conecta_Poll_Engine();
    // The model enters the scan: its answers are counted from here, and it is
    // not on line before its first one.
    void Inicio_Respostas(const Modelo_GUI& m);
    // Set-point field of a relay screen by object name; nullptr when that
    // screen has no such field or was never opened.
    QAbstractSpinBox* Campo_Setpoint(int Device, const QString& nome) const;

    // Worker scheduling (see VisualizerApp_Scan.cpp).
    void Inicia_Worker();
    void Worker_Terminou();
    void Parada_Pedida_Pelo_Loop();

    Supervisorio_Modbus& link_;
    std::unique_ptr<PollEngine> poll_;

    bool workerRunning_ = false;
    bool scanPending_ = false;  // a scan waits for the running worker to finish
    int workersStarted_ = 0;

    std::unique_ptr<Tela_TQ3> tq3_;
    std::unique_ptr<Tela_TQ4> tq4_;
    std::unique_ptr<Tela_TQ9> tq9_;
    std::unique_ptr<Tela_Escolha> home_;
    std::unique_ptr<Sobre> sobre_;
    std::unique_ptr<Monitor_Modbus> monitor_;
    std::unique_ptr<Janela_Configuracao> configuracao_;
    std::unique_ptr<Mapa_Device> mapa_device_;
    std::unique_ptr<Mapa_TQ3> mapa_tq3_;
    std::unique_ptr<Mapa_TQ4> mapa_tq4_;
    std::unique_ptr<Mapa_TQ9> mapa_tq9_;
    std::array<bool, 3> set_mapa_{false, false, false};  // TQ3, TQ4, TQ9
    std::unique_ptr<Simulador_TQ4> simulador_tq4_;
    std::unique_ptr<Historico_TQ4> historico_tq4_;
    std::unique_ptr<Estatistica_Geral> status_;
    std::array<std::unique_ptr<Estatistica_Modelo>, 3> status_modelo_;
    std::unique_ptr<Janela_Config_Time> config_time_;
    std::unique_ptr<Janela_Erro_Comunicacao> erro_comunicacao_;
    std::unique_ptr<Janela_Erro_Ok> erro_ok_;
    // The graph side (Graficos.h), had at the first use of a graph.
    std::unique_ptr<Graficos> graficos_;
    // Last: it looks at the screens until it goes.
    std::unique_ptr<Supervisao_Alarmes> alarmes_;
};
