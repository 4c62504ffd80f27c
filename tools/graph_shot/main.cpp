// Pictures of the README: the TQ4 screen and its graph window on the log tab,
// holding a day of the relay emulator's TQ4 temperatures (one read cycle a
// minute, written in the log writer's format), with the live tab sampled from
// the same relay.
//
//   graph_shot <output folder> [--all: also the TQ3 and TQ9 graph windows]
//   graph_shot <output folder> --history: instead, the TQ4 history window (its
//       table and its band chart) and the TQ4 variable map, the statistics
//       rebuilt from that day as the cloud mode's replay does
//   (needs a display: scripts/readme_shots.sh)
#include "Rele_Emulado.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Grafico_Faixas.h"
#include "graphs/Janelas_Grafico.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Equipamentos.h"
#include "screens/Historico_TQ4.h"
#include "screens/Mapas.h"

#include <modbus.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QMainWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: graph_shot <output folder>\n");
        return 2;
    }
    const QString saida = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const bool todas = argc > 2 && std::string(argv[2]) == "--all";
    const bool historia = argc > 2 && std::string(argv[2]) == "--history";
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Supervisorio_Modbus& link = Inicia_Supervisorio_Modbus();
    tq::records::Set_Diretorio_Registros(dir.path().toStdString());
    Inicializa_Mapa_Registros();

    // A day of the emulated relay, its daily load cycle over 24 hours.
    Mapa_Unidade mapa;
    mapa.mapping = modbus_mapping_new(0, 0, 200, 0);
    mapa.tipo.assign(200, Tipo_Registro::Nenhum);
    mapa.dono.assign(200, nullptr);
    Opcoes_Temperatura opcoes;
    opcoes.periodo = 86400;
    Rele_Emulado rele(
        EQ_TQ4, mapa, [](int slot) { return Read_Registro_RS485[slot].Registry; }, 1536, opcoes);
    const int endereco = link.Get_Address_TQ4();
    const double fim = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const double inicio = fim - 86400;
    std::string linhas;
    for (double t = 0; t <= 86400; t += 60) {
        rele.Atualiza(t);
        for (int s = 0; s < 4; ++s) {
            const int slot = Read_TQ4_TEMP_S1 + s;
            linhas += tq::records::Formata_Linha_Log(endereco, Read_Registro_RS485[slot].Registry, rele.Le_Slot(slot),
                                                     inicio + t + s * 0.001);
        }
    }
    tq::records::Acrescenta_Linha(tq::records::Pasta_Log(), tq::records::Nome_Log(EQ_TQ4, endereco), linhas);

    VisualizerApp visualizer;
    // The relay as the poll left it: the emulator's last values in the read table.
    auto copia_rele = [&rele] {
        for (int slot = Read_TQ4_TEMP_S1; slot < Read_TQ4_TEMP_S1 + 4; ++slot)
            Read_Registro_RS485[slot].Value.store(rele.Le_Slot(slot));
    };
    copia_rele();
    visualizer.Scan_Equipamento(true);
    visualizer.Set_Scan_Equipamento_TQ4(true);

    if (historia) {
        // The day's lines replayed into the band tables and extremes; the fan
        // ran for a while.
        std::vector<std::string> dia;
        std::istringstream in(linhas);
        for (std::string l; std::getline(in, l);)
            dia.push_back(l);
        tq::records::Temperatura_Registrada(dia);
        tq::records::Soma_Timer(tq::records::TIMER_TQ4_RESF, 5 * 3600 + 17 * 60 + 42);
        tq::records::Soma_Timer(tq::records::TIMER_TQ4_TRAFO, 86400 + 2 * 3600 + 5 * 60 + 9);
        visualizer.Show_Tela_Histortico(EQ_TQ4);
        visualizer.Historico().Atualiza();
        static_cast<MyDynamicMplCanvas*>(visualizer.Historico().Grafico())->update_figure();
        visualizer.Show_Mapa_TQ4();
        visualizer.Tela_TQ4_Mapa()->findChild<QCheckBox*>(QStringLiteral("checkBox_TQ4_Enable"))->setChecked(true);
        visualizer.Atualiza_Mapa_Variaveis();
        // The fan-status register unfolded into its bits.
        if (QTreeWidget* arvore = visualizer.Mapa(EQ_TQ4)->Arvore(EQ_TQ4))
            for (int i = 0; i < arvore->topLevelItemCount(); ++i)
                arvore->topLevelItem(i)->setExpanded(arvore->topLevelItem(i)->text(0) == "48");
        QMainWindow* janela = visualizer.Tela_TQ4_Historico();
        int ok = 0;
        QTimer::singleShot(1500, [&] {
            ok += janela->grab().save(saida + QStringLiteral("/tq4_history.png"));
            janela->findChild<QTabWidget*>(QStringLiteral("tabWidget_Historico"))->setCurrentIndex(1);
        });
        QTimer::singleShot(2500, [&] {
            ok += janela->grab().save(saida + QStringLiteral("/tq4_band_chart.png"));
            ok += visualizer.Tela_TQ4_Mapa()->grab().save(saida + QStringLiteral("/tq4_map.png"));
            visualizer.Scan_Equipamento(false);
            app.exit(ok == 3 ? 0 : 1);
        });
        const int rc = app.exec();
        modbus_mapping_free(mapa.mapping);
        std::printf("graph_shot: %s\n", rc == 0 ? "pictures saved" : "a picture could not be saved");
        return rc;
    }
    visualizer.show_Tela_Scan_TQ4();
    QMainWindow* tela = visualizer.Tela_App_TQ4();
    tela->findChild<QAction*>(QStringLiteral("action_Grafico_TQ4"))->trigger();
    QMainWindow* grafico = visualizer.Grafico(EQ_TQ4)->Janela();
    grafico->move(40, 40);

    // Some live samples, then the pictures.
    double t = 86400;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        t += 60;
        rele.Atualiza(t);
        copia_rele();
    });
    relogio.start(250);
    int ok = 0;
    QTimer::singleShot(6000, [&] {
        ok += grafico->grab().save(saida + QStringLiteral("/tq4_graph_live.png"));
        grafico->findChild<QTabWidget*>(QStringLiteral("Escolha_Tela"))->setCurrentIndex(1);
    });
    QTimer::singleShot(7000, [&] {
        ok += grafico->grab().save(saida + QStringLiteral("/tq4_graph_log.png"));
        ok += tela->grab().save(saida + QStringLiteral("/tq4_screen.png"));
        if (todas) {
            // The other two models' windows, for a look at their rows of buttons.
            for (int Device : {EQ_TQ3, EQ_TQ9}) {
                visualizer.Abre_Grafico_TQ(Device);
                QApplication::processEvents();
                visualizer.Grafico(Device)->Janela()->grab().save(
                    saida + QStringLiteral("/tq%1_graph.png").arg(Device == EQ_TQ3 ? 3 : 9));
            }
        }
        visualizer.Scan_Equipamento(false);
        app.exit(ok == 3 ? 0 : 1);
    });
    const int rc = app.exec();
    modbus_mapping_free(mapa.mapping);
    std::printf("graph_shot: %s\n", rc == 0 ? "pictures saved" : "a picture could not be saved");
    return rc;
}
