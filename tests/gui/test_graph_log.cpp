// The log plot of the graph objects: the tokenizer, the register keys and the
// scaling of each model, the failure rule (a bad field abandons the whole reload
// and the previous curves are drawn again), the sensor flags and the live plot's
// rings and date axis.

#include "GuiTestSupport.h"

#include "graphs/DateAxisItem.h"
#include "graphs/Draw_Run_Plot.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"

#include <qcustomplot.h>

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <optional>

namespace {

using Pontos = QVector<QPair<double, double>>;

// Reads back what is drawn. QCustomPlot keeps a graph's data sorted by key, so the points come in
// time order, whatever their order in the file.
Pontos Curva(QCPGraph* g) {
    Pontos p;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        p.append({it->key, it->value});
    return p;
}

// Pairs the plot's two parallel lists, point i of the times with point i of the values. They are
// checked apart from the curves because the two can differ, as for a hidden sensor.
Pontos Listas(const Draw_Run_Plot& d, int s) {
    Pontos p;
    for (int i = 0; i < d.Timer_Log(s).size(); ++i)
        p.append({d.Timer_Log(s)[i], d.Valor_Log(s)[i]});
    return p;
}

// "s:t=v s:t=v ..." (sensor, time, degrees)
QVector<Pontos> Esperado(const QString& texto, int sensores) {
    // One slot per sensor, so a sensor the text doesn't name is expected to be empty, and an empty
    // text expects no points at all.
    QVector<Pontos> e(sensores);
    for (const QString& item : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // For "2:11=-1.5" this gives s = 2, and the rest splits at the equals sign into time 11
        // and value -1.5. Sensors count from 1, and s must not exceed sensores because it indexes
        // the vector as s - 1.
        const int s = item.section(QLatin1Char(':'), 0, 0).toInt();
        const QString resto = item.section(QLatin1Char(':'), 1);
        e[s - 1].append(
            {resto.section(QLatin1Char('='), 0, 0).toDouble(), resto.section(QLatin1Char('='), 1).toDouble()});
    }
    return e;
}

// Address, register, raw value, time. The value is the register's integer before scaling: 253 is
// expected back as 25.3 on a TQ4 plot, and 1253 on a TQ9 one.
std::string L(int a, int r, int v, double t) { return tq::records::Formata_Linha_Log(a, r, v, t); }

}  // namespace

