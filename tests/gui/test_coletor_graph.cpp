// The desktop program's graph window plots a log the site collector wrote: the
// file chosen with "..." in its log tab is drawn at once and named there.

#include "GuiTestSupport.h"
#include "ModbusPeers.h"

#include "coletor/Coletor.h"
#include "coletor/Registro_Servico.h"
#include "VisualizerApp.h"
#include "graphs/Draw_Run_Plot.h"
#include "graphs/Janelas_Grafico.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>

// Runs two collector cycles against a Modbus TCP peer, then opens the resulting log in the desktop
// program's TQ4 graph and compares each plotted point with what was served. The collector's half
// comes first and is closed before the program is built, so the log file is the only thing that
// passes between them. The sample times are kept aside during collection to check the time axis
// later.
class TestColetorGraph : public QObject {
    Q_OBJECT

private slots:
    void grafico_plota_log_do_coletor() {
        guitest::AmbienteTemporario ambiente;
        // Discards the collector's messages during the test; the nullptr call after the collector
        // is gone removes this receiver.
        tq::coletor::Troca_Receptor_Registro([](tq::coletor::Nivel, const std::string&) {});
        ModbusTcpPeer peer({}, 7, true);
        tq::coletor::Configuracao c;
        c.site = "se";
        c.log_dir = (ambiente.path() + QStringLiteral("/coletor")).toStdString();
        tq::coletor::Config_Linha l;
        l.nome = "gw-1";
        l.serial = false;
        l.host = peer.host();
        l.porta_tcp = peer.port();
        c.linhas.push_back(l);
        // The relay refers to its line by name, so "gw-1" must equal l.nome. That name and address
        // 7 also form the log path checked below.
        c.reles.push_back({"trafo-7", EQ_TQ4, "gw-1", 7});
        std::vector<double> tempos;
        {
            tq::coletor::Coletor coletor(c);
            for (int ciclo = 0; ciclo < 2; ++ciclo) {
                // Four consecutive registers from 29, in tenths of a degree. Only the first
                // changes, 451 then 452, so the two cycles can be told apart on the plot.
                peer.setHoldingRegisters(29, {static_cast<uint16_t>(451 + ciclo), 0, 300, 1200});
                coletor.Uma_Vez(true);  // one cycle of the service, its log lines written
                tempos.push_back(coletor.Reles()[0]->Instantaneo().tempo);
                // Keeps the two samples apart in time, so that their keys on the time axis differ.
                QTest::qWait(20);
            }
        }
        tq::coletor::Troca_Receptor_Registro(nullptr);

        const QString arquivo =
            QString::fromStdString((std::filesystem::path(c.log_dir) / "gw-1" / "Log" / "LogAddress_7.TQ4").u8string());
        QVERIFY(QFileInfo::exists(arquivo));

        guitest::Estado_Inicial();
        supervisorio_Modbus().Set_SerialEnable(COM_RS485);
        VisualizerApp app;
        app.timer->stop();
        app.Scan_Equipamento(true);
        app.Abre_Grafico_TQ(EQ_TQ4);
        QWidget* janela = app.Grafico(EQ_TQ4)->Janela();
        // The file dialog of "...", answered with the collector's file typed in its name field.
        QTimer::singleShot(0, [arquivo] {
            // Queued before the click because the click blocks inside the modal dialog; this runs
            // from the dialog's own event loop. The field name looked up below belongs to Qt's own
            // file dialog, not to a native one.
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            guitest::Widget<QLineEdit>(dialogo, "fileNameEdit")->setText(arquivo);
            // QFileDialog makes accept() protected, so it is called through QDialog, where it is
            // public. Being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(dialogo)->accept();
        });
        QTest::mouseClick(guitest::Widget<QPushButton>(janela, "pushButton_Browse"), Qt::LeftButton);

        Draw_Run_Plot& d = *app.Draw_Run(EQ_TQ4);
        // One row per sensor, one column per cycle: 451 and 452 become 45.1 and 45.2, and 1200
        // becomes 120.
        const double graus[4][2] = {{45.1, 45.2}, {0, 0}, {30, 30}, {120, 120}};
        for (int s = 1; s <= 4; ++s) {
            QCPGraph* g = d.timestamp_Log(s);
            // Also guards the loop below, which indexes two times and two values.
            QCOMPARE(g->data()->size(), 2);
            int i = 0;
            for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it, ++i) {
                // Points come sorted by time, the order in which the cycles stored theirs, so
                // index i is the same sample in both.
                QCOMPARE(it->key, tempos[static_cast<std::size_t>(i)]);
                QCOMPARE(it->value, graus[s - 1][i]);
            }
        }
        QCOMPARE(guitest::Widget<QLabel>(janela, "label_Arquivo_Log")->text(),
                 QStringLiteral("Arquivo: ") + QDir::toNativeSeparators(arquivo));
        app.Scan_Equipamento(false);
    }
};

QTEST_MAIN(TestColetorGraph)
#include "test_coletor_graph.moc"
