// The TQ4 history window and its band chart offscreen: opening (once made
// chart, table layout, the cloud reload request only while scanning), the
// resets reaching the statistics and the boxes, "Fechar", and the chart's bars,
// titles, labels and legend drawn from the band tables.

#include "GuiTestSupport.h"

#include "VisualizerApp.h"
#include "graphs/Grafico_Faixas.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "screens/Historico_TQ4.h"

#include <qcustomplot.h>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

using guitest::Widget;
using namespace tq::records;

namespace {

// Band entry of row r of the table (0 "OFF" .. 16 "150-200").
std::atomic<long long>& Faixa(int sensor, int r) { return Tabela_TQ4(sensor)[TEMP_OFF + static_cast<std::size_t>(r)]; }

// The key where a bar of a series is drawn, its group offset included.
double Posicao_Desenhada(QCPBars* barras, int i) {
    const QPointF p = barras->dataPixelPosition(i);
    return barras->keyAxis()->pixelToCoord(p.x());
}

double Altura(QCPBars* barras, int i) { return (barras->data()->constBegin() + i)->value; }

// Shown at the size of its place in the history window, laid out and drawn, so
// that pixel positions mean something.
bool Mostra(MyMplCanvas& grafico) {
    grafico.resize(835, 410);
    grafico.show();
    if (!QTest::qWaitForWindowExposed(&grafico))
        return false;
    grafico.Plot()->replot();
    return grafico.Plot()->axisRect()->width() > 500;
}

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