// QTest runs the slots in the order they are declared and takes the rows of recarga from
// recarga_data. The serial log tests share one file path and rewrite its content, so each builds
// its own plot and starts from its own first load.
class TestGraphLog : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    QString arquivo;

    // Replaces the whole file. The QFile is closed, and so flushed, when the function ends, which
    // lets the plot read the complete content right after the call.
    void Escreve(const QByteArray& conteudo) {
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(conteudo);
    }
    // Builds a plot for one model, pointed at the shared log file in place of the path it would
    // take from the relay address. Nothing is loaded yet: the tests choose when to read.
    std::unique_ptr<Draw_Run_Plot> Grafico(int Device) {
        auto d = std::make_unique<Draw_Run_Plot>(*Modelo_Grafico_Do(Device), supervisorio_Modbus());
        d->PlotGraphic();
        d->Set_path(arquivo);
        return d;
    }
    // Checks both copies of the data for each sensor, the lists and the drawn curve. It suits only
    // tests where the two must agree. esperado needs one entry per sensor of the model, which
    // Esperado supplies when given the same count.
    void Confere(Draw_Run_Plot& d, const QVector<Pontos>& esperado) {
        for (int s = 1; s <= d.Sensores(); ++s) {
            QCOMPARE(Listas(d, s), esperado[s - 1]);
            QCOMPARE(Curva(d.timestamp_Log(s)), esperado[s - 1]);
        }
    }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        arquivo = ambiente->path() + QStringLiteral("/log.txt");
    }
    void cleanupTestCase() { ambiente.reset(); }

    // Each file is loaded after a good one: a failed load leaves the good one's
    // curves (and draws them again), a successful one replaces them.
    void recarga_data() {
        // The columns are filled by position in the rows below and fetched by these names in
        // recarga. pontos matters only where sucesso is true; after a failure the previous load is
        // expected instead.
        QTest::addColumn<int>("Device");
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<bool>("sucesso");
        QTest::addColumn<QString>("pontos");

        // One good TQ4 line, put before, after or around odd input to show whether the rest of the
        // file still counts. It gives sensor 1 the point 1600000000.5 = 25.3.
        const QByteArray r29 = QByteArray::fromStdString(L(3, 29, 253, 1600000000.5));
        QTest::newRow("empty file") << EQ_TQ4 << QByteArray() << true << QString();
        // The registers lie on both sides of the TQ4 range 29 to 32. Finding nothing is still a
        // success, so the previous curves are replaced by empty ones.
        QTest::newRow("no line of the model's keys")
            << EQ_TQ4 << QByteArray::fromStdString(L(1, 33, 10, 5) + L(1, 28, 10, 6) + L(1, 100, 1000, 7)) << true
            << QString();
        QTest::newRow("padded writer line") << EQ_TQ4 << r29 << true << QStringLiteral("1:1600000000.5=25.3");
        QTest::newRow("four sensors, register 33 ignored")
            << EQ_TQ4
            << QByteArray::fromStdString(L(1, 29, 100, 10) + L(1, 30, 200, 10) + L(1, 31, 300, 10) + L(1, 32, 400, 10) +
                                         L(1, 33, 999, 10) + L(1, 30, -15, 11))
            << true << QStringLiteral("1:10=10 2:10=20 2:11=-1.5 3:10=30 4:10=40");
        // TQ3 has three sensors, registers 29 to 31, so the line that would be sensor 4 on a TQ4
        // is passed over without an error.
        QTest::newRow("TQ3 ignores register 32")
            << EQ_TQ3 << QByteArray::fromStdString(L(1, 31, 300, 10) + L(1, 32, 400, 10)) << true
            << QStringLiteral("3:10=30");
        // TQ9 starts at register 100 and takes 1000 off before dividing by 10: 0 gives -100, 1253
        // gives 25.3 and 3000 gives 200. Registers 109 and 29 are outside its nine keys.
        QTest::newRow("TQ9 offset on all nine sensors")
            << EQ_TQ9
            << QByteArray::fromStdString(L(1, 100, 1000, 1) + L(1, 101, 0, 2) + L(1, 102, 1253, 3) +
                                         L(1, 103, 1000, 4) + L(1, 104, 1000, 5) + L(1, 105, 1000, 6) +
                                         L(1, 106, 1000, 7) + L(1, 107, 1000, 8) + L(1, 108, 3000, 9) +
                                         L(1, 109, 1000, 10) + L(1, 29, 1000, 11))
            << true << QStringLiteral("1:1=0 2:2=-100 3:3=25.3 4:4=0 5:5=0 6:6=0 7:7=0 8:8=0 9:9=200");
        // The last line holds the key R29 but in the first field. With a single token it is
        // skipped rather than taken as a broken sensor line.
        QTest::newRow("single token, blank and empty lines skipped")
            << EQ_TQ4 << QByteArray("A1\n   \n\n,,\n") + r29 + QByteArray("R29\n") << true
            << QStringLiteral("1:1600000000.5=25.3");
        // Repeated separators count as one, and the field letters are dropped wherever they stand:
        // V2V5 reads as 25, so 2.5 degrees, and T1T0 as 10. A plus sign and an exponent are
        // accepted, so V+7 is 0.7 and T+2.5e1 is 25.
        QTest::newRow("doubled separators, CR LF, tabs, letters inside fields")
            << EQ_TQ4 << QByteArray("A1,,R30,\tV2V5,,T1T0\r\nA1 R30 V+7 T+2.5e1\r\n") << true
            << QStringLiteral("2:10=2.5 2:25=0.7");
        // A key is matched as text, not as a number, so a lower-case letter, a leading zero, a
        // suffix or a sign makes it some other register and the line is ignored.
        QTest::newRow("keys compared exactly")
            << EQ_TQ4 << QByteArray("A1,r29,V1,T1\nA1,R029,V1,T1\nA1,R29x,V1,T1\nA1,R+29,V1,T1\n") << true << QString();
        // The address plays no part in choosing the curve: the point of relay 2 at 100.5 falls
        // between the two of relay 1.
        QTest::newRow("two relays' lines for one key on one curve")
            << EQ_TQ4 << QByteArray::fromStdString(L(1, 29, 250, 100) + L(2, 29, 600, 100.5) + L(1, 29, 251, 101))
            << true << QStringLiteral("1:100=25 1:100.5=60 1:101=25.1");
        // The key is tested before the other fields are parsed, so a bad value or missing fields
        // can't fail the load when the register isn't one of the model's.
        QTest::newRow("another register's bad line is skipped")
            << EQ_TQ4 << QByteArray("A1,R33,Vxx\nA1,R40\n") + r29 << true << QStringLiteral("1:1600000000.5=25.3");
        // Unlike a bad value or time, an unreadable address doesn't fail the line, and its point
        // is still drawn.
        QTest::newRow("address that is no number is kept as text only")
            << EQ_TQ4 << QByteArray("Ax,R29,V10,T5\n") << true << QStringLiteral("1:5=1");
        // Raw values must be integers. The good lines around the bad one are dropped with it,
        // because a reload is taken whole or not at all.
        QTest::newRow("sensor 2 value not an integer")
            << EQ_TQ4 << r29 + QByteArray("A1,R30,V25.3,T1600000001\n") + r29 << false << QString();
        // 99999999999 is above the largest 32-bit int, 2147483647. It must fail, not wrap round to
        // a false temperature.
        QTest::newRow("value out of int range")
            << EQ_TQ4 << QByteArray("A1,R30,V99999999999,T1\n") << false << QString();
        QTest::newRow("time not a number") << EQ_TQ4 << QByteArray("A1,R31,V1,Tabc\n") << false << QString();
        // "nan" can be parsed as a floating-point number, so finiteness needs a check of its own.
        QTest::newRow("time not finite") << EQ_TQ4 << QByteArray("A1,R31,V1,Tnan\n") << false << QString();
        QTest::newRow("selected line with three fields") << EQ_TQ4 << QByteArray("A1,R32,V1\n") << false << QString();
        // The cut comes after the key, so the line is already selected and its missing time fails
        // the load, the good line before it included.
        QTest::newRow("last line cut short while appended")
            << EQ_TQ4 << r29 + QByteArray("A3  ,R29 ,V2") << false << QString();
        // No log line is longer than the reader's 1 MiB block: only its start counts.
        const QByteArray longa(3 << 20, 'x');
        // Three blocks without a line end. The reader has to drop the rest of the long line and
        // find the next line start, or the good line after it would be lost.
        QTest::newRow("line longer than a block skipped")
            << EQ_TQ4 << longa + QByteArray("\n") + r29 << true << QStringLiteral("1:1600000000.5=25.3");
        QTest::newRow("last line longer than a block, no line end")
            << EQ_TQ4 << r29 + longa << true << QStringLiteral("1:1600000000.5=25.3");
        // The four fields fit in the first block and only the padding runs past it, so the line
        // still gives its point: 5 / 10 = 0.5 at time 7.
        QTest::newRow("selected line padded past a block")
            << EQ_TQ4 << QByteArray("A1,R30,V5,T7") + QByteArray(2 << 20, ' ') + QByteArray("\n") + r29 << true
            << QStringLiteral("1:1600000000.5=25.3 2:7=0.5");
        // Register 108 is the last of the nine keys. Only the field letters are dropped, so the x
        // stays and the value is no integer.
        QTest::newRow("TQ9 line of sensor 9 with a bad value")
            << EQ_TQ9 << QByteArray("A1,R108,V1x,T1\n") << false << QString();
    }
    void recarga() {
        QFETCH(int, Device);
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, sucesso);
        QFETCH(QString, pontos);
        auto d = Grafico(Device);
        const int n = d->Sensores();

        // The previous load: one point on every sensor.
        QByteArray antes;
        // Sensor s + 1 gets s + 1 degrees at time 50 + s, whatever the model: on a TQ9 the first
        // raw value is 1000 + 10 = 1010, which scales to 1.
        for (int s = 0; s < n; ++s)
            antes += QByteArray::fromStdString(L(7, Modelo_Grafico_Do(Device)->primeiro_registro + s,
                                                 Modelo_Grafico_Do(Device)->deslocamento + 10 * (s + 1), 50 + s));
        Escreve(antes);
        d->clickMethod(COM_RS485);
        // The same points in the notation of Esperado, with s now counted from 1: sensor 3 is
        // "3:52=3". The trailing blank is harmless because Esperado skips empty parts.
        QString anterior;
        for (int s = 1; s <= n; ++s)
            anterior += QStringLiteral("%1:%2=%3 ").arg(s).arg(49 + s).arg(s);
        Confere(*d, Esperado(anterior, n));
        // The records keep the address and raw value of each line, beside the scaled points.
        QCOMPARE(d->Log_Sensor(1).size(), std::size_t(1));
        QCOMPARE(d->Log_Sensor(1)[0].Address, 7);

        Escreve(conteudo);
        // Reading and drawing are called apart here to get the read's result. Drawing follows a
        // failed read too, which must bring back the previous curves.
        QCOMPARE(d->ReadDadosLog(COM_RS485), sucesso);
        d->AtualizaGrafico();
        Confere(*d, Esperado(sucesso ? pontos : anterior, n));
    }

    // A reload that needs more memory than there is, or runs out of it on the
    // way, fails like a bad line: the previous curves stay. Only the refusal
    // before reading prints a line.
    void recarga_sem_memoria() {
        // The new file fills sensors 1 to 3 and the earlier one only sensor 4, so the curves show
        // at once which of the two is loaded.
        const QByteArray novo = QByteArray::fromStdString(L(1, 29, 100, 10) + L(1, 30, 200, 11) + L(1, 31, 300, 12));
        // The need is computed from the file's size by the program's own function, so the cases
        // can sit exactly on the limit: one byte less is refused, the exact amount loads.
        const std::uint64_t precisa = Memoria_Recarga(static_cast<std::uint64_t>(novo.size()));
        struct Caso {
            const char* nome;
            Memoria_Disponivel_Fn memoria;
            bool carrega;
            int linhas;  // console lines
        };
        // An unknown amount of memory doesn't block the load. The last case throws from inside the
        // query to stand for an allocation failing midway, which must be absorbed without a
        // console line.
        const Caso casos[] = {
            {"file larger than the memory", [&] { return std::optional<std::uint64_t>(precisa - 1); }, false, 1},
            {"just enough memory", [&] { return std::optional<std::uint64_t>(precisa); }, true, 0},
            {"memory not known", [] { return std::optional<std::uint64_t>(); }, true, 0},
            {"memory runs out during the reload", []() -> std::optional<std::uint64_t> { throw std::bad_alloc(); },
             false, 0},
        };
        for (const Caso& c : casos) {
            auto d = Grafico(EQ_TQ4);
            Escreve(QByteArray::fromStdString(L(1, 32, 400, 5)));
            d->clickMethod(COM_RS485);
            Escreve(novo);

            // Capture starts after the first load, so only lines printed by the reload under test
            // are counted.
            guitest::CapturaConsole console;
            // The query is replaced for the whole program. The old one is put back before the
            // checks, because a failed QVERIFY2 returns at once and would leave the replacement to
            // the later tests.
            const Memoria_Disponivel_Fn antes = Troca_Memoria_Disponivel(c.memoria);
            d->clickMethod(COM_RS485);
            Troca_Memoria_Disponivel(antes);

            Confere(*d, Esperado(c.carrega ? QStringLiteral("1:10=10 2:11=20 3:12=30") : QStringLiteral("4:5=40"), 4));
            const std::string texto = console.texto();
            QVERIFY2(std::count(texto.begin(), texto.end(), '\n') == c.linhas, c.nome);
            if (c.linhas)
                QVERIFY2(texto.rfind("Log não carregado: " + arquivo.toStdString() + " tem ", 0) == 0, texto.c_str());
        }
        // The platform's own measure is there and lets a small log load.
        QVERIFY(Memoria_Disponivel().value_or(precisa) >= precisa);
    }

    // A line being appended fails the reload; once complete, the next one reads it.
    void linha_completada_depois() {
        auto d = Grafico(EQ_TQ4);
        // A quarter second has an exact binary form, so the time can be compared for equality
        // after its trip through text.
        const std::string linha = L(2, 30, 412, 1700000000.25);
        Escreve(QByteArray::fromStdString(L(2, 29, 100, 1700000000)));
        d->clickMethod(COM_RS485);
        // The first line is unchanged and only 12 characters of the second are there, as when the
        // writer is caught midway. The curves must look as they did before this reload.
        Escreve(QByteArray::fromStdString(L(2, 29, 100, 1700000000) + linha.substr(0, 12)));
        d->clickMethod(COM_RS485);
        Confere(*d, Esperado(QStringLiteral("1:1700000000=10"), 4));
        Escreve(QByteArray::fromStdString(L(2, 29, 100, 1700000000) + linha));
        d->clickMethod(COM_RS485);
        Confere(*d, Esperado(QStringLiteral("1:1700000000=10 2:1700000000.25=41.2"), 4));
        QCOMPARE(d->Log_Sensor(2)[0].Address, 2);
        QCOMPARE(d->Log_Sensor(2)[0].Value, 412);
        QCOMPARE(d->Log_Sensor(2)[0].TimeStamp, 1700000000.25);
    }

    // Lines cut by the reader's 1 MiB blocks are read whole.
    void arquivo_maior_que_um_bloco() {
        auto d = Grafico(EQ_TQ4);
        std::string texto;
        const int linhas = 120000;  // about 4.5 MB
        // Consecutive lines go to sensors 1 to 4 in turn. Values repeat after 2000 lines, and the
        // step of 0.125 s is exact in binary, so a line lost, doubled or joined wrongly shows up
        // as a wrong count or point.
        for (int i = 0; i < linhas; ++i)
            texto += L(1, 29 + i % 4, i % 2000, 1700000000.0 + i * 0.125);
        Escreve(QByteArray::fromStdString(texto));
        d->clickMethod(COM_RS485);
        for (int s = 1; s <= 4; ++s) {
            QCOMPARE(d->Timer_Log(s).size(), linhas / 4);
            QCOMPARE(d->timestamp_Log(s)->data()->size(), linhas / 4);
            for (int k = 0; k < linhas / 4; ++k) {
                const int i = 4 * k + s - 1;
                if (d->Timer_Log(s)[k] != 1700000000.0 + i * 0.125 || d->Valor_Log(s)[k] != (i % 2000) / 10.0)
                    QFAIL(qPrintable(QStringLiteral("sensor %1 point %2 wrong").arg(s).arg(k)));
            }
        }
    }

    void arquivo_ausente() {
        auto d = Grafico(EQ_TQ4);
        // With no earlier load to fall back on, the failed one leaves the plot empty.
        d->Set_path(ambiente->path() + QStringLiteral("/nao_existe.TQ4"));
        d->clickMethod(COM_RS485);
        Confere(*d, Esperado(QString(), 4));
        Escreve(QByteArray::fromStdString(L(1, 31, 300, 20)));
        d->Set_path(arquivo);
        d->clickMethod(COM_RS485);
        d->Set_path(QString());  // "..." cancelled: every serial reload fails
        d->clickMethod(COM_RS485);
        Confere(*d, Esperado(QStringLiteral("3:20=30"), 4));
        // Opening succeeds here, so the failure has to be caught at the read. Taken as an empty
        // file, the folder would wipe the curve of sensor 3.
        d->Set_path(ambiente->path());  // a folder opens but does not read
        QVERIFY(!d->ReadDadosLog(COM_RS485));
        d->AtualizaGrafico();
        Confere(*d, Esperado(QStringLiteral("3:20=30"), 4));
    }

    void sensor_oculto_e_outros_modos() {
        auto d = Grafico(EQ_TQ4);
        Escreve(QByteArray::fromStdString(L(1, 29, 10, 1) + L(1, 30, 20, 1) + L(1, 31, 30, 1)));
        // The value assigned is ignored: true hides the sensor here and false shows it again
        // below.
        d->show_graphic_S2(true);  // any assignment toggles
        QVERIFY(!d->show_graphic_S2());
        d->clickMethod(COM_RS485);
        // Hiding empties the sensor's curve and records, but its line is still read into the
        // lists, so Confere, which wants both equal, can't be used here.
        QCOMPARE(Curva(d->timestamp_Log(2)), Pontos());
        QVERIFY(d->Log_Sensor(2).empty());
        QCOMPARE(Listas(*d, 2), Esperado(QStringLiteral("2:1=2"), 4)[1]);  // the lists stay
        QCOMPARE(Curva(d->timestamp_Log(1)), Esperado(QStringLiteral("1:1=1"), 4)[0]);
        d->show_graphic_S2(false);
        QVERIFY(d->show_graphic_S2());
        d->clickMethod(COM_RS485);
        Confere(*d, Esperado(QStringLiteral("1:1=1 2:1=2 3:1=3"), 4));

        // "Limpar Gráfico": records and curves go, the lists stay for the next reload.
        d->Clear_Grafico_Log();
        QCOMPARE(Curva(d->timestamp_Log(1)), Pontos());
        QCOMPARE(Listas(*d, 1), Esperado(QStringLiteral("1:1=1"), 4)[0]);

        // No mode (and "COM_TCP"): the input is empty, every list is emptied.
        d->clickMethod(COM_TCP);
        Confere(*d, Esperado(QString(), 4));
    }

    void caminhos() {
        // This object is shared by the tests, so the addresses and the records folder changed here
        // are set back at the end.
        Supervisorio_Modbus& link = supervisorio_Modbus();
        const std::filesystem::path base = std::filesystem::path(ambiente->path().toStdString()) / "base";
        // The folder and both addresses come before the plot, whose constructor already builds the
        // names and paths from them.
        tq::records::Set_Diretorio_Registros(base);
        link.Set_Address_TQ4(7);
        link.FirebaseAddress = 12;
        Draw_Run_TQ4_Plot d(link);
        QCOMPARE(QString::fromStdString(d.fileName), QStringLiteral("LogAddress_7.TQ4"));
        QCOMPARE(d.pathfileSerial, base / "Log" / "LogAddress_7.TQ4");
        QCOMPARE(QString::fromStdString(d.fileLogFirebase), QStringLiteral("LogAddress_12_Firebase.TQ"));
        QCOMPARE(d.pathFirebase, link.Get_Path_Log() / "LogAddress_12_Firebase.TQ");
        d.PlotGraphic();

        // The cloud reload rebuilds the cloud file name from the address of that moment.
        link.FirebaseAddress = 13;
        std::filesystem::create_directories(link.Get_Path_Log());
        std::ofstream(link.Get_Path_Log() / "LogAddress_13_Firebase.TQ") << L(13, 32, 55, 9);
        // Reads through the cloud path, not the serial one. Register 32 is sensor 4, so the raw 55
        // must appear as 5.5 at time 9 on that curve alone.
        d.clickMethod(COM_FIREBASE);
        QCOMPARE(QString::fromStdString(d.fileLogFirebase), QStringLiteral("LogAddress_13_Firebase.TQ"));
        QCOMPARE(Curva(d.timestamp_Log(4)), Esperado(QStringLiteral("4:9=5.5"), 4)[3]);

        // Set_path_Aut follows the relay address again.
        d.Set_path(QStringLiteral("/elsewhere"));
        link.Set_Address_TQ4(8);
        d.Set_path_Aut();
        QCOMPARE(d.pathfileSerial, base / "Log" / "LogAddress_8.TQ4");
        link.Set_Address_TQ4(1);
        link.FirebaseAddress = 1;
        tq::records::Set_Diretorio_Registros({});
    }

    // The live plot: rings of 50 samples of the register table every tick,
    // hidden sensors cleared, the running flag freezing the curves, and the
    // date axis of a 24.5 s span ticking every 10 s.
    void plot_ao_vivo() {
        guitest::Estado_Inicial();
        Draw_Run_TQ9_Plot d(supervisorio_Modbus());
        QCustomPlot* p = d.get_scrolling_timestamp_plot_widget();
        p->resize(640, 400);
        p->show();
        double agora = 1600000000.3;
        // The plot takes its sample times from this function, so the test moves time by hand and
        // knows each key exactly. The lambda holds a reference, so agora must live as long as the
        // plot uses it.
        d.Relogio = [&agora] { return agora; };
        for (int s = 0; s < 9; ++s)
            Registra_Leitura(Read_TQ9_TEMP_S1 + s, 1000 + 10 * s);
        d.start();
        QCOMPARE(d.position_update_timer()->interval(), 500);
        QVERIFY(d.position_update_timer()->isActive());
        QTimer* primeiro = d.position_update_timer();
        d.read_position_thread();
        QVERIFY(d.position_update_timer() != primeiro || d.position_update_timer()->isActive());

        // One tick more than the ring holds. Sensor 1 rises by 0.1 degree per tick from 0.0, so
        // after 51 ticks it runs from 0.1 to 5.0, at seconds 00.8 to 25.3: 49 steps of 0.5 s make
        // the 24.5 s span.
        for (int i = 0; i < 51; ++i) {
            Registra_Leitura(Read_TQ9_TEMP_S1, 1000 + i);
            d.plot_updater();
            agora += 0.5;
        }
        QCOMPARE(d.Sensor(1).Tamanho(), 50);
        QCOMPARE(d.timestamp_Sensor(1)->data()->size(), 50);
        QCOMPARE(d.timestamp_Sensor(1)->data()->constBegin()->value, 0.1);  // the first sample was pushed out
        QCOMPARE((d.timestamp_Sensor(1)->data()->constEnd() - 1)->value, 5.0);
        QCOMPARE(d.timestamp_Sensor(3)->data()->constBegin()->value, 2.0);
        QCOMPARE(p->xAxis->range().size(), 24.5);

        // Ticks and labels are worked out while drawing, so they are read only after a replot.
        p->replot();
        QCOMPARE(p->xAxis->tickVector().size(), 2);  // 1600000010 and 1600000020 inside 00.8 .. 25.3
        for (double t : p->xAxis->tickVector())
            QCOMPARE(std::fmod(t, 10.0), 0.0);
        // The expected label goes through the same local time conversion, so the check holds in
        // whatever time zone the test runs.
        const auto d0 = Converte_Local(p->xAxis->tickVector()[0]);
        QCOMPARE(p->xAxis->tickVectorLabels()[0],
                 QString::asprintf("%02d:%02d:%02d", d0->hora, d0->minuto, d0->segundo));

        // Hidden sensor: cleared at the next tick; shown again: a single point.
        d.show_graphic_S2(true);
        d.plot_updater();
        QCOMPARE(d.timestamp_Sensor(2)->data()->size(), 0);
        QCOMPARE(d.Sensor(2).Tamanho(), 0);
        d.show_graphic_S2(true);
        d.plot_updater();
        QCOMPARE(d.timestamp_Sensor(2)->data()->size(), 1);

        // A failed read is a gap in the curve, never the last or initial value.
        Registra_Falha_Leitura(Read_TQ9_TEMP_S1);
        // The gap is stored as a NaN sample, at which QCustomPlot breaks the line. The next good
        // read, 1100, continues the curve at 10.0.
        d.plot_updater();
        QVERIFY(std::isnan((d.timestamp_Sensor(1)->data()->constEnd() - 1)->value));
        Registra_Leitura(Read_TQ9_TEMP_S1, 1100);
        d.plot_updater();
        QCOMPARE((d.timestamp_Sensor(1)->data()->constEnd() - 1)->value, 10.0);
        // Leaves one fresh sample per sensor, so the frozen curve compared below isn't empty.
        d.clear_scrolling_timestamp_plot();
        d.plot_updater();

        // Stopped: the curves stay although the table changes.
        d.StartStopGraphic(true);
        QVERIFY(!d.StartStopGraphic());
        // Writes straight into the register table a value that would be drawn as 200 degrees, so a
        // sample taken while stopped couldn't go unnoticed.
        Read_Registro_RS485[Read_TQ9_TEMP_S1].Value.store(3000);
        const Pontos congelada = Curva(d.timestamp_Sensor(1));
        d.plot_updater();
        QCOMPARE(Curva(d.timestamp_Sensor(1)), congelada);

        // Clearing still works while stopped, and empties the rings as well as the curves.
        d.clear_scrolling_timestamp_plot();
        QCOMPARE(d.timestamp_Sensor(1)->data()->size(), 0);
        QCOMPARE(d.Sensor(9).Tamanho(), 0);
    }
};

// Supplies a main with the application object that widgets need. The .moc file is included after
// the class because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// file.
QTEST_MAIN(TestGraphLog)
#include "test_graph_log.moc"
