// Scan control with real poll workers: the worker's signals, Play, Pause and
// Stop from the home screen and the relay screens, and a Play that arrives
// while the previous worker is still ending.
//
// A running scan polls a libmodbus TCP server on a free loopback port; a scan
// that must end at once uses a serial port that does not exist, or the mode
// "None", which polls nothing.

#include "GuiTestSupport.h"

#include "Imagem.h"
#include "ModbusPeers.h"
#include "VisualizerApp.h"
#include "poll/PollEngine.h"
#include "poll/Port_Com_RS485.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>

using guitest::Widget;

class TestScanControl : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;
    std::unique_ptr<ModbusTcpPeer> servidor;

    QTreeWidgetItem* linha(int n) { return Widget<QTreeWidget>(app->Tela_Status(), "Tabela_RX_TX")->topLevelItem(n); }
    QAction* acao_home(const char* nome) { return Widget<QAction>(app->tela_escolha(), nome); }

    // The link polls the TCP server.
    void Modo_TCP() {
        servidor = std::make_unique<ModbusTcpPeer>();
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_SerialEnable(COM_TCP);
        link.Set_TCP_IP("127.0.0.1");
        link.Set_PORT_TCP_IP(servidor->port());
        link.Set_Pulling_TCP(1);
    }

    void Espera_Fim_Do_Worker() { QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000); }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Escala_Pausas(0.01);
    }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        guitest::Estado_Inicial();
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_SerialEnable("None");
        link.viewError(0);
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        if (app) {
            app->Set_Scan_Stop();
            if (app->Worker_Ativo())
                Espera_Fim_Do_Worker();
        }
        app.reset();
        servidor.reset();
    }

    // ---------------------------------------------------------------- worker

    void worker_reports_result_then_finished() {
        QThreadPool pool;
        auto* worker = new Worker([](const std::function<void(int)>& progress) {
            progress(50);
            return QVariant(42);
        });
        QStringList ordem;
        QVariant resultado;
        int progresso = -1;
        connect(
            worker->signals_, &WorkerSignals::progress, this, [&](int p) { progresso = p; }, Qt::QueuedConnection);
        connect(
            worker->signals_, &WorkerSignals::result, this,
            [&](const QVariant& v) {
                ordem << "result";
                resultado = v;
            },
            Qt::QueuedConnection);
        connect(
            worker->signals_, &WorkerSignals::error, this, [&] { ordem << "error"; }, Qt::QueuedConnection);
        connect(
            worker->signals_, &WorkerSignals::finished, this, [&] { ordem << "finished"; }, Qt::QueuedConnection);
        pool.start(worker);
        QTRY_VERIFY_WITH_TIMEOUT(ordem.contains("finished"), 30000);
        QCOMPARE(ordem, (QStringList{"result", "finished"}));
        QCOMPARE(resultado.toInt(), 42);
        QCOMPARE(progresso, 50);
    }

    void worker_reports_a_failure_with_its_trace_then_finished() {
        QThreadPool pool;
        auto* worker =
            new Worker([](const std::function<void(int)>&) -> QVariant { throw std::runtime_error("porta fechada"); });
        QStringList ordem;
        QStringList erro;
        connect(
            worker->signals_, &WorkerSignals::result, this, [&] { ordem << "result"; }, Qt::QueuedConnection);
        connect(
            worker->signals_, &WorkerSignals::error, this,
            [&](const QString& tipo, const QString& valor, const QString& trace) {
                ordem << "error";
                erro = QStringList{tipo, valor, trace};
            },
            Qt::QueuedConnection);
        connect(
            worker->signals_, &WorkerSignals::finished, this, [&] { ordem << "finished"; }, Qt::QueuedConnection);
        guitest::CapturaConsole console;
        pool.start(worker);
        QTRY_VERIFY_WITH_TIMEOUT(ordem.contains("finished"), 30000);
        QCOMPARE(ordem, (QStringList{"error", "finished"}));
        QCOMPARE(erro.at(0), QString("std::runtime_error"));
        QCOMPARE(erro.at(1), QString("porta fechada"));
        QVERIFY(erro.at(2).contains("porta fechada"));
        QVERIFY(QString::fromStdString(console.texto()).contains("porta fechada"));
    }

    // ---------------------------------------------------------------- play / pause / stop

    void play_with_no_row_checked_starts_no_worker_and_stops() {
        app->Set_Scan_Play();
        QCOMPARE(app->Workers_Iniciados(), 0);
        QVERIFY(!app->Worker_Ativo());
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(acao_home("action_Play")->isEnabled());
        QVERIFY(!acao_home("action_Pause")->isEnabled());
        QVERIFY(!acao_home("action_Stop")->isEnabled());
    }

    void play_with_a_mode_that_polls_nothing_returns_to_idle() {
        linha(LINHA_TQ9)->setCheckState(0, Qt::Checked);
        guitest::CapturaConsole console;
        app->Set_Scan_Play();
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(app->Set_Scan_Equipamento_TQ9());
        QVERIFY(!acao_home("action_Play")->isEnabled());
        QVERIFY(acao_home("action_Pause")->isEnabled());
        Espera_Fim_Do_Worker();
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Set_Scan_Equipamento_TQ9());
        QCOMPARE(console.conta("Pause!"), 1);
        // The selection stays for the next Play.
        QCOMPARE(linha(LINHA_TQ9)->checkState(0), Qt::Checked);
    }

    // The home screen's Play polls every relay at the unit address of the
    // settings, also those whose own screen was never started (their table
    // blocks still carry the models' defaults 3, 5 and 7).
    void home_play_polls_the_addresses_of_the_settings() {
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_Address_TQ3(11);
        link.Set_Address_TQ4(1);
        link.Set_Address_TQ9(12);
        QCOMPARE(Read_Registro_RS485[Read_TQ4_TEMP_S1].Address.load(), 5);
        app->show_tela_escolha();
        acao_home("action_Play")->trigger();
        struct Caso {
            int primeiro, ultimo, endereco;
        };
        for (const Caso& c : {Caso{Read_TQ3, Read_TQ3_FIRMWARE, 11}, Caso{Read_TQ4, Read_TQ4_FIRMWARE, 1},
                              Caso{Read_TQ9, Read_TQ9_ST_FALHA, 12}})
            for (int slot = c.primeiro; slot <= c.ultimo; ++slot)
                QCOMPARE(Read_Registro_RS485[slot].Address.load(), c.endereco);
        Espera_Fim_Do_Worker();
        link.Set_Address_TQ3(3);
        link.Set_Address_TQ4(5);
        link.Set_Address_TQ9(7);
    }

    void serial_port_that_cannot_open_ends_the_scan_with_indicators_off() {
        supervisorio_Modbus().Set_SerialEnable(COM_RS485);
        const std::string porta = QDir::current().filePath("sem_porta_serial").toStdString();
        supervisorio_Modbus().Set_SerialPort(porta);
        guitest::CapturaConsole console;
        app->Start_Stop_Device(EQ_TQ4);
        QVERIFY(app->Set_Scan_Equipamento_TQ4());
        QCOMPARE(linha(LINHA_TQ4)->checkState(0), Qt::Checked);
        QCOMPARE(app->Workers_Iniciados(), 1);
        Espera_Fim_Do_Worker();
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        QVERIFY(!Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4")->isChecked());
        QCOMPARE(Widget<QLineEdit>(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4")->text(), QString("Off Line"));
        QCOMPARE(Widget<QLineEdit>(app->tela_escolha(), "lineEdit_Online_Super")->text(), QString("Off Line"));
        // Why it failed is on the console, and the communication error window
        // offers the settings.
        const QString saida = QString::fromStdString(console.texto());
        QVERIFY2(saida.contains(QString::fromStdString("Porta serial " + porta + " nao aberta: ")) &&
                     saida.contains("No such file or directory"),
                 qPrintable(saida));
        QTRY_VERIFY(app->Tela_Error()->isVisible());
        // The window keeps its question and names the port and the reason.
        QCOMPARE(Widget<QLabel>(app->Tela_Error(), "label_Texto")->text(),
                 QString("Error opening port:\nWould you like to reconfigure?"));
        auto* detalhe = Widget<QLabel>(app->Tela_Error(), "label_Detalhe");
        QVERIFY(detalhe->isVisible());
        QVERIFY2(detalhe->text().contains(QString::fromStdString(porta)) &&
                     detalhe->text().contains("No such file or directory"),
                 qPrintable(detalhe->text()));
        QVERIFY(detalhe->geometry().bottom() <
                Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_Yes")->geometry().top());
        app->Exit_Tela_Error();
    }

    void unreachable_tcp_server_reports_through_the_error_message_window() {
        int porta = 0;
        {
            ModbusTcpPeer fechado;  // a free port with nobody listening once it is gone
            porta = fechado.port();
        }
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_SerialEnable(COM_TCP);
        link.Set_TCP_IP("127.0.0.1");
        link.Set_PORT_TCP_IP(porta);
        linha(LINHA_TQ4)->setCheckState(0, Qt::Checked);
        app->Set_Scan_Play();
        Espera_Fim_Do_Worker();
        QVERIFY(!app->Scan_Equipamento());
        QCOMPARE(Widget<QLineEdit>(app->tela_escolha(), "lineEdit_Online_Super")->text(), QString("Off Line"));
        QCOMPARE(link.viewError(), 1);
        // The communication error window says where and why.
        QTRY_VERIFY(app->Tela_Error()->isVisible());
        const QString detalhe = Widget<QLabel>(app->Tela_Error(), "label_Detalhe")->text();
        QVERIFY2(detalhe.startsWith(QString::fromUtf8("Endereço: 127.0.0.1:%1\n").arg(porta)) &&
                     detalhe.contains("refused", Qt::CaseInsensitive),
                 qPrintable(detalhe));
        app->Exit_Tela_Error();

        app->Show_Msg_Erro_ok();
        QVERIFY(app->Tela_Msg_Erro_ok()->isVisible());
        QCOMPARE(Widget<QLabel>(app->Tela_Msg_Erro_ok(), "label_Msg")->text(),
                 QString::fromUtf8(" Erro de Comunicação \n Address: 127.0.0.1 \n Porta: %1 ").arg(porta));
        QCOMPARE(link.viewError(), 0);
    }

    // A TQ9 behind a gateway that never answers: every read fails, nothing is
    // shown as a temperature and the relay goes off line with its failure LED;
    // once the gateway answers, the readings and "On Line" come back, and a
    // failed read takes its reading away again.
    void relay_that_does_not_answer_shows_no_readings_and_goes_off_line() {
        Modo_TCP();
        servidor->setAnswering(false);
        app->show_Tela_Scan_TQ9();
        QMainWindow* tq9 = app->Tela_App_TQ9();
        const QImage led_on = Pixmap_Imagem(Imagem_Led_ON).toImage();
        const auto aceso = [&](const char* nome) {
            return Widget<QLabel>(tq9, nome)->pixmap(Qt::ReturnByValue).toImage() == led_on;
        };
        const auto tres_ticks = [&] {
            for (int i = 0; i < 3; ++i) {
                Atualiza_Equipamento[3] = true;
                app->Manipula_Tela_Apresentacao();
            }
        };

        Widget<QPushButton>(tq9, "pushButtonStart_TQ9")->click();
        const long long r = supervisorio_Modbus().Get_Retries_Comunicacao();
        QTRY_VERIFY_WITH_TIMEOUT(Msg_TQ9_Error.load() > r, 30000);
        QCOMPARE(Msg_TQ9_RX.load(), 0LL);
        tres_ticks();
        QCOMPARE(Widget<QLineEdit>(tq9, "lineEdit_Online_TQ9")->text(), QString("Off Line"));
        QVERIFY(aceso("Imagem_Led_TQ9_Fail"));
        QVERIFY(aceso("Imagem_Led_TQ9_Scan"));
        for (int s = 1; s <= 9; ++s)
            QCOMPARE(Widget<QLineEdit>(tq9, qPrintable(QString("lineEdit_TQ9_Temp_S%1").arg(s)))->text(),
                     QString("Sem leitura"));
        QVERIFY(Widget<QLineEdit>(tq9, "lineEdit_TQ9_Status_Falha")->text().isEmpty());

        servidor->setHoldingRegister(Read_TQ9_ST_SEN, 511);
        servidor->setHoldingRegister(Read_TQ9_TEMP_S1, 1255);
        servidor->setAnswering(true);
        QTRY_VERIFY_WITH_TIMEOUT(Leitura_Valida(Read_TQ9_TEMP_S1), 30000);
        tres_ticks();
        QCOMPARE(Widget<QLineEdit>(tq9, "lineEdit_Online_TQ9")->text(), QString("On Line"));
        QVERIFY(!aceso("Imagem_Led_TQ9_Fail"));
        QCOMPARE(Widget<QLineEdit>(tq9, "lineEdit_TQ9_Temp_S1")->text(), QString::fromUtf8("25.5 ºC"));

        // It goes quiet again: the last temperature is no reading any more.
        servidor->setAnswering(false);
        QTRY_VERIFY_WITH_TIMEOUT(!Leitura_Valida(Read_TQ9_TEMP_S1), 30000);
        tres_ticks();
        QCOMPARE(Widget<QLineEdit>(tq9, "lineEdit_TQ9_Temp_S1")->text(), QString("Sem leitura"));

        Widget<QPushButton>(tq9, "pushButtonStart_TQ9")->click();
        Espera_Fim_Do_Worker();
        QVERIFY(!aceso("Imagem_Led_TQ9_Scan"));
        QVERIFY(!Leitura_Valida(Read_TQ9_TEMP_S1));
    }

    void second_relay_during_a_scan_starts_no_worker_and_last_stop_pauses_then_stops() {
        Modo_TCP();
        app->Start_Stop_Device(EQ_TQ4);
        QVERIFY(app->Scan_Equipamento());
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(servidor->waitForRequests(1, 30.0));
        // The worker's start reaches the home indicator through the GUI thread.
        QTRY_COMPARE_WITH_TIMEOUT(Widget<QLineEdit>(app->tela_escolha(), "lineEdit_Online_Super")->text(),
                                  QString("On Line"), 30000);

        app->Start_Stop_Device(EQ_TQ3);
        QVERIFY(app->Set_Scan_Equipamento_TQ3());
        QCOMPARE(Widget<QPushButton>(app->Tela_App_TQ3(), "pushButtonStart_TQ3")->text(), QString("Stop"));
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(app->Worker_Ativo());

        app->Start_Stop_Device(EQ_TQ3);
        QVERIFY(app->Scan_Equipamento());  // the TQ4 is still in
        Read_Registro_RS485[Read_TQ4_TEMP_S1].Value = 1234;
        app->Start_Stop_Device(EQ_TQ4);  // the last one: Pause
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(acao_home("action_Play")->isEnabled());
        QVERIFY(acao_home("action_Stop")->isEnabled());
        QVERIFY(!acao_home("action_Pause")->isEnabled());

        Espera_Fim_Do_Worker();  // then Stop, through the worker's end
        QVERIFY(!acao_home("action_Stop")->isEnabled());
        QCOMPARE(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), Valor_Inicial(Read_TQ4_TEMP_S1));
        QCOMPARE(Widget<QLineEdit>(app->tela_escolha(), "lineEdit_Online_Super")->text(), QString("Off Line"));
        QCOMPARE(app->Workers_Iniciados(), 1);
    }

    void play_while_the_previous_worker_ends_survives_its_stop() {
        Modo_TCP();
        linha(LINHA_TQ4)->setCheckState(0, Qt::Checked);
        app->Set_Scan_Play();
        QVERIFY(servidor->waitForRequests(1, 30.0));

        app->Set_Scan_Pause();
        // Let the worker's thread end without delivering its "finished" to the
        // GUI thread: the controller still sees it winding down.
        QVERIFY(app->threadpool->waitForDone(60000));
        QVERIFY(app->Worker_Ativo());

        QSignalSpy terminou(app.get(), &VisualizerApp::workerTerminado);
        app->Set_Scan_Play();
        QCOMPARE(app->Workers_Iniciados(), 1);  // no second worker on the same link
        QVERIFY(app->Scan_Equipamento());

        QTRY_COMPARE_WITH_TIMEOUT(terminou.count(), 1, 30000);
        // The old worker's end did not cancel the new scan; its worker now runs.
        QVERIFY(app->Scan_Equipamento());
        QVERIFY(app->Set_Scan_Equipamento_TQ4());
        QCOMPARE(app->Workers_Iniciados(), 2);
        QVERIFY(app->Worker_Ativo());
        QVERIFY(!acao_home("action_Play")->isEnabled());
        servidor->clearRequests();
        QVERIFY(servidor->waitForRequests(1, 30.0));

        app->Set_Scan_Stop();
        Espera_Fim_Do_Worker();
        QVERIFY(!app->Scan_Equipamento());
        QCOMPARE(app->Workers_Iniciados(), 2);
    }

    void relay_start_and_stop_through_the_bound_status_table() {
        Modo_TCP();
        app->Show_Tela_Status();
        app->Start_Stop_Device(EQ_TQ4);  // checks row 1; the handler keeps the state just set
        QCOMPARE(linha(LINHA_TQ4)->checkState(0), Qt::Checked);
        QVERIFY(app->Set_Scan_Equipamento_TQ4());
        QVERIFY(Read_Registro_RS485[Read_TQ4_TEMP_S1].Enable.load());
        QVERIFY(app->Scan_Equipamento());
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(servidor->waitForRequests(1, 30.0));

        app->Start_Stop_Device(EQ_TQ4);  // unchecks row 1: no model left, stopped at once
        QCOMPARE(linha(LINHA_TQ4)->checkState(0), Qt::Unchecked);
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!acao_home("action_Stop")->isEnabled());
        Espera_Fim_Do_Worker();
        QVERIFY(!app->Scan_Equipamento());
        QCOMPARE(app->Workers_Iniciados(), 1);
    }

    void cloud_mode_locks_the_tq4_set_points_when_started_from_its_screen() {
        supervisorio_Modbus().Set_SerialEnable(COM_FIREBASE);
        auto* abas = Widget<QTabWidget>(app->Tela_App_TQ4(), "tabWidget_TQ4");
        app->Start_Stop_Device(EQ_TQ4);
        QVERIFY(abas->isTabEnabled(0));
        for (int aba = 1; aba <= 3; ++aba)
            QVERIFY(!abas->isTabEnabled(aba));
        QVERIFY(!Widget<QAction>(app->Tela_App_TQ4(), "action_Ventilacao_TQ4")->isEnabled());
        QVERIFY(!Widget<QCheckBox>(app->Tela_App_TQ4(), "checkBox_TQ4_Enable_S3")->isEnabled());
        Espera_Fim_Do_Worker();

        supervisorio_Modbus().Set_SerialEnable("None");
        app->Start_Stop_Device(EQ_TQ4);
        for (int aba = 1; aba <= 3; ++aba)
            QVERIFY(abas->isTabEnabled(aba));
        QVERIFY(Widget<QAction>(app->Tela_App_TQ4(), "action_Ventilacao_TQ4")->isEnabled());
        QVERIFY(Widget<QCheckBox>(app->Tela_App_TQ4(), "checkBox_TQ4_Enable_S1")->isEnabled());
    }

    // A scan waiting for the old worker, whose flag is then dropped outside
    // Pause and Stop (the settings dialog does so): nothing is left to start,
    // and the old worker's end brings the scan back to idle.
    void pending_scan_dropped_by_its_flag_goes_idle_when_the_old_worker_ends() {
        Modo_TCP();
        app->Start_Stop_Device(EQ_TQ4);
        QVERIFY(servidor->waitForRequests(1, 30.0));
        app->Set_Scan_Pause();
        QVERIFY(app->threadpool->waitForDone(60000));  // its "finished" not yet delivered
        app->Set_Scan_Play();                          // waits for the old worker
        app->Scan_Equipamento(false);

        Espera_Fim_Do_Worker();
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        QVERIFY(!Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4")->isChecked());
        QCOMPARE(Widget<QLineEdit>(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4")->text(), QString("Off Line"));
        QVERIFY(acao_home("action_Play")->isEnabled());
        QVERIFY(!acao_home("action_Pause")->isEnabled());
        QVERIFY(!acao_home("action_Stop")->isEnabled());
        QCOMPARE(linha(LINHA_TQ4)->checkState(0), Qt::Checked);  // the selection stays
    }

    // Pause, Play and Pause again while the first worker still winds down: its
    // end finds no scan waiting and returns the program to idle.
    void pause_play_pause_during_the_wind_down_returns_to_idle() {
        Modo_TCP();
        linha(LINHA_TQ4)->setCheckState(0, Qt::Checked);
        app->Set_Scan_Play();
        QVERIFY(servidor->waitForRequests(1, 30.0));
        app->Set_Scan_Pause();
        QVERIFY(app->threadpool->waitForDone(60000));  // its "finished" not yet delivered
        app->Set_Scan_Play();                          // waits for the old worker
        app->Set_Scan_Pause();
        Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.store(321);  // as read during the scan

        Espera_Fim_Do_Worker();
        QTest::qWait(50);
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        QVERIFY(!Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4")->isChecked());
        QCOMPARE(Widget<QLineEdit>(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4")->text(), QString("Off Line"));
        QCOMPARE(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 0);  // the table back at its start
        QVERIFY(acao_home("action_Play")->isEnabled());
        QVERIFY(!acao_home("action_Pause")->isEnabled());
        QVERIFY(!acao_home("action_Stop")->isEnabled());

        servidor->clearRequests();  // and nothing polls any more
        QVERIFY(!servidor->waitForRequests(1, 0.5));
    }

    void stop_during_the_wind_down_cancels_the_pending_scan() {
        Modo_TCP();
        linha(LINHA_TQ4)->setCheckState(0, Qt::Checked);
        app->Set_Scan_Play();
        QVERIFY(servidor->waitForRequests(1, 30.0));
        app->Set_Scan_Pause();
        QVERIFY(app->threadpool->waitForDone(60000));
        app->Set_Scan_Play();  // waits for the old worker
        app->Set_Scan_Stop();  // and is called off before it starts
        Espera_Fim_Do_Worker();
        QTest::qWait(50);
        QCOMPARE(app->Workers_Iniciados(), 1);
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Worker_Ativo());
    }
};

QTEST_MAIN(TestScanControl)
#include "test_scan_control.moc"
