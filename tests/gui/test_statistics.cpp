// Communication statistics fed by real scans: the relay emulator as a Modbus
// TCP gateway on a free loopback port answers every register but one TQ4
// sensor, which reads 65535 (a failed read), and the general status window, the
// per-model windows and the status-bar field show the message counters and
// shares the scan produced; each reset clears what it owns and nothing else.

#include "GuiTestSupport.h"

#include "Indicadores.h"
#include "VisualizerApp.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator program"
#endif

// Starts a relay emulator as a child process, learns its port from the line it prints, and points
// the application's Modbus link at it. One emulator serves the whole run, while init builds a new
// VisualizerApp for each test and stops its timer, so the tests refresh the tables themselves with
// Atualiza_Estatistica. Varre runs a scan and returns once the worker has ended. The Msg_*
// counters can then be copied and compared with the text in the windows without changing in
// between.
extern char** environ;

using guitest::Widget;

namespace {

// The emulator as a TCP gateway on a free loopback port, ended by its PID.
class Emulador_TCP {
public:
    // On a failure here or in Le_Porta, porta_ stays 0, and initTestCase checks for that.
    Emulador_TCP() {
        int fds[2];
        // Both ends close on exec, so the child keeps just the copy that dup2 places on its
        // standard output; dup2 does not carry the close-on-exec flag over.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, fds[1], 1);
        posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
        // All three relays: the poll cycle reads the gateway's whole register
        // table. The TQ4's sensor 2 reads 65535 in every cycle.
        std::string args[] = {RELAY_EMULATOR_PATH, "--tcp", "0", "--fixed", "--temp", "tq4:2=65535"};
        // argv needs writable char pointers and a null at the end. They point into args, which
        // therefore has to live until posix_spawn returns.
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data(), args[5].data(), nullptr};
        // posix_spawn returns an error number and may leave the PID unspecified on failure. With
        // -1, Le_Porta does not wait and the destructor signals no process.
        if (::posix_spawn(&pid_, RELAY_EMULATOR_PATH, &acoes, nullptr, argv, environ) != 0)
            pid_ = -1;
        // The parent's copy of the write end is closed as well: while it stayed open, read would
        // not report end of file when the child exits.
        posix_spawn_file_actions_destroy(&acoes);
        ::close(fds[1]);
        saida_ = fds[0];
        Le_Porta();
    }
    // SIGTERM asks the child to end and waitpid blocks until it has, so no zombie process is left
    // behind.
    ~Emulador_TCP() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        // Closed after the child is gone, so anything it prints while ending still has a reader.
        if (saida_ >= 0)
            ::close(saida_);
    }
    int porta() const { return porta_; }

private:
    // "relay emulator ready: tcp 127.0.0.1:PORT ...", within 10 s.
    void Le_Porta() {
        // The port number follows this text directly; the emulator was given port 0 and reports
        // the one it got.
        const std::string marca = "relay emulator ready: tcp 127.0.0.1:";
        std::string texto;
        // A steady clock keeps the limit at 10 s even if the system time is changed meanwhile.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && std::chrono::steady_clock::now() < limite) {
            const auto pos = texto.find(marca);
            // A read can end in the middle of the number. With "...:41" received out of "...:41873
            // ", parsing at once would give 41, so the space after the digits must have arrived
            // too.
            if (pos != std::string::npos && texto.find(' ', pos + marca.size()) != std::string::npos) {
                porta_ = std::stoi(texto.substr(pos + marca.size()));
                return;
            }
            pollfd p{saida_, POLLIN, 0};
            // Waits in slices of 100 ms, so the time limit is checked again even when the child
            // prints nothing.
            if (::poll(&p, 1, 100) > 0) {
                char b[256];
                const ssize_t n = ::read(saida_, b, sizeof b);
                // 0 is end of file, so the child closed its output before the ready line was
                // complete; the port stays 0.
                if (n <= 0)
                    return;
                texto.append(b, static_cast<std::size_t>(n));
            }
        }
    }

    pid_t pid_ = -1;
    int saida_ = -1;
    int porta_ = 0;
};

// Right-aligned in ten characters, as the general table writes its counts: 42 becomes eight spaces
// and "42".
QString Contador(long long n) { return QStringLiteral("%1").arg(n, 10); }
// A total of 0 gives a share of 0 instead of a division by zero. Parte(1, 3, 1) is "33.3%" and
// Parte(1, 3, 2) is "33.33%".
QString Parte(long long parte, long long total, int decimais) {
    return QString::asprintf("%.*f%%", decimais, total ? 100.0 * double(parte) / double(total) : 0.0);
}

}  // namespace

