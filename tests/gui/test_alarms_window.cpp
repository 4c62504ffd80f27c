// The alarm supervision on the real controller, offscreen: a relay in the scan
// whose alarm, trip and link change fills the window "Alarmes" (newest first),
// its alarm file and its screen's status bar; "Reconhecer" on one row and for
// all; the menus of the relay screens and of the home screen. Then the desktop
// notices over a private session bus whose notification service never
// answers: the GUI thread goes on, and one notice per relay and kind per minute.

#include "GuiTestSupport.h"

#include "Modelos_GUI.h"
#include "Notificador_Desktop.h"
#include "Supervisao_Alarmes.h"
#include "VisualizerApp.h"
#include "poll/PollEngine.h"
#include "records/Arquivo_Alarmes.h"
#include "records/LogArquivos.h"
#include "registers/Equipamentos.h"
#include "ui_Alarmes.h"

#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using guitest::Widget;

namespace {

// Column numbers of the alarm table, in its column order. RECONHECIDO holds a button while a row
// can be acknowledged and a plain text afterwards.
enum { HORA, RELE, TIPO, SENSOR, TEMPERATURA, ESTADO, RECONHECIDO };

const Modelo_GUI& TQ4() { return *Modelo_GUI_Do(EQ_TQ4); }

}  // namespace

// A notification service that takes every call and never answers it.
class Servico_Mudo : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Titles in order of arrival; the test counts them to learn which notices reached the service.
    QStringList titulos;
public slots:
    // Qt matches the D-Bus call to this slot by its argument types, so the parameters must keep
    // the order and types of the standard Notify call. The fourth one is the notice's title.
    uint Notify(const QString&, uint, const QString&, const QString& titulo, const QString&, const QStringList&,
                const QVariantMap&, int) {
        // Stops Qt from sending the automatic reply, so the 0 returned below never reaches the
        // caller and its call stays pending.
        setDelayedReply(true);
        titulos << titulo;
        return 0;
    }
};

// Every case gets a new VisualizerApp, while the temporary folder and the clock are shared by the
// whole run. A case puts values in the registers, calls passo() to have them evaluated, and then
// compares table cells, status bar or alarm file.
class TestAlarmsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    // Declared after ambiente and reset in cleanup(), so the application is gone before the folder
    // and the communication object it works with.
    std::unique_ptr<VisualizerApp> app;
    // The time handed to the supervision. Only passo() moves it and no case sets it back, so it
    // grows through the whole run.
    double t = 1765800000.0;

    QTableWidget* tabela() { return app->Alarmes().Janela().Ui()->tableWidget_Alarmes; }
    QString celula(int linha, int coluna) {
        QTableWidgetItem* i = tabela()->item(linha, coluna);
        return i ? i->text() : QStringLiteral("<none>");
    }
    // A missing or hidden label reads as empty. Qt calls a label visible only when its window is
    // shown too, which is why init() opens the TQ4 screen.
    QString barra_tq4() {
        auto* l = app->Tela_App_TQ4()->findChild<QLabel*>(QStringLiteral("label_Alarmes_TQ4"));
        return l && l->isVisible() ? l->text() : QString();
    }
    // One supervision pass, 2.5 later on the clock. Register changes made since the last call are
    // evaluated together here, so two changes that need separate times need a passo() between
    // them.
    void passo() {
        t += 2.5;
        app->Alarmes().Passo(t);
    }

