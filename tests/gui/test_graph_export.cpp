// "Exportar CSV" and "Exportar imagem" of the graph windows offscreen: the CSV
// of the shown tab's visible range (live and log, a gap, a hidden sensor, an
// empty range), the PNG and PDF, a folder that cannot take the file, and the
// menu action answered through its file dialog. Local time is fixed at UTC-3.

#include "GuiTestSupport.h"

#include "VisualizerApp.h"
#include "graphs/Janelas_Grafico.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

using guitest::Widget;

namespace {

QByteArray Conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Arquivos(const QString& pasta) {
    return QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestGraphExport : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;
    std::filesystem::path base;
    QString saida;  // a fresh folder per test

    Janela_Grafico& grafico(int Device) { return *app->Grafico(Device); }
    Draw_Run_Plot& draw(int Device) { return *app->Draw_Run(Device); }
    QMessageBox* mensagem(int Device) {
        return grafico(Device).Janela()->findChild<QMessageBox*>(QStringLiteral("Mensagem_Exportacao"));
    }
    void Aba(int Device, int n) { Widget<QTabWidget>(grafico(Device).Janela(), "Escolha_Tela")->setCurrentIndex(n); }

    void Log(int Device, const std::string& linhas) {
        std::filesystem::create_directories(base / "Log");
        const int endereco = (supervisorio_Modbus().*Modelo_Grafico_Do(Device)->Get_Address)();
        std::ofstream(base / "Log" / tq::records::Nome_Log(Device, endereco), std::ios::trunc) << linhas;
    }

private slots:
    void initTestCase() {
        ::setenv("TZ", "<-03>3", 1);
        ::tzset();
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
        static int n = 0;
        saida = ambiente->path() + QStringLiteral("/saida%1").arg(++n);
        QDir().mkpath(saida);
    }
    void cleanup() {
        app->Scan_Equipamento(false);
        app.reset();
    }

    // Live tab: one row per sample time with its milliseconds; a sensor whose
    // read failed has an empty cell; a hidden sensor has no column.
    void csv_da_aba_ao_vivo() {
        app->Scan_Equipamento(true);
        app->Abre_Grafico_TQ(EQ_TQ4);
        Draw_Run_Plot& d = draw(EQ_TQ4);
        d.position_update_timer()->stop();
        double agora = 1600000000.5;  // 2020-09-13T12:26:40.5Z
        d.Relogio = [&agora] { return agora; };
        QTest::mouseClick(grafico(EQ_TQ4).Botao_Sensor(4, 0), Qt::LeftButton);
        for (int s = 0; s < 4; ++s)
            Registra_Leitura(Read_TQ4_TEMP_S1 + s, 253 + 10 * s);
        d.plot_updater();
        Registra_Falha_Leitura(Read_TQ4_TEMP_S2);
        agora += 0.5;
        d.plot_updater();

        const QString csv = saida + QStringLiteral("/ao_vivo.csv");
        QVERIFY(grafico(EQ_TQ4).Exporta_Csv(csv));
        QCOMPARE(QString::fromUtf8(Conteudo(csv)),
                 QStringLiteral("Data e hora,Sensor 1 (°C),Sensor 2 (°C),Sensor 3 (°C)\r\n"
                                "2020-09-13T09:26:40.500-03:00,25.3,26.3,27.3\r\n"
                                "2020-09-13T09:26:41.000-03:00,25.3,,27.3\r\n"));
        QCOMPARE(Arquivos(saida), QStringList{QStringLiteral("ao_vivo.csv")});
    }

    // Log tab: only the points of the visible range; a time at which one sensor
    // has a point and another none; an empty range gives the header alone.
    void csv_da_aba_log_e_faixa_vazia() {
        app->Scan_Equipamento(true);
        using tq::records::Formata_Linha_Log;
        Log(EQ_TQ4, Formata_Linha_Log(1, 29, 253, 1600000000) + Formata_Linha_Log(1, 30, 260, 1600000000) +
                        Formata_Linha_Log(1, 29, 254, 1600000001) + Formata_Linha_Log(1, 31, 1234, 1600000500));
        app->Abre_Grafico_TQ(EQ_TQ4);
        Aba(EQ_TQ4, 1);
        QCOMPARE(grafico(EQ_TQ4).Plot_Mostrado(), draw(EQ_TQ4).Plot_Log());
        draw(EQ_TQ4).Plot_Log()->xAxis->setRange(1599999990, 1600000010);  // the last point out of view

        const QString csv = saida + QStringLiteral("/log.csv");
        QVERIFY(grafico(EQ_TQ4).Exporta_Csv(csv));
        QCOMPARE(QString::fromUtf8(Conteudo(csv)),
                 QStringLiteral("Data e hora,Sensor 1 (°C),Sensor 2 (°C),Sensor 3 (°C),Sensor 4 (°C)\r\n"
                                "2020-09-13T09:26:40-03:00,25.3,26.0,,\r\n"
                                "2020-09-13T09:26:41-03:00,25.4,,,\r\n"));

        draw(EQ_TQ4).Plot_Log()->xAxis->setRange(1500000000, 1500000010);
        QVERIFY(grafico(EQ_TQ4).Exporta_Csv(csv));  // replaces the previous export
        QCOMPARE(QString::fromUtf8(Conteudo(csv)),
                 QStringLiteral("Data e hora,Sensor 1 (°C),Sensor 2 (°C),Sensor 3 (°C),Sensor 4 (°C)\r\n"));
        QVERIFY(!mensagem(EQ_TQ4));
    }

    // The plot of each model's window as PNG (loadable, the plot's size) and PDF.
    void imagem_png_e_pdf() {
        app->Scan_Equipamento(true);
        for (int Device : {EQ_TQ3, EQ_TQ4, EQ_TQ9}) {
            app->Abre_Grafico_TQ(Device);
            QCustomPlot* plot = grafico(Device).Plot_Mostrado();
            const QString png = saida + QStringLiteral("/grafico_%1.png").arg(Device);
            QVERIFY(grafico(Device).Exporta_Imagem(png));
            const QImage imagem(png);
            QVERIFY(!imagem.isNull());
            QCOMPARE(imagem.size(), plot->size() * plot->devicePixelRatioF());
            const QString pdf = saida + QStringLiteral("/grafico_%1.PDF").arg(Device);
            QVERIFY(grafico(Device).Exporta_Imagem(pdf));
            QVERIFY(Conteudo(pdf).startsWith("%PDF"));
        }
        QCOMPARE(Arquivos(saida).size(), 6);  // no temporary file left behind
    }

    // A folder that cannot take the file: a message box, and no file at all.
    void falha_de_gravacao_nao_deixa_arquivo() {
        app->Scan_Equipamento(true);
        app->Abre_Grafico_TQ(EQ_TQ4);
        QDir(saida).mkdir(QStringLiteral("ocupado.csv"));  // a folder where the file should go
        const QString inexistente = saida + QStringLiteral("/nao_existe/x");
        struct Caso {
            QString caminho;
            bool imagem;
        };
        std::vector<Caso> casos{{inexistente + QStringLiteral(".csv"), false},
                                {inexistente + QStringLiteral(".png"), true},
                                {saida + QStringLiteral("/ocupado.csv"), false},
                                {saida + QStringLiteral("/ocupado.csv"), true}};
        const QString somente_leitura = saida + QStringLiteral("/somente_leitura");
        if (::geteuid() != 0) {  // permissions do not stop root
            QDir().mkpath(somente_leitura);
            QFile::setPermissions(somente_leitura, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            casos.push_back({somente_leitura + QStringLiteral("/x.csv"), false});
            casos.push_back({somente_leitura + QStringLiteral("/x.png"), true});
        }
        for (const Caso& c : casos) {
            const QByteArray nome = c.caminho.toUtf8();
            if (mensagem(EQ_TQ4))
                mensagem(EQ_TQ4)->hide();
            const bool ok =
                c.imagem ? grafico(EQ_TQ4).Exporta_Imagem(c.caminho) : grafico(EQ_TQ4).Exporta_Csv(c.caminho);
            QVERIFY2(!ok, nome.constData());
            QVERIFY2(mensagem(EQ_TQ4) && mensagem(EQ_TQ4)->isVisible(), nome.constData());
            QVERIFY2(!mensagem(EQ_TQ4)->isModal(), nome.constData());
            QVERIFY2(mensagem(EQ_TQ4)->text().contains(c.caminho), nome.constData());
        }
        // A disk that fills up on the way (a file size limit, which binds root
        // too): the previous export stays as it was, nothing else is left.
        {
            QFile antigo(saida + QStringLiteral("/antigo.csv"));
            QVERIFY(antigo.open(QIODevice::WriteOnly));
            antigo.write("antigo");
            antigo.close();
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit antes{};
            ::getrlimit(RLIMIT_FSIZE, &antes);
            rlimit limite = antes;
            limite.rlim_cur = 40;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limite), 0);
            const bool csv = grafico(EQ_TQ4).Exporta_Csv(antigo.fileName());
            const bool png = grafico(EQ_TQ4).Exporta_Imagem(saida + QStringLiteral("/cheio.png"));
            const bool pdf = grafico(EQ_TQ4).Exporta_Imagem(saida + QStringLiteral("/cheio.pdf"));
            ::setrlimit(RLIMIT_FSIZE, &antes);
            QVERIFY(!csv);
            QVERIFY(!png);
            QVERIFY(!pdf);
            QCOMPARE(Conteudo(antigo.fileName()), QByteArray("antigo"));
            QVERIFY(mensagem(EQ_TQ4)->text().contains(QStringLiteral("cheio.pdf")));
        }
        QStringList esperados{QStringLiteral("antigo.csv"), QStringLiteral("ocupado.csv")};
        if (::geteuid() != 0)
            esperados << QStringLiteral("somente_leitura");
        QCOMPARE(Arquivos(saida), esperados);
        QVERIFY(QFileInfo(saida + QStringLiteral("/ocupado.csv")).isDir());
        if (::geteuid() != 0) {
            QCOMPARE(Arquivos(somente_leitura), QStringList{});
            QFile::setPermissions(somente_leitura,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    // The menu actions ask where through a file dialog; a name without a
    // suffix gets the chosen type's.
    void acoes_do_menu() {
        app->Scan_Equipamento(true);
        app->Abre_Grafico_TQ(EQ_TQ9);
        QMainWindow* j = grafico(EQ_TQ9).Janela();
        auto* csv = Widget<QAction>(j, "actionExportar_CSV");
        auto* imagem = Widget<QAction>(j, "actionExportar_Imagem");
        QCOMPARE(csv->text(), QStringLiteral("Exportar CSV"));
        QCOMPARE(imagem->text(), QStringLiteral("Exportar imagem"));
        for (QAction* a : {csv, imagem}) {
            const QString nome = saida + (a == csv ? QStringLiteral("/pelo_menu") : QStringLiteral("/imagem"));
            QString titulo;
            auto* tentativa = new QTimer;
            tentativa->setInterval(20);
            QObject::connect(tentativa, &QTimer::timeout, [tentativa, nome, &titulo] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* dialogo = qobject_cast<QFileDialog*>(w); dialogo && dialogo->isVisible()) {
                        tentativa->stop();
                        tentativa->deleteLater();
                        titulo = dialogo->windowTitle();
                        // typed in, as the operator does (selectFile races the folder's listing)
                        Widget<QLineEdit>(dialogo, "fileNameEdit")->setText(nome);
                        static_cast<QDialog*>(dialogo)->accept();
                        return;
                    }
                }
            });
            tentativa->start();
            a->trigger();
            QCOMPARE(titulo, a->text());
        }
        QCOMPARE(Conteudo(saida + QStringLiteral("/pelo_menu.csv")).left(22), QByteArray("Data e hora,Sensor 1 ("));
        QVERIFY2(!QImage(saida + QStringLiteral("/imagem.png")).isNull(),
                 qPrintable(Arquivos(saida).join(QLatin1Char(' ')) +
                            (mensagem(EQ_TQ9) ? mensagem(EQ_TQ9)->text() : QString())));
    }
};

QTEST_MAIN(TestGraphExport)
#include "test_graph_export.moc"