    QMainWindow* janela() { return app->Tela_TQ4_Historico(); }
    // The TQ4 in the running scan, or out of it.
    void Escaneia(bool sim = true) {
        app->Scan_Equipamento(sim);
        app->Set_Scan_Equipamento_TQ4(sim);
    }
    // A value read from sensor s of the relay, as the poll cycle hands it over.
    void Le(int s, int valor, double quando) {
        Read_Registro_RS485[Read_TQ4_TEMP_S1 + s].Value.store(valor);
        Verifica_Temperaturas_Atingida(Read_TQ4_TEMP_S1 + s, quando);
    }
    QString texto(const char* nome) { return Widget<QLineEdit>(janela(), nome)->text(); }
    void aciona(const char* nome) { Widget<QAction>(janela(), nome)->trigger(); }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Diretorio_Registros(ambiente->path().toStdString());  // event lines of the readings
    }
    void cleanupTestCase() {
        Set_Diretorio_Registros({});
        ambiente.reset();
    }

    void init() {
        guitest::Estado_Inicial();
        Zera_Estatisticas();
        for (int s = SENSOR1; s <= SENSOR4; ++s) {
            Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S1 + s];
            r.Minima.store(2000);
            r.Maxima.store(0);
            r.Timestamp_Min.store(0);
            r.Timestamp_Max.store(0);
        }
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        Escaneia(false);
        app.reset();
    }

    void opening_makes_one_chart_and_lays_out_the_table() {
        QVERIFY(app->Historico().Janela_Se_Construida() == nullptr);
        // The TQ4 screen's "Historico" opens it.
        Widget<QAction>(app->Tela_App_TQ4(), "action_Historico_TQ4")->trigger();
        QMainWindow* w = janela();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("Histórico TQ4"));
        QCOMPARE(w->size(), QSize(871, 762));
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(Widget<QTabWidget>(w, "tabWidget_Historico")->currentIndex(), 0);

        auto* tabela = Widget<QTableWidget>(w, "Relatorio_Temeperatura_X_Tempo");
        QCOMPARE(tabela->rowCount(), 17);
        QCOMPARE(tabela->columnCount(), 5);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(tabela->columnWidth(c), 160);
        for (int r = 0; r < 17; ++r)
            for (int c = 0; c < 5; ++c)
                QCOMPARE(tabela->item(r, c)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(tabela->item(3, 0)->text(), QString("21 a 30 ºC"));

        auto* grafico = static_cast<MyDynamicMplCanvas*>(app->Historico().Grafico());
        QVERIFY(grafico != nullptr);
        QWidget* area = Widget<QWidget>(w, "Area_TQ4_Faixa_Temp_S1");
        QCOMPARE(grafico->parentWidget(), area);
        QCOMPARE(grafico->sizeHint(), QSize(700, 630));
        QVERIFY(grafico->Timer().isActive());
        QCOMPARE(grafico->Timer().interval(), 10000);

        // A second opening keeps that chart, refreshing; closing hides.
        aciona("action_Fechar");
        QVERIFY(!w->isVisible());
        app->Show_Tela_Histortico(EQ_TQ4);
        QVERIFY(w->isVisible());
        QCOMPARE(app->Historico().Grafico(), static_cast<QWidget*>(grafico));
        QCOMPARE(area->findChildren<MyDynamicMplCanvas*>().size(), 1);
        QVERIFY(grafico->Timer().isActive());
        // Codes of the other models open nothing.
        w->close();
        app->Show_Tela_Histortico(EQ_TQ3);
        app->Show_Tela_Histortico(EQ_TQ9);
        QVERIFY(!w->isVisible());
    }

    // The cloud cycle is asked for the gateway's history only while scanning.
    void reload_request_only_while_scanning() {
        app->Show_Tela_Histortico(EQ_TQ4);
        QCOMPARE(app->FlagAtualizaDadosFirebase.load(), 0);
        app->Scan_Equipamento(true);
        app->Show_Tela_Histortico(EQ_TQ4);
        QCOMPARE(app->FlagAtualizaDadosFirebase.load(), EQ_TQ4);
    }

    // Reset of the extremes while the TQ4 is scanned: the temperature read with
    // the old time.
    void reset_of_the_extremes_keeps_their_times() {
        struct Caso {
            const char* acao;
            bool minima;
            const char* caixa;
            const char* hora;
        };
        const Caso casos[] = {
            {"action_Reset_Temperatura_Minima", true, "lineEdit_TQ4_T_Min_S2", "lineEdit_TQ4_Timerstamp_Min_S2"},
            {"action_Reset_Temperatura_Maxima", false, "lineEdit_TQ4_T_Max_S2", "lineEdit_TQ4_Timerstamp_Max_S2"},
        };
        app->Show_Tela_Histortico(EQ_TQ4);
        Escaneia();
        const double quando = 1612368300.0;  // some time in 2021
        for (const Caso& c : casos) {
            for (int s = SENSOR1; s <= SENSOR4; ++s) {
                Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S1 + s];
                r.Minima.store(200);
                r.Maxima.store(900);
                Le(s, 300 + s * 15, quando + 600);  // sensor 2 at 31.5 degrees
                r.Timestamp_Min.store(quando);
                r.Timestamp_Max.store(quando);
            }
            aciona(c.acao);
            for (int s = SENSOR1; s <= SENSOR4; ++s) {
                const Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S1 + s];
                QCOMPARE((c.minima ? r.Minima : r.Maxima).load(), 300 + s * 15);
                QCOMPARE((c.minima ? r.Maxima : r.Minima).load(), c.minima ? 900 : 200);
                QCOMPARE(r.Timestamp_Min.load(), quando);
                QCOMPARE(r.Timestamp_Max.load(), quando);
            }
            // The TQ4 screen's redraw of a scanned TQ4 shows it.
            app->Atualiza_tela_TQ4();
            QCOMPARE(texto(c.caixa), QString("31.5 ºC"));
            QCOMPARE(texto(c.hora), VisualizerApp::Convert_Timestemp_Data_Hora(quando));
            QVERIFY(texto(c.hora) != QString("--:-- - --/--/----"));
        }
        // Nothing else is reset by them.
        QCOMPARE(Read_Registro_RS485[Read_TQ3_TEMP_S1].Minima.load(), 2000);
    }

    // An extreme that no reading reached shows "--" and "--:--": before any
    // scan, and after a reset while the TQ4's values are no readings (stopped,
    // or scanned but not read since). The next reading is an extreme again.
    void extremes_without_a_reading() {
        app->Show_Tela_Histortico(EQ_TQ4);
        const char* const caixas[] = {"lineEdit_TQ4_T_Min_S2", "lineEdit_TQ4_Timerstamp_Min_S2",
                                      "lineEdit_TQ4_T_Max_S2", "lineEdit_TQ4_Timerstamp_Max_S2"};
        auto confere = [&](const QStringList& esperado, const char* onde) {
            QStringList visto;
            for (const char* c : caixas)
                visto << texto(c);
            QVERIFY2(visto == esperado, qPrintable(QString(onde) + ": " + visto.join(" | ")));
        };
        const QStringList vazio = {"--", "--:--", "--", "--:--"};
        confere(vazio, "first opening");

        struct Caso {
            const char* nome;
            bool em_scan;
            bool lido;  // 31.5 degrees read before the reset
            int valor;  // the slot's Value at the reset
        };
        const Caso casos[] = {
            {"stopped, initial value", false, false, 0},
            {"stopped, simulated value", false, true, 280},
            {"stopped, the last reading still in the table", false, true, 315},
            {"scanned, not read since the scan started", true, true, 0},
        };
        const double quando = 1612368300.0;
        for (const Caso& c : casos) {
            Zera_Estatisticas();
            Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S2];
            r.Minima.store(2000);
            r.Maxima.store(0);
            if (c.lido) {
                Escaneia();
                Le(SENSOR2, 315, quando);
            }
            Escaneia(c.em_scan);
            r.Value.store(c.valor);
            aciona("action_Reset_Temperatura_Minima");
            aciona("action_Reset_Temperatura_Maxima");
            QCOMPARE(r.Minima.load(), 2000);
            QCOMPARE(r.Maxima.load(), 0);
            confere(vazio, c.nome);

            Escaneia();
            Le(SENSOR2, 253, quando + 60);
            app->Atualiza_tela_TQ4();
            const QString hora = VisualizerApp::Convert_Timestemp_Data_Hora(quando + 60);
            confere({"25.3 ºC", hora, "25.3 ºC", hora}, c.nome);
            Escaneia(false);
        }
    }

    // The fan running time back to zero; it counts on from there. The
    // transformer timer has no reset here.
    void reset_of_the_fan_timer() {
        app->Show_Tela_Histortico(EQ_TQ4);
        Soma_Timer(TIMER_TQ4_RESF, 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
        Soma_Timer(TIMER_TQ4_TRAFO, 3600);
        TIMER_TQ4_RESF.Anterior.store(86400 * 3);
        TIMER_TQ4_RESF.Valor.store(1);
        app->Atualiza_Linha_Temperatura_TQ4();
        QCOMPARE(texto("lineEdit_TQ4_Time_RESF"), QString("2 dias - 3 horas - 4 minutos - 5 seg"));

        aciona("action_Reset_Horimetro_Ventilacao");
        for (auto* campo : {&TIMER_TQ4_RESF.Dia, &TIMER_TQ4_RESF.Horas, &TIMER_TQ4_RESF.Minuto,
                            &TIMER_TQ4_RESF.Segundos, &TIMER_TQ4_RESF.Anterior})
            QCOMPARE(campo->load(), 0LL);
        QCOMPARE(TIMER_TQ4_RESF.Valor.load(), 1LL);
        QCOMPARE(TIMER_TQ4_TRAFO.Horas.load(), 1LL);
        QCOMPARE(texto("lineEdit_TQ4_Time_RESF"), QString("0 dias - 0 horas - 0 minutos - 0 seg"));
        QCOMPARE(texto("lineEdit_TQ4_Timer_Trafo"), QString("0 dias - 1 hora - 0 minutos - 0 seg"));

        // The first step after the reset only sets Anterior; the next counts.
        Passo_Timer(TIMER_TQ4_RESF, 86400 * 5 + 100, true);
        Passo_Timer(TIMER_TQ4_RESF, 86400 * 5 + 230, true);
        app->Atualiza_Linha_Temperatura_TQ4();
        QCOMPARE(texto("lineEdit_TQ4_Time_RESF"), QString("0 dias - 0 horas - 2 minutos - 10 seg"));
    }

    // Resets of other models, or unknown options, change nothing.
    void resets_for_other_codes_do_nothing() {
        Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S1];
        r.Minima.store(100);
        r.Value.store(500);
        Soma_Timer(TIMER_TQ4_RESF, 70);
        for (int Device : {EQ_TQ3, EQ_TQ9, 0})
            for (int opcao : {0, 1, 2})
                app->Reset_Grandeza(Device, opcao);
        app->Reset_Grandeza(EQ_TQ4, 3);
        app->Reset_Grandeza(EQ_TQ4, -1);
        QCOMPARE(r.Minima.load(), 100);
        QCOMPARE(TIMER_TQ4_RESF.Minuto.load(), 1LL);
        QVERIFY(app->Historico().Janela_Se_Construida() == nullptr);
    }

    // ---------------------------------------------------------------- band chart

    void chart_first_drawing_shows_sensors_one_and_two() {
        Faixa(SENSOR1, 0).store(3600);
        Faixa(SENSOR2, 16).store(1800);
        MyDynamicMplCanvas grafico(nullptr, 10, 9, 70);
        QVERIFY(Mostra(grafico));
        QCOMPARE(grafico.Titulo(), QString("Temperatura de Carga nos Sensores"));
        const QVector<QCPBars*> barras = grafico.Barras();
        QCOMPARE(barras.size(), 2);
        QCOMPARE(barras[0]->name(), QString("Sensor 1"));
        QCOMPARE(barras[1]->name(), QString("Sensor 2"));
        QCOMPARE(barras[0]->brush().color(), QColor(Qt::red));
        QCOMPARE(barras[1]->brush().color().green(), 128);
        QVERIFY(!grafico.Plot()->legend->visible());
        QCOMPARE(Altura(barras[0], 0), 1.0);
        QCOMPARE(Altura(barras[1], 16), 0.5);
        QCOMPARE(Posicao_Desenhada(barras[0], 5), 5.0);
        QCOMPARE(Posicao_Desenhada(barras[1], 5), 5.2);
        QCOMPARE(grafico.Plot()->yAxis->label(), QString("Tempo [h]"));
    }

    // The redraw: four sensors, the tick of each band under its sensor-1 bar,
    // heights in hours, title and legend.
    void chart_redraw_draws_the_four_sensors() {
        Faixa(SENSOR2, 3).store(7200);  // 2 h in "20-30"
        Faixa(SENSOR4, 16).store(900);
        MyDynamicMplCanvas grafico(nullptr, 10, 9, 70);
        QVERIFY(Mostra(grafico));
        grafico.update_figure();

        QCOMPARE(grafico.Titulo(), QString("Tempo X Temperatura nos Sensores"));
        const QVector<QCPBars*> barras = grafico.Barras();
        QCOMPARE(barras.size(), 4);
        const QColor cores[] = {QColor(0, 0, 255), QColor(191, 191, 0), QColor(255, 0, 0), QColor(0, 128, 0)};
        for (int s = 0; s < 4; ++s) {
            QCOMPARE(barras[s]->name(), QStringLiteral("Sensor %1").arg(s + 1));
            QCOMPARE(barras[s]->brush().color(), cores[s]);
            QCOMPARE(barras[s]->width(), 0.2);
            QCOMPARE(barras[s]->data()->size(), 17);
            for (int i = 0; i < 17; ++i)
                QVERIFY(qAbs(Posicao_Desenhada(barras[s], i) - (i + 0.2 * s)) < 1e-9);
        }
        for (int i = 0; i < 17; ++i)
            QCOMPARE(Altura(barras[1], i), i == 3 ? 2.0 : 0.0);
        QCOMPARE(Altura(barras[3], 16), 0.25);
        // The y axis reaches the largest bar.
        QVERIFY(grafico.Plot()->yAxis->range().upper >= 2.0);
        QVERIFY(grafico.Plot()->yAxis->range().upper < 2.5);

        // The labels under the groups, rotated.
        QCPAxis* x = grafico.Plot()->xAxis;
        QCOMPARE(x->tickLabelRotation(), 45.0);
        auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(x->ticker());
        QVERIFY(ticker);
        QCOMPARE(ticker->ticks().size(), 17);
        QCOMPARE(ticker->ticks().value(3), QString("20a30"));
        QCOMPARE(ticker->ticks().value(0), QString("OFF"));
        QCOMPARE(ticker->ticks().value(16), QString("150a200"));
        QVERIFY(x->range().upper > 16.6);  // the last group and its label are inside
        // A label the widget would clip is not drawn: the last one, rotated, fits.
        const QFontMetrics fm(x->tickLabelFont());
        const double alcance = (fm.horizontalAdvance(QStringLiteral("150a200")) + fm.height()) * std::cos(M_PI / 4);
        QVERIFY2(
            x->coordToPixel(16) + alcance <= grafico.Plot()->width(),
            qPrintable(
                QStringLiteral("%1 + %2 > %3").arg(x->coordToPixel(16)).arg(alcance).arg(grafico.Plot()->width())));

        QCPLegend* legenda = grafico.Plot()->legend;
        QVERIFY(legenda->visible());
        QCOMPARE(legenda->itemCount(), 4);
        QCOMPARE(legenda->font().pointSize(), 15);

        // A second redraw replaces the bars.
        grafico.update_figure();
        QCOMPARE(grafico.Barras().size(), 4);
        QCOMPARE(legenda->itemCount(), 4);
    }

    // "Anterior" (a time key) and "Total" are no bands.
    void chart_never_draws_anterior_or_total() {
        for (int s = SENSOR1; s <= SENSOR4; ++s) {
            Tabela_TQ4(s)[TEMP_ANTERIOR].store(86400L * 31);
            Tabela_TQ4(s)[TEMP_TOTAL].store(3600L * 1000);
        }
        Faixa(SENSOR3, 0).store(3600);
        MyDynamicMplCanvas grafico;
        grafico.update_figure();
        double maior = 0;
        for (QCPBars* b : grafico.Barras())
            for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
                maior = std::max(maior, it->value);
        QCOMPARE(maior, 1.0);
        QVERIFY(grafico.Plot()->yAxis->range().upper < 2.0);
    }

    // All tables at 0: empty groups under the 17 labels, and the legend.
    void chart_with_empty_tables() {
        MyDynamicMplCanvas grafico;
        grafico.update_figure();
        for (QCPBars* b : grafico.Barras())
            for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
                QCOMPARE(it->value, 0.0);
        QCOMPARE(grafico.Plot()->yAxis->range().lower, 0.0);
        QVERIFY(grafico.Plot()->yAxis->range().upper > 0.0);
        QCOMPARE(grafico.Plot()->legend->itemCount(), 4);
    }

    // The timer redraws by itself.
    void chart_timer_redraws() {
        MyDynamicMplCanvas grafico;
        QCOMPARE(grafico.Barras().size(), 2);
        grafico.Timer().setInterval(20);
        QTRY_COMPARE(grafico.Barras().size(), 4);
        QCOMPARE(grafico.Titulo(), QString("Tempo X Temperatura nos Sensores"));
    }
};

QTEST_MAIN(TestHistory)
#include "test_history.moc"