private slots:
    // The environment comes first: it creates the communication object and the folder that the
    // next two lines use.
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        supervisorio_Modbus().Set_SerialEnable("None");
        tq::records::Set_Diretorio_Registros(ambiente->path().toStdString());
    }
    // The records folder setting is cleared before the folder itself is deleted, so it does not go
    // on naming a removed path.
    void cleanupTestCase() {
        tq::records::Set_Diretorio_Registros({});
        ambiente.reset();
    }
    // The order matters: the application loads the alarm files at its start, so the old files must
    // be gone and the shared registers reset before it is built.
    void init() {
        // Each case starts without the alarm files of the cases before it.
        for (const QString& f : QDir(ambiente->path() + QStringLiteral("/Log")).entryList({QStringLiteral("Alarmes_*")}))
            QFile::remove(ambiente->path() + QStringLiteral("/Log/") + f);
        guitest::Estado_Inicial();
        // Marks every register as unread. Without this the initial values would count as readings,
        // and a case could not tell a bit it never supplied from a bit read as 0.
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
            Registra_Falha_Leitura(n);
        app = std::make_unique<VisualizerApp>();
        // With the periodic timer stopped, the passes happen where a case calls passo(), at times
        // the case knows.
        app->timer->stop();
        app->show_Tela_Scan_TQ4();
    }
    void cleanup() {
        app->Scan_Equipamento(false);
        app.reset();
    }

    // Follows one relay through alarm, trip with fan, a failed reading and loss of the link, then
    // back on line. Each stage has its own pass, and the same six transitions are checked at the
    // end in the alarm file.
    void transitions_fill_window_file_and_status_bar() {
        const int endereco = supervisorio_Modbus().Get_Address_TQ4();
        // Read values while the relay is not in the scan are nobody's alarm.
        Registra_Leitura(Read_TQ4_ST_ATA, 0b10);
        passo();
        QCOMPARE(app->Alarmes().Lista().Ocorrencias().size(), std::size_t(0));

        app->Scan_Equipamento(true);
        app->Em_Scan(TQ4(), true);
        app->Poll().Respondeu_TQ4 = true;  // it answers
        // The register holds tenths of a degree: 853 must show as 85.3 ºC.
        Registra_Leitura(Read_TQ4_TEMP_S2, 853);
        passo();  // already set at the scan's start: one rise
        // The same bit seen again is no new rise; a second row here would break the count of 4
        // below.
        passo();
        // Bit positions count sensors from S1: 0b10 is S2 for the trip, 0b1 is S1 for the fan on
        // the next line.
        Registra_Leitura(Read_TQ4_ST_DTA, 0b10);
        Registra_Leitura(Read_TQ4_ST_TAR, 0b1);
        passo();
        Registra_Falha_Leitura(Read_TQ4_ST_ATA);  // unread: no fall
        passo();
        Msg_TQ4_TX = 1000;  // no answer since
        passo();

        QAction* menu = Widget<QAction>(app->Tela_App_TQ4(), "actionAlarmes");
        menu->trigger();
        QMainWindow* janela = app->Alarmes().Janela().Janela();
        QVERIFY(janela->isVisible());
        QCOMPARE(janela->windowTitle(), QStringLiteral("Alarmes"));
        QCOMPARE(Widget<QComboBox>(janela, "comboBox_Rele")->currentText(), QStringLiteral("TQ4"));
        QCOMPARE(tabela()->rowCount(), 4);
        const QString rele = QStringLiteral("TQ4 (%1)").arg(endereco);
        // Newest on top. The trip and the fan rise in the same pass, and the later of the two, the
        // fan, stands above; the file lists them the other way round.
        const QStringList tipos = {"Fora de linha", "Ventilação", "Desligamento", "Alarme"};
        for (int l = 0; l < 4; ++l) {
            // All four rows must still be active, the alarm too, although its register could not
            // be read in the last passes.
            QCOMPARE(celula(l, TIPO), tipos[l]);
            QCOMPARE(celula(l, RELE), rele);
            QCOMPARE(celula(l, ESTADO), QStringLiteral("Ativo"));
        }
        QCOMPARE(celula(3, SENSOR), QStringLiteral("S2"));
        QCOMPARE(celula(3, TEMPERATURA), QStringLiteral("85.3 ºC"));
        // Off line concerns the relay and not a sensor, so the cell is there but blank.
        QCOMPARE(celula(0, SENSOR), QString());
        // Compares the displayed texts, not numbers. The two rows are four passes apart, 10 on the
        // clock, enough for the texts to differ.
        QVERIFY(celula(0, HORA) > celula(3, HORA));
        QCOMPARE(barra_tq4(), QStringLiteral("3 alarmes ativos não reconhecidos"));  // the fan is no alarm

        // Back on line, the trip falls.
        Msg_TQ4_TX = 0;
        Registra_Leitura(Read_TQ4_ST_DTA, 0);
        passo();
        // "Encerrado" has 9 letters; whatever the cell shows after it is left out of the
        // comparison. Ended rows keep their place, so the link is still row 0 and the trip row 2.
        QCOMPARE(celula(0, ESTADO).left(9), QStringLiteral("Encerrado"));
        QCOMPARE(celula(2, ESTADO).left(9), QStringLiteral("Encerrado"));
        // Only the S2 alarm is left: its register is still unread, which does not end it. The text
        // also changes to the singular.
        QCOMPARE(barra_tq4(), QStringLiteral("1 alarme ativo não reconhecido"));

        // The alarm file: one line per transition, in order.
        app->Alarmes().Gravador().Espera();
        // Opened only after Espera() above, so that the lines queued in the writer are already in
        // the file.
        QFile arquivo(ambiente->path() + QStringLiteral("/Log/Alarmes_%1.TQ4").arg(endereco));
        QVERIFY2(arquivo.open(QIODevice::ReadOnly), qPrintable(arquivo.fileName()));
        const QStringList linhas = QString::fromUtf8(arquivo.readAll()).split('\n', Qt::SkipEmptyParts);
        // Line endings only, without the time. A fall repeats the sensor and temperature of its
        // rise, and the fan and link lines leave the temperature empty.
        const QStringList fins = {";Alarme;S2;85.3;On",      ";Desligamento;S2;85.3;On", ";Ventilação;S1;;On",
                                  ";Fora de linha;;;On",     ";Desligamento;S2;85.3;Off", ";Fora de linha;;;Off"};
        // Checked before the loop: a mismatch returns from the test here, so linhas[i] stays
        // within range.
        QCOMPARE(linhas.size(), fins.size());
        for (int i = 0; i < fins.size(); ++i)
            QVERIFY2(linhas[i].endsWith(fins[i]) && linhas[i].contains(QStringLiteral(";TQ4;%1;").arg(endereco)),
                     qPrintable(linhas[i]));
    }

    // The alarm and the failure rise in separate passes, which fixes the row order: failure in row
    // 0, alarm in row 1.
    void acknowledge_one_then_all() {
        app->Scan_Equipamento(true);
        app->Em_Scan(TQ4(), true);
        Registra_Leitura(Read_TQ4_ST_ATA, 0b1);
        passo();
        Registra_Leitura(Read_TQ4_ST_FALHA, 0b100);
        passo();
        app->Show_Alarmes(0);
        QCOMPARE(tabela()->rowCount(), 2);
        QCOMPARE(barra_tq4(), QStringLiteral("2 alarmes ativos não reconhecidos"));

        // "Reconhecer" of the newest row (the failure).
        auto* botao = qobject_cast<QPushButton*>(tabela()->cellWidget(0, RECONHECIDO));
        QVERIFY(botao);
        QCOMPARE(botao->text(), QStringLiteral("Reconhecer"));
        QTest::mouseClick(botao, Qt::LeftButton);
        // The status bar must be right as soon as the click returns. The row itself may be redrawn
        // later from the event loop, so the next check retries; botao is not used again because
        // the row drops its button.
        QCOMPARE(barra_tq4(), QStringLiteral("1 alarme ativo não reconhecido"));
        QTRY_COMPARE(celula(0, RECONHECIDO), QStringLiteral("Sim"));
        QVERIFY(!tabela()->cellWidget(0, RECONHECIDO));
        QCOMPARE(celula(0, TIPO), QStringLiteral("Falha"));
        // The other row is untouched: blank text and its button still in place.
        QCOMPARE(celula(1, RECONHECIDO), QString());
        QVERIFY(tabela()->cellWidget(1, RECONHECIDO));

        // A new rise after it is again unacknowledged, and on top.
        Registra_Leitura(Read_TQ4_ST_ATA, 0b11);
        // From 0b1 to 0b11 only the S2 bit is new, so one row is added. Unacknowledged are now S1
        // and S2; the failure no longer counts.
        passo();
        QCOMPARE(celula(0, SENSOR), QStringLiteral("S2"));
        QCOMPARE(barra_tq4(), QStringLiteral("2 alarmes ativos não reconhecidos"));

        QTest::mouseClick(Widget<QPushButton>(app->Alarmes().Janela().Janela(), "pushButton_Reconhecer_Todos"),
                          Qt::LeftButton);
        // Covers all three rows, the one acknowledged earlier included.
        for (int l = 0; l < tabela()->rowCount(); ++l)
            QCOMPARE(celula(l, RECONHECIDO), QStringLiteral("Sim"));
        // The bits are still set, but acknowledged alarms do not count, so the bar is empty or
        // hidden.
        QCOMPARE(barra_tq4(), QString());

        // The relay leaves the scan: its occurrences are no longer active.
        app->Em_Scan(TQ4(), false);
        passo();
        // The registers still hold the set bits; leaving the scan alone changes the state shown.
        QVERIFY(celula(0, ESTADO).startsWith(QStringLiteral("Fora da varredura")));
    }

    // After a restart the window shows the recent occurrences of the alarm file
    // (written by the program's own writer, with damaged lines among them). One
    // still open in the file waits for a reading of its register, which finds
    // its bit set (active again, one row) or clear (ended before that reading).
    void history_from_the_alarm_file_at_start_data() {
        // bits is what the trip register reads after the restart, estado the start of the state
        // text expected then, barra the whole status bar text.
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("barra");
        QTest::newRow("ainda ativo") << 0b1 << QStringLiteral("Ativo") << QStringLiteral("1 alarme ativo não reconhecido");
        QTest::newRow("encerrado") << 0 << QStringLiteral("Encerrado antes de ") << QString();
    }
    void history_from_the_alarm_file_at_start() {
        QFETCH(int, bits);
        QFETCH(QString, estado);
        QFETCH(QString, barra);
        // The application built by init() has to go first, so that the one created further down
        // finds the finished file at its start.
        app.reset();
        const int endereco = supervisorio_Modbus().Get_Address_TQ4();
        // Sensors are numbered from 0 here and shown from S1. The temperature follows the sensor:
        // sensor 0 gives 80.0 and shows as S1.
        const auto evento = [&](double tempo, tq::alarmes::Tipo_Evento tipo, const char* nome, int sensor, bool ligado) {
            tq::alarmes::Evento_Alarme e;
            e.tempo = tempo, e.device = EQ_TQ4, e.endereco = endereco, e.tipo = tipo, e.nome = nome;
            e.sensor = sensor, e.ligado = ligado, e.temperatura = 80.0 + sensor;
            return e;
        };
        using T = tq::alarmes::Tipo_Evento;
        const QString arquivo = ambiente->path() + QStringLiteral("/Log/Alarmes_%1.TQ4").arg(endereco);
        {
            // The writer lives only in this block and is gone before the new application starts
            // its own.
            tq::records::Gravador_Alarmes gravador;
            gravador.Grava(evento(t, T::Alarme, "Alarme", 1, true));
            gravador.Grava(evento(t + 10, T::Alarme, "Alarme", 1, false));
            // Waits until both lines are on disk before the file is opened a second time, so the
            // damaged lines land after them.
            gravador.Espera();
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::Append));
            f.write("2026-12-15 17:44:17;TQ4;1;Alarme;S7;80.0;On\n");  // no sensor 7 on a TQ4
            // Bytes that are not valid UTF-8, with too few fields; the line after it has a month
            // 13.
            f.write("\xff\xfe;;;\n");
            f.write("2026-13-15 17:44:17;TQ4;1;Falha;S1;;On\n");
            f.close();
            // A good line behind the damaged ones shows that reading goes on past them. It has no
            // fall, so this trip is the occurrence still open at the restart.
            gravador.Grava(evento(t + 20, T::Desligamento, "Desligamento", 0, true));
            gravador.Espera();
        }

        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
        app->show_Tela_Scan_TQ4();
        // The history arrives some time after the start, so the call is repeated while the event
        // loop runs. The macro may evaluate it again after success, so it has to keep returning
        // true.
        QTRY_VERIFY(app->Alarmes().Recebe_Historico());
        app->Show_Alarmes(0);
        // The alarm's rise and fall share one row, the open trip is the other, and the three
        // damaged lines add none.
        QCOMPARE(tabela()->rowCount(), 2);
        QCOMPARE(celula(0, TIPO), QStringLiteral("Desligamento"));
        QCOMPARE(celula(0, SENSOR), QStringLiteral("S1"));
        QCOMPARE(celula(0, TEMPERATURA), QStringLiteral("80.0 ºC"));
        QCOMPARE(celula(0, ESTADO), QStringLiteral("Aguardando leitura do relé"));
        QCOMPARE(celula(1, TIPO), QStringLiteral("Alarme"));
        QCOMPARE(celula(1, SENSOR), QStringLiteral("S2"));
        QVERIFY(celula(1, ESTADO).startsWith(QStringLiteral("Encerrado ")));
        QCOMPARE(celula(1, RECONHECIDO), QStringLiteral("—"));  // over before the start: nothing to acknowledge
        QVERIFY(!tabela()->cellWidget(1, RECONHECIDO));
        // An occurrence that waits for a reading is not yet counted as active.
        QCOMPARE(barra_tq4(), QString());

        // Scanned, but the trip register not read yet: still waiting.
        app->Scan_Equipamento(true);
        app->Em_Scan(TQ4(), true);
        Registra_Leitura(Read_TQ4_ST_ATA, 0);
        passo();
        QCOMPARE(celula(0, ESTADO), QStringLiteral("Aguardando leitura do relé"));

        // The first reading of the trip register settles the open row: 0b1 makes it active again,
        // 0 ends it at an unknown moment before this reading.
        Registra_Leitura(Read_TQ4_ST_DTA, bits);
        passo();
        // Still 2: the set bit continues the row from the file instead of opening a second one for
        // the same trip.
        QCOMPARE(tabela()->rowCount(), 2);
        QVERIFY2(celula(0, ESTADO).startsWith(estado), qPrintable(celula(0, ESTADO)));
        QCOMPARE(celula(0, TIPO), QStringLiteral("Desligamento"));
        QCOMPARE(barra_tq4(), barra);
    }

    void menus_of_every_screen_open_the_window() {
        struct Caso {
            QMainWindow* janela;
            const char* filtro;
        };
        const Caso casos[] = {{app->Tela_App_TQ3(), "TQ3"},
                              {app->Tela_App_TQ4(), "TQ4"},
                              {app->Tela_App_TQ9(), "TQ9"},
                              {app->tela_escolha(), "Todos"}};
        for (const Caso& c : casos) {
            // Hidden first, so that the visibility check proves this menu opened the window and
            // not the one before it.
            app->Alarmes().Janela().Janela()->hide();
            Widget<QAction>(c.janela, "actionAlarmes")->trigger();
            QVERIFY(app->Alarmes().Janela().Janela()->isVisible());
            QCOMPARE(Widget<QComboBox>(app->Alarmes().Janela().Janela(), "comboBox_Rele")->currentText(),
                     QString::fromLatin1(c.filtro));
        }
    }

    void notices_over_a_bus_whose_service_hangs() {
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (dbus.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QProcess barramento;
        // The desktop's own session configuration, listening in the test's folder.
        barramento.start(dbus, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--session"),
                                QStringLiteral("--address=unix:tmpdir=") + ambiente->path()});
        QVERIFY(barramento.waitForStarted());
        QVERIFY(barramento.waitForReadyRead(10000));
        const QString endereco = QString::fromUtf8(barramento.readLine()).trimmed();
        {
            QDBusConnection servico = QDBusConnection::connectToBus(endereco, QStringLiteral("servico"));
            QVERIFY(servico.isConnected());
            Servico_Mudo mudo;
            QVERIFY(servico.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &mudo,
                                           QDBusConnection::ExportAllSlots));
            QVERIFY(servico.registerService(QStringLiteral("org.freedesktop.Notifications")));

            // A clock the test moves by hand. The limiter reads it through a reference, so it is
            // declared outside the block in which sup lives.
            std::chrono::steady_clock::time_point agora{};
            {
                auto notificador = std::make_unique<Notificador_Desktop>(endereco, QStringLiteral(MODULO_AVISO_DBUS));
                // Ownership moves to sup below; n is valid only as long as sup is.
                Notificador_Desktop* n = notificador.get();
                QCOMPARE(n->Meio_Usado(), Notificador_Desktop::Meio::DBus);
                Supervisao_Alarmes sup(*app, std::move(notificador),
                                       tq::alarmes::Limite_Notificacao([&] { return agora; }));
                const auto evento = [](tq::alarmes::Tipo_Evento tipo, const char* nome, int sensor, bool ligado) {
                    tq::alarmes::Evento_Alarme e;
                    e.device = EQ_TQ4, e.endereco = 1, e.tipo = tipo, e.nome = nome, e.sensor = sensor;
                    e.ligado = ligado, e.temperatura = 90.0;
                    return e;
                };
                using T = tq::alarmes::Tipo_Evento;
                // The service gets the call only from the event loop: Mostra returned without waiting.
                sup.Trata({evento(T::Alarme, "Alarme", 0, true)});
                QCOMPARE(n->Pendentes(), 1);
                // The service runs in this same thread, so it cannot have seen the call before the
                // next line runs the event loop.
                QVERIFY(mudo.titulos.isEmpty());
                QTRY_COMPARE(mudo.titulos.size(), 1);
                QCOMPARE(mudo.titulos[0], QStringLiteral("TQ4 (endereço 1): Alarme"));

                // Within the minute: another sensor's alarm, a fall, a fan, a count-down: no notice;
                // a trip and off line are other kinds.
                agora += std::chrono::seconds(30);
                sup.Trata({evento(T::Alarme, "Alarme", 1, true), evento(T::Alarme, "Alarme", 0, false),
                           evento(T::Ventilacao, "Ventilação", 0, true), evento(T::Contagem, "Contagem", 0, true),
                           evento(T::Desligamento, "Desligamento", 0, true),
                           evento(T::Fora_De_Linha, "Fora de linha", -1, true)});
                // One earlier notice plus the trip and the link; the other four events of this
                // batch add nothing.
                QTRY_COMPARE(mudo.titulos.size(), 3);
                // 30 + 31 = 61 seconds after the first alarm notice, so the kind Alarme may notify
                // again.
                agora += std::chrono::seconds(31);
                sup.Trata({evento(T::Alarme, "Alarme", 2, true)});
                QTRY_COMPARE(mudo.titulos.size(), 4);
                // The retrying check stops at the first match; this pause gives a surplus notice
                // time to arrive before the count is repeated.
                QTest::qWait(200);
                QCOMPARE(mudo.titulos.size(), 4);
                QCOMPARE(n->Pendentes(), 4);  // none answered, and nothing waited for them
            }
        }
        // Done after the block, when the service object and its connection handle are gone; the
        // daemon is stopped last.
        QDBusConnection::disconnectFromBus(QStringLiteral("servico"));
        barramento.kill();
        barramento.waitForFinished();
    }

    void no_bus_or_no_module_and_no_tray_notify_nothing() {
        struct Caso {
            QString endereco, modulo;
        };
        // A socket path in the test's folder where no bus listens.
        const QString sem_barramento = QStringLiteral("unix:path=") + ambiente->path() + QStringLiteral("/nenhum-bus");
        // The first case has the module but no bus, the second names a module file that is not in
        // the folder either. Both must end with no means of notifying.
        const Caso casos[] = {{sem_barramento, QStringLiteral(MODULO_AVISO_DBUS)},
                              {sem_barramento, ambiente->path() + QStringLiteral("/libtq_aviso_dbus.so")}};
        for (const Caso& c : casos) {
            Notificador_Desktop n(c.endereco, c.modulo);
            QCOMPARE(n.Meio_Usado(), Notificador_Desktop::Meio::Nenhum);
            // Without a means, showing a notice must return and leave no call pending.
            n.Mostra(QStringLiteral("TQ4"), QStringLiteral("Sensor 1"));
            QCOMPARE(n.Pendentes(), 0);
        }
    }
};

QTEST_MAIN(TestAlarmsWindow)
#include "test_alarms_window.moc"