class TestStatistics : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<Emulador_TCP> emulador;
    std::unique_ptr<VisualizerApp> app;

    QTreeWidgetItem* linha(int n) { return Widget<QTreeWidget>(app->Tela_Status(), "Tabela_RX_TX")->topLevelItem(n); }
    // The status windows all name their table alike, so the window passed in decides which one is
    // found.
    QTreeWidget* janela_modelo(QMainWindow* janela) { return Widget<QTreeWidget>(janela, "Tabela_RX_TX"); }

    // A scan of the TQ3 and the TQ4 until each has `respostas` more answers,
    // then stopped.
    void Varre(long long respostas) {
        // The counters are global and may already hold counts from an earlier scan, so the wait
        // compares increases, not totals.
        const long long rx3 = Msg_TQ3_RX, rx4 = Msg_TQ4_RX;
        app->Start_Stop_Device(EQ_TQ4);
        app->Start_Stop_Device(EQ_TQ3);
        QVERIFY(app->Scan_Equipamento());
        QTRY_VERIFY_WITH_TIMEOUT(Msg_TQ3_RX - rx3 >= respostas && Msg_TQ4_RX - rx4 >= respostas, 60000);
        // The call that started the device also stops it: Start_Stop_Device toggles.
        app->Start_Stop_Device(EQ_TQ3);
        app->Start_Stop_Device(EQ_TQ4);
        // After the worker has ended, the counters stand still and a test can compare several of
        // them with each other.
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
    }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Escala_Pausas(0.01);
        emulador = std::make_unique<Emulador_TCP>();
        // A failure in initTestCase makes Qt Test skip the test functions, which could not scan
        // without the emulator.
        QVERIFY2(emulador->porta() > 0, "relay emulator did not start");
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_SerialEnable(COM_TCP);
        link.Set_TCP_IP("127.0.0.1");
        link.Set_PORT_TCP_IP(emulador->porta());
        link.Set_Pulling_TCP(0);
    }
    void cleanupTestCase() {
        emulador.reset();
        ambiente.reset();
    }

    void init() {
        guitest::Estado_Inicial();
        app = std::make_unique<VisualizerApp>();
        // Without the timer, no periodic refresh can come between a change made by the test and
        // its check.
        app->timer->stop();
        app->Show_Tela_Status();
    }
    void cleanup() {
        if (app) {
            // cleanup also runs after a failed check, when a scan may still be going; the worker
            // has to end before the app is destroyed.
            app->Set_Scan_Stop();
            QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        }
        app.reset();
    }

    void counters_and_shares_after_a_scan() {
        Varre(100);

        const long long tx = Msg_TQ4_TX, rx = Msg_TQ4_RX, erro = Msg_TQ4_Error;
        QVERIFY(rx >= 100);
        // The TQ4's sensor 2 is the source of these errors. The TQ3 has no such sensor, so its
        // error count must stay 0.
        QVERIFY(erro >= 1);
        QCOMPARE(rx + erro, tx);  // every message sent is answered or lost
        QCOMPARE(Msg_TQ3_Error.load(), 0LL);
        QVERIFY(Msg_TQ3_TX.load() > 0);

        // The tables do not follow the counters by themselves here; this call writes the row, the
        // model's own window and the status-bar field.
        app->Atualiza_Estatistica(EQ_TQ4);
        app->Atualiza_Estatistica(EQ_TQ3);
        QTreeWidgetItem* tq4 = linha(LINHA_TQ4);
        QCOMPARE(tq4->text(1), QString("1"));
        QCOMPARE(tq4->text(3), Contador(tx));
        QCOMPARE(tq4->text(4), Contador(rx));
        QCOMPARE(tq4->text(5), Contador(erro));
        QCOMPARE(tq4->text(6), Parte(rx, tx, 1));
        QCOMPARE(tq4->text(7), Parte(erro, tx, 1));
        QCOMPARE(linha(LINHA_TQ3)->text(1), QString("3"));
        QCOMPARE(linha(LINHA_TQ3)->text(3), Contador(Msg_TQ3_TX));
        QCOMPARE(linha(LINHA_TQ3)->text(6), Parte(Msg_TQ3_RX, Msg_TQ3_TX, 1));

        app->Show_Tela_TQ4_Status();
        QTreeWidget* janela_tq4 = janela_modelo(app->Tela_TQ4_Status());
        // The model's window lists the same figures as rows with the value in column 2, unpadded
        // and with two decimals in the shares.
        const QString valores[] = {
            "1", QString::number(tx), QString::number(rx), QString::number(erro), Parte(rx, tx, 2), Parte(erro, tx, 2)};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(janela_tq4->topLevelItem(i)->text(2), valores[i]);

        // The status-bar field shows what its selector chooses.
        auto* seletor = Widget<QComboBox>(app->Tela_App_TQ4(), "comboBox_StatSuperTQ4");
        auto* campo = Widget<QLineEdit>(app->Tela_App_TQ4(), "lineEdit_Status_TQ4");
        const QString por_item[] = {QString::number(tx), QString::number(rx), QString::number(erro), Parte(rx, tx, 1),
                                    Parte(erro, tx, 1)};
        for (int i = 0; i < 5; ++i) {
            seletor->setCurrentIndex(i);
            app->Atualiza_Estatistica(EQ_TQ4);
            QCOMPARE(campo->text(), por_item[i]);
        }
    }

    void every_row_and_header_fits_the_window() {
        app->Show_Tela_TQ3_Status();
        app->Show_Tela_TQ4_Status();
        app->Show_Tela_TQ9_Status();
        for (QMainWindow* janela :
             {app->Tela_Status(), app->Tela_TQ3_Status(), app->Tela_TQ4_Status(), app->Tela_TQ9_Status()}) {
            QTreeWidget* t = janela_modelo(janela);
            // The header is measured in its own font, which may differ from the font of the rows.
            // The 6 pixels are room beside the text.
            const QFontMetrics cabecalho(t->header()->font());
            for (int c = 0; c < t->columnCount(); ++c) {
                const QString texto = t->headerItem()->text(c);
                QVERIFY2(cabecalho.horizontalAdvance(texto) + 6 <= t->columnWidth(c), qPrintable(texto));
            }
            for (int l = 0; l < t->topLevelItemCount(); ++l) {
                const QRect r = t->visualItemRect(t->topLevelItem(l));
                // QRect::bottom is the last row of pixels inside the rectangle, so in a viewport
                // 200 high it may be 199 at most.
                QVERIFY2(r.bottom() < t->viewport()->height(), qPrintable(janela->objectName()));
                const QFontMetrics fonte(t->font());
                for (int c = 0; c < t->columnCount(); ++c)
                    QVERIFY2(fonte.horizontalAdvance(t->topLevelItem(l)->text(c)) + 6 <= t->columnWidth(c),
                             qPrintable(t->topLevelItem(l)->text(c)));
            }
        }
    }

    void each_reset_clears_its_own_counters() {
        Varre(30);
        // The TQ4 from the general window: its counters and the answer watch.
        const long long tx3 = Msg_TQ3_TX, rx3 = Msg_TQ3_RX;
        QVERIFY(app->counterMsgTx() > 0);
        Widget<QAction>(app->Tela_Status(), "actionReset_TQ4")->trigger();
        QCOMPARE(Msg_TQ4_TX.load() + Msg_TQ4_RX.load() + Msg_TQ4_Error.load(), 0LL);
        QCOMPARE(app->counterMsgTx(), 0);
        QCOMPARE(Msg_TQ3_TX.load(), tx3);
        QCOMPARE(Msg_TQ3_RX.load(), rx3);
        // No refresh is called between the trigger and these checks, so the reset itself must have
        // rewritten the row.
        QCOMPARE(linha(LINHA_TQ4)->text(3), Contador(0));
        QCOMPARE(linha(LINHA_TQ4)->text(6), QString("0.0 %"));
        QCOMPARE(linha(LINHA_TQ4)->text(7), QString("0.0 %"));
        QCOMPARE(linha(LINHA_TQ3)->text(3), Contador(tx3));
        // The next refresh writes the share in its own format again.
        app->Atualiza_Estatistica(EQ_TQ4);
        QCOMPARE(linha(LINHA_TQ4)->text(6), QString("0.0%"));

        // The TQ3 from its own window.
        Varre(30);
        app->Show_Tela_TQ3_Status();
        app->Atualiza_Estatistica(EQ_TQ3);
        QTreeWidget* janela_tq3 = janela_modelo(app->Tela_TQ3_Status());
        // Row 0 of the model's window is not a counter; the sent messages are in row 1.
        QCOMPARE(janela_tq3->topLevelItem(1)->text(2), QString::number(Msg_TQ3_TX.load()));
        const long long tx4 = Msg_TQ4_TX;
        QVERIFY(tx4 > 0);
        Widget<QAction>(app->Tela_TQ3_Status(), "actionReset_TQ3_2")->trigger();
        QCOMPARE(Msg_TQ3_TX.load() + Msg_TQ3_RX.load() + Msg_TQ3_Error.load(), 0LL);
        QCOMPARE(Msg_TQ4_TX.load(), tx4);
        QVERIFY(app->counterMsgTx() > 0);  // the TQ3's reset leaves the TQ4's watch
        const char* zerados[] = {"0", "0", "0", "0.00%", "0.00%"};
        // Rows 1 to 5 are the three counts and the two shares; row 0 is left out because the reset
        // does not zero it.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(janela_tq3->topLevelItem(i + 1)->text(2), QString::fromLatin1(zerados[i]));

        // Everything.
        Varre(30);
        Widget<QAction>(app->Tela_Status(), "actionReset_All")->trigger();
        // Goes through the model table, so models that were not scanned are checked too.
        for (const Modelo_GUI& m : Modelos_GUI()) {
            QCOMPARE(m.Msg_TX->load() + m.Msg_RX->load() + m.Msg_Error->load(), 0LL);
            QCOMPARE(linha(m.linha)->text(3), Contador(0));
            QCOMPARE(linha(m.linha)->text(6), QString("0.0 %"));
        }
        QCOMPARE(app->counterMsgTx(), 0);

        // A scan after the reset counts from zero.
        Varre(5);
        QVERIFY(Msg_TQ4_RX.load() >= 5);
        QCOMPARE(Msg_TQ4_TX.load(), Msg_TQ4_RX.load() + Msg_TQ4_Error.load());
    }
};

QTEST_MAIN(TestStatistics)
#include "test_statistics.moc"
