// Software_TQ end to end against the relay emulator on a socat pseudo-terminal
// pair (TQ4 at unit 1, TQ3 at 3, TQ9 at 7 on one line): the home screen started
// with --scan polls the three relays together, its status bar and the relay
// screens opened from it show them, and its Stop ends the three together (Play
// starts them again). The built program logs the three relays' temperatures.
#include <gtest/gtest.h>

#ifndef SOFTWARE_TQ_PATH
TEST(Software_TQ_EndToEnd, NeedsTheWidgetsBuild) { GTEST_SKIP() << "built without the widgets (TQ_BUILD_GUI=OFF)"; }
#else

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "ChildProcess.h"
#include "Entrada.h"
#include "ModbusPeers.h"
#include "Produtos.h"
#include "ProgramaE2E.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libqoffscreen.so\n";
}

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The three relays as the emulator (--fixed) shows them: the temperature slots
// of each model and the raw value of its sensor 1 (the next sensors 1 degree up).
struct Rele {
    const char* nome;
    int unidade;
    const char* extensao;
    int primeiro_slot;
    int sensores;
    int registro_s1;
    int raw_s1;
    std::atomic<long long>* rx;
    std::atomic<long long>* tx;
    const char* botao;
    const char* caixa;  // temperature box of sensor %1
};

const std::vector<Rele>& Reles() {
    static const std::vector<Rele> r = {
        {"TQ3", 3, ".TQ3", Read_TQ3_TEMP_S1, 3, 29, 250, &Msg_TQ3_RX, &Msg_TQ3_TX, "Button_Start_TQ3",
         "lineEdit_TQ3_Temp_S%1"},
        {"TQ4", 1, ".TQ4", Read_TQ4_TEMP_S1, 4, 29, 250, &Msg_TQ4_RX, &Msg_TQ4_TX, "Button_Start_TQ4",
         "lineEdit_TQ4_Temp_S%1"},
        {"TQ9", 7, ".TQ9", Read_TQ9_TEMP_S1, 9, 100, 1250, &Msg_TQ9_RX, &Msg_TQ9_TX, "Button_Start_TQ9",
         "lineEdit_TQ9_Temp_S%1"},
    };
    return r;
}

bool Temperaturas_Lidas(const Rele& r) {
    for (int s = 0; s < r.sensores; ++s)
        if (Read_Registro_RS485[r.primeiro_slot + s].Value.load() != r.raw_s1 + 10 * s)
            return false;
    return true;
}

void Espera(double segundos) {
    Espera_Eventos([] { return false; }, segundos);
}

template <class T>
T* Filho(QWidget* janela, const QString& nome) {
    return janela->findChild<T*>(nome);
}

}  // namespace

