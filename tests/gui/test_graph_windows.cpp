// The graph windows offscreen, driven through their buttons: opening while not
// scanning, the mirrored sensor buttons, "Limpar Gráfico", "Fechar" answered No,
// closing from the frame with Yes, "Atualizar" in each mode, "..." cancelled and
// a file chosen there (plotted at once, named in the log tab),
// the TQ9's empty log tab until "Atualizar", and the TQ4 screen's action.

#include "GuiTestSupport.h"

#include "VisualizerApp.h"
#include "graphs/Janelas_Grafico.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using guitest::Widget;

namespace {

// Answers the next modal window (a question box or a file dialog) with `acao`.
void Responde(std::function<void(QWidget*)> acao) {
    auto* tentativa = new QTimer;
    tentativa->setInterval(20);
    QObject::connect(tentativa, &QTimer::timeout, [tentativa, acao] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isModal()) {
                tentativa->stop();
                tentativa->deleteLater();
                acao(w);
                return;
            }
        }
    });
    tentativa->start();
}

void Responde_Pergunta(QMessageBox::StandardButton botao, QString* texto = nullptr) {
    Responde([botao, texto](QWidget* w) {
        auto* caixa = qobject_cast<QMessageBox*>(w);
        QVERIFY(caixa);
        if (texto)
            *texto = caixa->windowTitle() + QLatin1Char('|') + caixa->text();
        caixa->button(botao)->click();
    });
}

int Pontos(QCPGraph* g) { return g->data()->size(); }

}  // namespace

class TestGraphWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;
    std::filesystem::path base;

    QMainWindow* janela(int Device) { return app->Grafico(Device)->Janela(); }
    QPushButton* botao(int Device, const char* nome) { return Widget<QPushButton>(janela(Device), nome); }
    QPushButton* sensor(int Device, int s, int Opcao) { return app->Grafico(Device)->Botao_Sensor(s, Opcao); }
    Draw_Run_Plot& draw(int Device) { return *app->Draw_Run(Device); }

    void Log(int Device, const std::string& linhas) {
        std::filesystem::create_directories(base / "Log");
        const int endereco = (supervisorio_Modbus().*Modelo_Grafico_Do(Device)->Get_Address)();
        std::ofstream(base / "Log" / tq::records::Nome_Log(Device, endereco), std::ios::trunc) << linhas;
    }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        base = std::filesystem::path(ambiente->path().toStdString()) / "base";
        tq::records::Set_Diretorio_Registros(base);
    }
    void cleanupTestCase() {
        tq::records::Set_Diretorio_Registros({});
        ambiente.reset();
    }
    void init() {
        guitest::Estado_Inicial();
        supervisorio_Modbus().Set_SerialEnable(COM_RS485);
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() { app.reset(); }

    void sem_scan_mostra_erro_de_comunicacao() {
        app->Abre_Grafico_TQ(EQ_TQ4);
        QVERIFY(app->Tela_Error()->isVisible());
        QVERIFY(!app->Grafico(EQ_TQ4)->Janela_Se_Construida());
    }

    void abre_pela_tela_TQ4() {
        Log(EQ_TQ4, tq::records::Formata_Linha_Log(1, 29, 253, 1600000000.5));
        app->Scan_Equipamento(true);
        Widget<QAction>(app->Tela_App_TQ4(), "action_Grafico_TQ4")->trigger();
        QMainWindow* j = janela(EQ_TQ4);
        QVERIFY(j->isVisible());
        QCOMPARE(j->windowTitle(), QStringLiteral("Gráfico Tq4"));
        // Its size, unless the platform's font needs a wider row of buttons.
        QCOMPARE(j->size(), QSize(std::max(640, j->minimumSizeHint().width()), 480));
        QCOMPARE(Widget<QTabWidget>(j, "Escolha_Tela")->currentIndex(), 0);
        QVERIFY(draw(EQ_TQ4).position_update_timer()->isActive());
        // The TQ4 shows its relay's log at once.
        QCOMPARE(Pontos(draw(EQ_TQ4).timestamp_Log(1)), 1);
        QCOMPARE(draw(EQ_TQ4).timestamp_Log(1)->data()->constBegin()->value, 25.3);
        // The plots sit in their areas.
        QCOMPARE(draw(EQ_TQ4).get_scrolling_timestamp_plot_widget()->parentWidget(),
                 Widget<QWidget>(j, "Area_Online_TQ4"));
        QCOMPARE(draw(EQ_TQ4).Plot_Log()->parentWidget(), Widget<QWidget>(j, "Area_Log_TQ4"));
        app->Scan_Equipamento(false);
    }

    // Each sensor's two buttons stand for one flag; opening twice binds once.
    void botoes_espelhados() {
        app->Scan_Equipamento(true);
        app->Abre_Grafico_TQ(EQ_TQ4);
        app->Abre_Grafico_TQ(EQ_TQ4);
        Draw_Run_Plot& d = draw(EQ_TQ4);
        d.plot_updater();
        QCOMPARE(Pontos(d.timestamp_Sensor(2)), 1);

        QTest::mouseClick(sensor(EQ_TQ4, 2, 1), Qt::LeftButton);
        QVERIFY(!sensor(EQ_TQ4, 2, 1)->isChecked());
        QVERIFY(!sensor(EQ_TQ4, 2, 0)->isChecked());
        QVERIFY(!d.show_graphic_S2());
        QVERIFY(d.show_graphic_S1() && d.show_graphic_S3() && d.show_graphic_S4());
        d.plot_updater();
        QCOMPARE(Pontos(d.timestamp_Sensor(2)), 0);
        QCOMPARE(Pontos(d.timestamp_Sensor(1)), 2);

        QTest::mouseClick(sensor(EQ_TQ4, 2, 0), Qt::LeftButton);
        QVERIFY(sensor(EQ_TQ4, 2, 0)->isChecked());
        QVERIFY(sensor(EQ_TQ4, 2, 1)->isChecked());
        QVERIFY(d.show_graphic_S2());

        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Clear_Grafico"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Sensor(1)), 0);
        QCOMPARE(d.Sensor(1).Tamanho(), 0);
        app->Scan_Equipamento(false);
    }

    void fechar_respondido_nao() {
        app->Scan_Equipamento(true);
        app->Abre_Grafico_TQ(EQ_TQ4);
        Draw_Run_Plot& d = draw(EQ_TQ4);
        d.plot_updater();
        QString pergunta;
        Responde_Pergunta(QMessageBox::No, &pergunta);
        Widget<QAction>(janela(EQ_TQ4), "actionFechar")->trigger();
        QCOMPARE(pergunta, QStringLiteral("Warning...|Fechar o gráfico?"));
        QVERIFY(janela(EQ_TQ4)->isVisible());
        QVERIFY(!d.StartStopGraphic());
        Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.store(900);
        d.plot_updater();
        QCOMPARE(Pontos(d.timestamp_Sensor(1)), 1);  // frozen

        // Opening again runs the live plot again.
        app->Abre_Grafico_TQ(EQ_TQ4);
        QVERIFY(d.StartStopGraphic());
        d.plot_updater();
        QCOMPARE(Pontos(d.timestamp_Sensor(1)), 2);
        app->Scan_Equipamento(false);
    }

    void fechar_pela_moldura_com_sim() {
        app->Scan_Equipamento(true);
        app->Abre_Grafico_TQ(EQ_TQ3);
        QCOMPARE(janela(EQ_TQ3)->windowTitle(), QStringLiteral("Gráfico Tq3"));
        QVERIFY(draw(EQ_TQ3).StartStopGraphic());
        Responde_Pergunta(QMessageBox::Yes);
        QVERIFY(janela(EQ_TQ3)->close());
        QVERIFY(!janela(EQ_TQ3)->isVisible());
        QVERIFY(!draw(EQ_TQ3).StartStopGraphic());
        // The graph object keeps its log and buffers for the next opening.
        app->Abre_Grafico_TQ(EQ_TQ3);
        QVERIFY(janela(EQ_TQ3)->isVisible());
        QVERIFY(draw(EQ_TQ3).StartStopGraphic());
        app->Scan_Equipamento(false);
    }

    void atualizar_em_cada_modo() {
        app->Scan_Equipamento(true);
        Log(EQ_TQ4, tq::records::Formata_Linha_Log(1, 30, 100, 5));
        app->Abre_Grafico_TQ(EQ_TQ4);
        app->Abre_Grafico_TQ(EQ_TQ3);
        app->Abre_Grafico_TQ(EQ_TQ9);
        Draw_Run_Plot& d = draw(EQ_TQ4);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 1);
        Log(EQ_TQ4, tq::records::Formata_Linha_Log(1, 30, 100, 5) + tq::records::Formata_Linha_Log(1, 30, 110, 6));

        supervisorio_Modbus().Set_SerialEnable(COM_TCP);
        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 1);
        QCOMPARE(app->FlagAtualizaDadosFirebase.load(), 0);

        // Only the last request before the cloud cycle is served.
        supervisorio_Modbus().Set_SerialEnable(COM_FIREBASE);
        QTest::mouseClick(botao(EQ_TQ3, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(app->FlagAtualizaDadosFirebase.load(), EQ_TQ3);
        QTest::mouseClick(botao(EQ_TQ9, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(app->FlagAtualizaDadosFirebase.load(), EQ_TQ9);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 1);

        supervisorio_Modbus().Set_SerialEnable(COM_RS485);
        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 2);

        // Hidden on the log tab: gone at the next "Atualizar", back after it.
        QTest::mouseClick(sensor(EQ_TQ4, 2, 1), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 2);
        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 0);
        QTest::mouseClick(sensor(EQ_TQ4, 2, 1), Qt::LeftButton);
        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 2);

        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Clear_Log"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(2)), 0);
        app->Scan_Equipamento(false);
    }

    // "...": the dialog opens on the relay's log folder with the model's logs;
    // cancelled, nothing changes; a file chosen is plotted at once and the log
    // tab names it; "Atualizar" reads it again; a file that does not read is
    // named, with the file the curves still come from; opening the window again
    // goes back to the relay's own log.
    void procurar_arquivo() {
        app->Scan_Equipamento(true);
        Log(EQ_TQ4, tq::records::Formata_Linha_Log(1, 31, 100, 5));
        app->Abre_Grafico_TQ(EQ_TQ4);
        Draw_Run_Plot& d = draw(EQ_TQ4);
        QCOMPARE(Pontos(d.timestamp_Log(3)), 1);
        QVERIFY(botao(EQ_TQ4, "pushButton_Browse")->maximumWidth() <= 20);
        Widget<QTabWidget>(janela(EQ_TQ4), "Escolha_Tela")->setCurrentIndex(1);  // the log tab, where "..." is
        auto* rotulo = Widget<QLabel>(janela(EQ_TQ4), "label_Arquivo_Log");
        const std::filesystem::path proprio = d.pathfileSerial;
        const QString texto_proprio =
            QStringLiteral("Arquivo: ") + QDir::toNativeSeparators(QString::fromStdString(proprio.u8string()));
        QCOMPARE(rotulo->text(), texto_proprio);

        // Cancelled.
        QString pasta, filtro;
        Responde([&](QWidget* w) {
            auto* dialogo = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialogo);
            pasta = dialogo->directory().absolutePath();
            filtro = dialogo->nameFilters().join(QLatin1Char('|'));
            dialogo->reject();
        });
        {
            guitest::CapturaConsole console;
            QTest::mouseClick(botao(EQ_TQ4, "pushButton_Browse"), Qt::LeftButton);
            QCOMPARE(console.conta(""), 0);
        }
        QCOMPARE(pasta, QDir(QString::fromStdString(proprio.parent_path().u8string())).absolutePath());
        QCOMPARE(filtro, QStringLiteral("Log do TQ4 (*.TQ4)|Todos os arquivos (*)"));
        QCOMPARE(d.pathfileSerial, proprio);
        QCOMPARE(rotulo->text(), texto_proprio);
        QCOMPARE(Pontos(d.timestamp_Log(3)), 1);

        // Chosen: plotted without "Atualizar".
        const auto escolhe = [&](const QString& arquivo) {
            Responde([arquivo](QWidget* w) {
                auto* dialogo = qobject_cast<QFileDialog*>(w);
                QVERIFY(dialogo);
                // Typed in the dialog's name field, as an operator would.
                Widget<QLineEdit>(dialogo, "fileNameEdit")->setText(arquivo);
                static_cast<QDialog*>(dialogo)->accept();
            });
            QTest::mouseClick(botao(EQ_TQ4, "pushButton_Browse"), Qt::LeftButton);
        };
        const QString outro = ambiente->path() + QStringLiteral("/outro.TQ4");
        std::ofstream(outro.toStdString()) << tq::records::Formata_Linha_Log(4, 32, 10, 1);
        escolhe(outro);
        QCOMPARE(Pontos(d.timestamp_Log(3)), 0);
        QCOMPARE(Pontos(d.timestamp_Log(4)), 1);
        const QString texto_outro = QStringLiteral("Arquivo: ") + QDir::toNativeSeparators(outro);
        QCOMPARE(rotulo->text(), texto_outro);
        QCOMPARE(rotulo->toolTip(), texto_outro);
        // One line above the plot, cut short in the middle when the window is narrow, never widening it.
        QVERIFY(rotulo->minimumSizeHint().width() < rotulo->fontMetrics().horizontalAdvance(texto_outro));
        QApplication::processEvents();  // the layout's pending request
        QCOMPARE(rotulo->height(), rotulo->sizeHint().height());

        // "Atualizar" reads the chosen file again (the serial mode).
        std::ofstream(outro.toStdString(), std::ios::app) << tq::records::Formata_Linha_Log(4, 32, 20, 2);
        QTest::mouseClick(botao(EQ_TQ4, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(Pontos(d.timestamp_Log(4)), 2);

        // A file that does not read: named, and the curves stay those of the file before.
        const QString ruim = ambiente->path() + QStringLiteral("/ruim.TQ4");
        std::ofstream(ruim.toStdString()) << "A1,R32,Vdez,T1\n";
        escolhe(ruim);
        QCOMPARE(Pontos(d.timestamp_Log(4)), 2);
        QCOMPARE(rotulo->text(), QStringLiteral("Não foi possível ler %1; o gráfico mostra %2.")
                                     .arg(QDir::toNativeSeparators(ruim), QDir::toNativeSeparators(outro)));

        // Opened again: the relay's own log.
        app->Abre_Grafico_TQ(EQ_TQ4);
        QCOMPARE(d.pathfileSerial, proprio);
        QCOMPARE(Pontos(d.timestamp_Log(3)), 1);
        QCOMPARE(rotulo->text(), texto_proprio);
        app->Scan_Equipamento(false);
    }

    void tq9_sem_log_ate_atualizar() {
        app->Scan_Equipamento(true);
        Log(EQ_TQ9, tq::records::Formata_Linha_Log(1, 108, 1250, 5));
        app->Abre_Grafico_TQ(EQ_TQ9);
        QMainWindow* j = janela(EQ_TQ9);
        QCOMPARE(j->windowTitle(), QStringLiteral("Gráfico Tq9"));
        QCOMPARE(j->size(), QSize(std::max(972, j->minimumSizeHint().width()), 480));
        for (int s = 1; s <= 9; ++s) {
            QVERIFY(sensor(EQ_TQ9, s, 0)->isChecked());
            QVERIFY(sensor(EQ_TQ9, s, 1)->isChecked());
            QCOMPARE(sensor(EQ_TQ9, s, 1)->text(), QStringLiteral("Sensor %1").arg(s));
        }
        QCOMPARE(Pontos(draw(EQ_TQ9).timestamp_Log(9)), 0);
        QTest::mouseClick(botao(EQ_TQ9, "pushButton_Atualizar"), Qt::LeftButton);
        QCOMPARE(Pontos(draw(EQ_TQ9).timestamp_Log(9)), 1);
        QCOMPARE(draw(EQ_TQ9).timestamp_Log(9)->data()->constBegin()->value, 25.0);
        app->Scan_Equipamento(false);
    }
};

QTEST_MAIN(TestGraphWindows)
#include "test_graph_windows.moc"
