// The programs' application object: an exception that leaves a slot or an event
// handler is stopped at the delivery of its event, with one console line naming
// the receiver, the event and the failure, and the event loop goes on.

#include "GuiTestSupport.h"

#include "Aplicacao_TQ.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <stdexcept>

class TestEventGuard : public QObject {
    Q_OBJECT

private slots:
    void exception_from_a_slot_is_reported_and_the_loop_goes_on() {
        struct Caso {
            const char* nome;
            std::function<void()> falha;
            const char* what;
        };
        const Caso casos[] = {
            {"std::exception", [] { throw std::runtime_error("sem memória para o log"); }, "sem memória para o log"},
            {"std::bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
            {"anything else", [] { throw 42; }, "exceção desconhecida"},
        };
        for (const Caso& c : casos) {
            guitest::CapturaConsole console;
            QEventLoop laco;
            QTimer relogio;
            relogio.setObjectName(QStringLiteral("relogio_que_falha"));
            relogio.setSingleShot(true);
            connect(&relogio, &QTimer::timeout, c.falha);
            bool depois = false;
            relogio.start(0);
            // Queued after the failing one: runs only if the loop went on.
            QTimer::singleShot(20, &laco, [&] {
                depois = true;
                laco.exit(7);
            });
            QCOMPARE(laco.exec(), 7);
            QVERIFY2(depois, c.nome);

            const std::string esperado =
                "\x1b[41m Falha não tratada em QTimer \"relogio_que_falha\" (evento Timer): " + std::string(c.what) +
                " \x1b[0m";
            const std::string texto = console.texto();
            QVERIFY2(console.conta(esperado) == 1 && std::count(texto.begin(), texto.end(), '\n') == 1,
                     qPrintable(QString(c.nome) + ": " + QString::fromStdString(texto)));
        }
    }

    // A receiver without a name, and a text with a line end, still give one line.
    void failure_line() {
        QCOMPARE(Aplicacao_TQ::Linha_Falha("QPushButton", QString(), QEvent::MouseButtonRelease, "a\nb"),
                 std::string("\x1b[41m Falha não tratada em QPushButton (evento MouseButtonRelease): a\\nb \x1b[0m"));
    }
};

int main(int argc, char** argv) {
    Aplicacao_TQ app(argc, argv);
    TestEventGuard teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_event_guard.moc"