TEST(Software_TQ_EndToEnd, HomeScreenPollsTheThreeRelaysAndStopsThemTogether) {
    Linha_Emulada linha("tq_home_e2e_");
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const fs::path& trabalho = linha.trabalho;
    ChildProcess& emulador = *linha.emulador;

    // The program works in its working folder, with the link's pauses shortened.
    const Programa_No_Processo ambiente(trabalho);
    ASSERT_TRUE(ambiente.Na_Pasta());

    const Opcoes_Entrada opcoes = Analisa_Opcoes({"Software_TQ", "--scan", "--no-update"});
    ASSERT_TRUE(opcoes.erro.empty()) << opcoes.erro;
    std::unique_ptr<VisualizerApp> app = Inicia_Programa(Produto_Software_TQ(), opcoes);
    app->timer->stop();  // ticks are given by hand
    QMainWindow* home = app->tela_escolha();
    ASSERT_TRUE(home->isVisible());
    EXPECT_TRUE(app->Set_Scan_Equipamento_TQ3() && app->Set_Scan_Equipamento_TQ4() && app->Set_Scan_Equipamento_TQ9());
    EXPECT_TRUE(app->Scan_Equipamento());
    auto* play = Filho<QAction>(home, "action_Play");
    auto* stop = Filho<QAction>(home, "action_Stop");
    ASSERT_TRUE(play && stop);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(stop->isEnabled());

    // The three relays answer in the same scan.
    const bool leu = Espera_Eventos(
        [] {
            for (const Rele& r : Reles())
                if (!Temperaturas_Lidas(r) || r.rx->load() < 3)
                    return false;
            return true;
        },
        90);
    ASSERT_TRUE(leu) << "TQ3 rx " << Msg_TQ3_RX << ", TQ4 rx " << Msg_TQ4_RX << ", TQ9 rx " << Msg_TQ9_RX
                     << "; emulator output:\n"
                     << emulador.output();
    EXPECT_EQ(app->Workers_Iniciados(), 1);  // one worker polls them all

    // The home status bar and the relay screens opened from it.
    for (const Rele& r : Reles())
        Filho<QPushButton>(home, r.botao)->click();
    for (int tick = 0; tick < 3; ++tick) {
        app->Manipula_Tela_Apresentacao();
        QApplication::processEvents();
    }
    EXPECT_EQ(Filho<QLineEdit>(home, "lineEdit_Online_Super")->text().toStdString(), "On Line");
    QMainWindow* telas[] = {app->Tela_App_TQ3(), app->Tela_App_TQ4(), app->Tela_App_TQ9()};
    for (std::size_t i = 0; i < Reles().size(); ++i) {
        const Rele& r = Reles()[i];
        const QString contador = Filho<QLineEdit>(home, QStringLiteral("lineEdit_StatSuper%1").arg(r.nome))->text();
        EXPECT_GT(contador.trimmed().toLongLong(), 0) << r.nome << " counter box: " << contador.toStdString();
        ASSERT_TRUE(telas[i]->isVisible()) << r.nome;
        for (int s = 0; s < r.sensores; ++s) {
            auto* caixa = Filho<QLineEdit>(telas[i], QString::fromLatin1(r.caixa).arg(s + 1));
            ASSERT_NE(caixa, nullptr) << r.nome << " " << s;
            EXPECT_EQ(caixa->text(), QStringLiteral("%1.0 ºC").arg(25 + s)) << r.nome << " sensor " << s + 1;
        }
    }

    // The general map, its TQ9 tab enabled, shows the TQ9's temperatures.
    Filho<QAction>(home, "actionMapa")->trigger();
    QMainWindow* mapa = app->Tela_Device_Mapa();
    ASSERT_TRUE(mapa->isVisible());
    Filho<QCheckBox>(mapa, "checkBox_TQ9_Enable")->setChecked(true);
    app->Manipula_Tela_Apresentacao();
    auto* arvore = Filho<QTreeWidget>(mapa, "treeWidget_TQ9_Mapa");
    bool achou = false;
    for (int i = 0; i < arvore->topLevelItemCount(); ++i)
        if (arvore->topLevelItem(i)->text(0) == "100") {
            EXPECT_EQ(arvore->topLevelItem(i)->text(2).toStdString(), "25.0");
            achou = true;
        }
    EXPECT_TRUE(achou);

    // Stop: the three leave the scan together and nothing more is sent.
    stop->trigger();
    ASSERT_TRUE(Espera_Eventos([&] { return !app->Worker_Ativo(); }, 60));
    EXPECT_FALSE(app->Scan_Equipamento());
    EXPECT_FALSE(app->Set_Scan_Equipamento_TQ3() || app->Set_Scan_Equipamento_TQ4() || app->Set_Scan_Equipamento_TQ9());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(Filho<QLineEdit>(home, "lineEdit_Online_Super")->text().toStdString(), "Off Line");
    std::map<std::string, long long> enviadas, recebidas;
    for (const Rele& r : Reles()) {
        enviadas[r.nome] = r.tx->load();
        recebidas[r.nome] = r.rx->load();
        EXPECT_FALSE(Temperaturas_Lidas(r)) << r.nome << ": the table keeps the relay's values after the stop";
    }
    Espera(1.5);
    for (const Rele& r : Reles())
        EXPECT_EQ(r.tx->load(), enviadas[r.nome]) << r.nome << " still polled after Stop";

    // Play starts the three again, still selected on the status table.
    play->trigger();
    const bool de_novo = Espera_Eventos(
        [&] {
            for (const Rele& r : Reles())
                if (r.rx->load() < recebidas[r.nome] + 3 || !Temperaturas_Lidas(r))
                    return false;
            return true;
        },
        90);
    EXPECT_TRUE(de_novo) << emulador.output();
    for (const Rele& r : Reles())
        EXPECT_GT(r.tx->load(), enviadas[r.nome]) << r.nome << " not polled after Play";
    stop->trigger();
    ASSERT_TRUE(Espera_Eventos([&] { return !app->Worker_Ativo(); }, 60));
    app.reset();
    emulador.terminate();
}

// The built program: --scan polls the three relays, whose logs get the
// emulator's temperatures.
TEST(Software_TQ_EndToEnd, TheProgramLogsTheThreeRelays) {
    Linha_Emulada linha("tq_home_e2e_");
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const PastaTemporaria& base = linha.base;
    ChildProcess& emulador = *linha.emulador;
    ChildProcess programa({SOFTWARE_TQ_PATH, "--scan", "--no-update"}, linha.Opcoes_Programa());
    ASSERT_TRUE(programa.started());

    // Every sensor of every relay logged with the emulator's value.
    std::map<std::string, std::set<int>> lidas;
    const auto completo = [&] {
        for (const Rele& r : Reles())
            if (static_cast<int>(lidas[r.nome].size()) < r.sensores)
                return false;
        return true;
    };
    const auto limite = Relogio::now() + std::chrono::seconds(120);
    while (!completo()) {
        ASSERT_TRUE(programa.running()) << "Software_TQ ended:\n" << programa.output();
        ASSERT_LT(Relogio::now(), limite) << "TQ3 " << lidas["TQ3"].size() << ", TQ4 " << lidas["TQ4"].size()
                                          << ", TQ9 " << lidas["TQ9"].size() << " sensors logged\n"
                                          << programa.output();
        for (const Rele& r : Reles()) {
            std::ifstream log(base.caminho / "Log" / ("LogAddress_" + std::to_string(r.unidade) + r.extensao));
            for (std::string l; std::getline(log, l);) {
                char a, c1, R, c2, V;
                int unidade = 0, registro = 0, valor = 0;
                std::istringstream in(l);
                if (!(in >> a >> unidade >> c1 >> R >> registro >> c2 >> V >> valor) || unidade != r.unidade)
                    continue;
                const int s = registro - r.registro_s1;
                ASSERT_TRUE(s >= 0 && s < r.sensores) << r.nome << ": " << l;
                EXPECT_EQ(valor, r.raw_s1 + 10 * s) << r.nome << ": " << l;
                lidas[r.nome].insert(s);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    programa.terminate();
    emulador.terminate();
}

#endif
