// The relay programs against a relay emulator that does not answer at first,
// answers, goes silent (SIGSTOP) and answers again (SIGCONT), in the serial
// mode (a socat pair), in the TCP mode (the emulator as a gateway) and, for the
// TQ4, in the cloud mode (the emulator as the cloud gateway writing into the
// database emulator), each program started as its entry starts it, offscreen,
// the screen ticks given by hand. Until the relay's first answer its indicator does not say "On Line";
// from the moment it says "Off Line", and once the relay is stopped, nothing of
// the relay is shown as a reading: not on its screen, not on its variable map,
// not on the live curve.
#include <gtest/gtest.h>

#ifndef DOZA_TQ4_PATH
TEST(Fora_De_Linha_EndToEnd, NeedsTheWidgetsBuild) { GTEST_SKIP() << "built without the widgets (TQ_BUILD_GUI=OFF)"; }
#else

#include <signal.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>

#include "ChildProcess.h"
#include "Entrada.h"
#include "Imagem.h"
#include "ModbusPeers.h"
#include "Modelos_GUI.h"
#include "Produtos.h"
#include "ProgramaE2E.h"
#include "Rtdb_Emulador.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Draw_Run_Plot.h"
#include "registers/Equipamentos.h"
#include "screens/Mapas.h"

#include <qcustomplot.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libqoffscreen.so\n";
}

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// Requests a relay may leave unanswered and still be on line (the settings'
// retry count): few, so the tests do not wait long for "Off Line", yet enough
// for the program's start to fit in before a silent relay runs out of them.
constexpr int TENTATIVAS = 6;
// In the cloud mode each poll counts every register of the TQ4 (27) as sent,
// and one with nothing new (the gateway refreshes about once a second, as
// often as the program polls) counts them all unanswered: the relay goes off
// line only after the fourth poll in a row that brings nothing, and the
// gateway is judged down only after a hundred.
constexpr int TENTATIVAS_NUVEM = 100;
const std::string MAC = "AA:BB:CC:DD:EE:FF";

struct Caso {
    const char* nome;
    Produto_TQ (*produto)();
    int device;
    QMainWindow* (VisualizerApp::*tela)();
    std::atomic<long long>* tx;
    const char* indicador;  // the relay's own on-line indicator
    const char* caixa;      // temperature box of sensor %1
    int sensores;
    const char* texto_s1;  // the emulator's sensor 1 (--fixed)
    int slot_s1;
    const char* display;
    std::vector<const char*> status;  // status boxes
    std::vector<const char*> leds;    // off while the relay is off line
    const char* led_falha;
};

enum class Meio { serial, tcp, nuvem };

struct Modo {
    const char* nome;
    Meio meio;
};

struct Parametro {
    Caso caso;
    Modo modo;
};

void PrintTo(const Parametro& p, std::ostream* os) { *os << p.caso.nome << "_" << p.modo.nome; }

const std::vector<Caso>& Casos() {
    static const std::vector<Caso> casos = {
        {"Doza_TQ3",
         &Produto_Doza_TQ3,
         EQ_TQ3,
         &VisualizerApp::Tela_App_TQ3,
         &Msg_TQ3_TX,
         "lineEdit_Online_TQ3",
         "lineEdit_TQ3_Temp_S%1",
         3,
         "25.0 ºC",
         Read_TQ3_TEMP_S1,
         "Display_TQ3",
         {"lineEdit_TQ3_Status_ATA", "lineEdit_TQ3_Status_DTA", "lineEdit_TQ3_Status_Pre_DTA",
          "lineEdit_TQ3_Status_Falha"},
         {"Imagem_TQ3_Led_S1", "Imagem_TQ3_Led_S2", "Imagem_TQ3_Led_S3", "Imagem_TQ3_Led_Alarm", "Imagem_TQ3_Led_Desl",
          "Imagem_Led_TQ3_ATA_S1", "Imagem_Led_TQ3_Fail_S1"},
         "Imagem_TQ3_Led_Fail"},
        {"Doza_TQ4",
         &Produto_Doza_TQ4,
         EQ_TQ4,
         &VisualizerApp::Tela_App_TQ4,
         &Msg_TQ4_TX,
         "lineEdit_St_Equipamento_TQ4",
         "lineEdit_TQ4_Temp_S%1",
         4,
         "25.0 ºC",
         Read_TQ4_TEMP_S1,
         "Display_TQ4",
         {},
         {"Imagem_Led_TQ4_S1", "Imagem_Led_TQ4_S2", "Imagem_Led_TQ4_S3", "Imagem_Led_TQ4_S4", "Imagem_Led_TQ4_ATA",
          "Imagem_Led_TQ4_DTA", "Imagem_Led_TQ4_TAR", "Imagem_Led_TQ4_ATA_S1"},
         "Imagem_Led_TQ4_Fail"},
        {"Doza_TQ9",
         &Produto_Doza_TQ9,
         EQ_TQ9,
         &VisualizerApp::Tela_App_TQ9,
         &Msg_TQ9_TX,
         "lineEdit_Online_TQ9",
         "lineEdit_TQ9_Temp_S%1",
         9,
         "25.0 ºC",
         Read_TQ9_TEMP_S1,
         "Display_TQ9",
         {"lineEdit_TQ9_Status_ATA", "lineEdit_TQ9_Status_DTA", "lineEdit_TQ9_Status_Pre_DTA",
          "lineEdit_TQ9_Status_Falha", "lineEdit_TQ9_Status_TAR1", "lineEdit_TQ9_Status_TAR2"},
         {"Imagem_Led_TQ9_ATA", "Imagem_Led_TQ9_DTA", "Imagem_Led_TQ9_TAR1", "Imagem_Led_TQ9_TAR2",
          "Imagem_Led_TQ9_ATA_S1"},
         "Imagem_Led_TQ9_Fail"},
    };
    return casos;
}

std::vector<Parametro> Parametros() {
    std::vector<Parametro> p;
    for (const Caso& c : Casos())
        for (const Modo& m : {Modo{"serial", Meio::serial}, Modo{"tcp", Meio::tcp}})
            p.push_back({c, m});
    // Only the TQ4 is read through the cloud gateway.
    p.push_back({Casos()[1], Modo{"nuvem", Meio::nuvem}});
    return p;
}

// A stopped emulator is let go on the way out, whatever failed.
struct Continua_Ao_Sair {
    ChildProcess& p;
    ~Continua_Ao_Sair() {
        if (p.running())
            p.signal(SIGCONT);
    }
};

class Fora_De_Linha : public ::testing::TestWithParam<Parametro> {
protected:
    // The emulator's relays, silent until SIGUSR1, on a socat pair, behind a
    // TCP gateway on a free loopback port, or behind the cloud gateway writing
    // into the database emulator; the program's settings for them.
    void Prepara_Emulador() {
        const Meio meio = GetParam().modo.meio;
        const bool tcp = meio == Meio::tcp;
        ASSERT_FALSE(linha.base.caminho.empty());
        linha.trabalho = linha.base.caminho / "work";
        fs::create_directories(linha.trabalho);
        std::vector<std::string> argv{RELAY_EMULATOR_PATH, "--fixed", "--silent"};
        if (meio == Meio::nuvem) {
            ASSERT_TRUE(banco.Inicia());
            // What a gateway that has not refreshed the relay since long ago
            // left: a scan finds a heartbeat, then nothing of the relay.
            banco.Escreve("/" + MAC + "/TimestampEsp", 1);
            banco.Escreve("/" + MAC + "/status/address: 1", {{"TimestampAddress", 1}});
            argv.insert(argv.end(), {"--cloud", banco.Url(), "--mac", MAC, "--address", "1"});
        } else if (tcp) {
            argv.insert(argv.end(), {"--tcp", "0"});
        } else {
            argv.insert(argv.end(), {"--serial", linha.par.pathB(), "--baud", "57600"});
        }
        linha.emulador = std::make_unique<ChildProcess>(
            argv, ChildProcess::Options{linha.base.caminho, linha.base.caminho / "emulador.txt", {}});
        ASSERT_TRUE(linha.emulador->started());
        std::string pronto;
        ASSERT_TRUE(linha.emulador->waitForLine("relay emulator ready: ", 20, &pronto)) << linha.emulador->output();

        Supervisorio_Modbus conf(linha.trabalho);
        if (meio == Meio::nuvem) {
            conf.Set_SerialEnable(COM_FIREBASE);
            conf.FirebaseMac_ID = MAC;
            conf.Set_FirebaseAddress("1");
            conf.Set_Address_TQ4(1);
            conf.Set_Pulling_Firebaise(1);
            ASSERT_TRUE(conf.Write_Config_Comunicacao());
            url_banco.emplace("TQ_DATABASE_URL", banco.Url());
        } else if (tcp) {
            // "relay emulator ready: tcp 127.0.0.1:PORT unit 1 ..."
            const auto dois_pontos = pronto.find(':', pronto.find("tcp "));
            ASSERT_NE(dois_pontos, std::string::npos) << pronto;
            conf.Set_SerialEnable(COM_TCP);
            conf.Set_TCP_IP("127.0.0.1");
            conf.Set_PORT_TCP_IP(std::stoi(pronto.substr(dois_pontos + 1)));
            conf.Set_Pulling_TCP(1);
            conf.Set_Address_TQ4(1);
            conf.Set_Address_TQ3(3);
            conf.Set_Address_TQ9(7);
            ASSERT_TRUE(conf.Write_Config_Comunicacao());
        } else {
            ASSERT_NO_FATAL_FAILURE(Prepara_Configuracao_Serial(linha.trabalho, linha.par.pathA()));
        }
        Supervisorio_Modbus tentativas(linha.trabalho);
        tentativas.Set_Retries_Comunicacao(Tentativas());
        ASSERT_TRUE(tentativas.Write_Config_Comunicacao());
    }

    int Tentativas() const { return GetParam().modo.meio == Meio::nuvem ? TENTATIVAS_NUVEM : TENTATIVAS; }
    QMainWindow* Tela() { return (app.get()->*GetParam().caso.tela)(); }
    template <class T>
    T* W(const QString& nome) {
        T* w = Tela()->findChild<T*>(nome);
        if (!w)
            ADD_FAILURE() << "widget not found: " << nome.toStdString();
        return w;
    }
    QString Indicador() { return W<QLineEdit>(QString::fromLatin1(GetParam().caso.indicador))->text(); }
    QString Caixa(int sensor) { return W<QLineEdit>(QString::fromLatin1(GetParam().caso.caixa).arg(sensor))->text(); }
    bool Aceso(const char* nome) {
        static const QImage on = Pixmap_Imagem(Imagem_Led_ON).toImage();
        static const QImage of = Pixmap_Imagem(Imagem_Led_OF).toImage();
        const QImage img = W<QLabel>(QString::fromLatin1(nome))->pixmap(Qt::ReturnByValue).toImage();
        EXPECT_TRUE(img == on || img == of) << nome << " shows neither LED picture";
        return img == on;
    }
    // What the display shows, checked by drawing the text on a twin display.
    bool Display_Mostra(const QString& texto) {
        QLCDNumber* lcd = W<QLCDNumber>(QString::fromLatin1(GetParam().caso.display));
        QLCDNumber gemeo;
        gemeo.setDigitCount(lcd->digitCount());
        gemeo.setMode(lcd->mode());
        gemeo.setSegmentStyle(lcd->segmentStyle());
        gemeo.setSmallDecimalPoint(lcd->smallDecimalPoint());
        gemeo.setFrameShape(lcd->frameShape());
        gemeo.setStyleSheet(lcd->styleSheet());
        gemeo.resize(lcd->size());
        gemeo.display(texto);
        const auto imagem = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        return imagem(&gemeo) == imagem(lcd);
    }
    // Sensor 1's value on the model's variable map (its "Enable" checked).
    QString Mapa_S1() {
        const int device = GetParam().caso.device;
        const auto& linhas = Mapa_Do(*Modelo_GUI_Do(device)).linhas;
        for (std::size_t i = 0; i < linhas.size(); ++i)
            if (linhas[i].slot == GetParam().caso.slot_s1)
                return app->Mapa(device)->Arvore(device)->topLevelItem(static_cast<int>(i))->text(2);
        ADD_FAILURE() << "no map row of sensor 1";
        return {};
    }
    // Sensor 1's newest point on the live curve, sampled now.
    double Curva_S1() {
        Draw_Run_Plot& grafico = *app->Draw_Run(GetParam().caso.device);
        grafico.plot_updater();
        const auto dados = grafico.timestamp_Sensor(1)->data();
        if (dados->isEmpty()) {
            ADD_FAILURE() << "the live curve has no point";
            return 0;
        }
        return (dados->constEnd() - 1)->value;
    }
    void Tique() {
        app->Manipula_Tela_Apresentacao();
        QApplication::processEvents();
    }
    // Ticks until `pronto` holds, at most `segundos`.
    template <class F>
    bool Tiques_Ate(F pronto, double segundos) {
        return Espera_Eventos(
            [&] {
                Tique();
                return pronto();
            },
            segundos);
    }

    // Nothing of the relay on its screen, its map and its curve: every enabled
    // sensor's box says "Sem leitura", the display "---", the status boxes are
    // empty and the LEDs off but the failure LED, which `falha_acesa` says.
    void Nada_Do_Rele(bool falha_acesa) {
        const Caso& c = GetParam().caso;
        for (int s = 1; s <= c.sensores; ++s)
            EXPECT_EQ(Caixa(s).toStdString(), "Sem leitura") << "sensor " << s;
        EXPECT_TRUE(Display_Mostra(QStringLiteral("---")));
        for (const char* nome : c.status)
            EXPECT_EQ(W<QLineEdit>(QString::fromLatin1(nome))->text().toStdString(), "") << nome;
        for (const char* nome : c.leds)
            EXPECT_FALSE(Aceso(nome)) << nome;
        EXPECT_EQ(Aceso(c.led_falha), falha_acesa);
        EXPECT_EQ(Mapa_S1().toStdString(), "---");
        EXPECT_TRUE(std::isnan(Curva_S1()));
    }

    // An environment variable of this process while the test runs.
    struct Variavel {
        Variavel(const char* n, const std::string& v) : nome(n) { setenv(nome, v.c_str(), 1); }
        ~Variavel() { unsetenv(nome); }
        const char* nome;
    };

    // In the order they end: the program first, then its surroundings, then
    // the emulator and its line, and the database last.
    tq::emulador::Rtdb_Emulador banco;
    std::optional<Variavel> url_banco;
    Linha_Emulada linha{"tq_offline_"};
    std::optional<Programa_No_Processo> ambiente;
    std::unique_ptr<VisualizerApp> app;
};

TEST_P(Fora_De_Linha, NothingOfARelayOffLineOrStoppedIsShownAsAReading) {
    const Caso& c = GetParam().caso;
    if (GetParam().modo.meio == Meio::serial)
        TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(Prepara_Emulador());
    ChildProcess& emulador = *linha.emulador;
    const Continua_Ao_Sair continua{emulador};

    ambiente.emplace(linha.trabalho);
    ASSERT_TRUE(ambiente->Na_Pasta());
    // The message counters are the process's: an earlier case left its counts.
    const long long tx_antes = c.tx->load();
    app = Inicia_Programa(c.produto(), Analisa_Opcoes({c.nome, "--scan", "--no-update"}));
    app->timer->stop();  // ticks are given by hand
    ASSERT_TRUE(app->Scan_Equipamento());
    // The map with its values and the live curve, open from the start.
    switch (c.device) {
    case EQ_TQ3:
        app->Show_Mapa_TQ3();
        break;
    case EQ_TQ4:
        app->Show_Mapa_TQ4();
        break;
    default:
        app->Show_Mapa_TQ9();
        break;
    }
    app->Mapa(c.device)->Caixa_Enable(c.device)->setChecked(true);
    app->Abre_Grafico_TQ(c.device);

    // Polled, never answered: not "On Line", while the retry count has not
    // run out yet as well as after.
    for (int tique = 0; tique < 6; ++tique) {
        Tique();
        EXPECT_EQ(Indicador().toStdString(), "Off Line") << "tick " << tique;
    }
    ASSERT_LE(c.tx->load() - tx_antes, Tentativas())
        << "the ticks came after the retry count ran out: they tell nothing";
    ASSERT_NO_FATAL_FAILURE(Nada_Do_Rele(true));

    // It answers: on line, its temperatures everywhere.
    emulador.signal(SIGUSR1);
    ASSERT_TRUE(Tiques_Ate([&] { return Indicador() == "On Line" && Caixa(1) == c.texto_s1; }, 60))
        << Indicador().toStdString() << " / " << Caixa(1).toStdString() << "\n"
        << emulador.output();
    EXPECT_EQ(Mapa_S1().toStdString(), "25.0");
    EXPECT_EQ(Curva_S1(), 25.0);

    // Silent: from the first redraw that says "Off Line", nothing of it.
    emulador.signal(SIGSTOP);
    if (GetParam().modo.meio == Meio::nuvem) {
        // Before that, a whole poll of the TQ4's 27 registers brought nothing
        // new while the retry count still holds it on line: its last values
        // stay on view.
        ASSERT_TRUE(Tiques_Ate([&] { return c.tx->load() - app->counterMsgTx() > 27; }, 30));
        Tique();
        ASSERT_EQ(Indicador().toStdString(), "On Line");
        EXPECT_EQ(Caixa(1).toStdString(), c.texto_s1);
        EXPECT_EQ(Mapa_S1().toStdString(), "25.0");
        EXPECT_EQ(Curva_S1(), 25.0);
    }
    ASSERT_TRUE(Tiques_Ate([&] { return Indicador() == "Off Line"; }, 90)) << Indicador().toStdString();
    ASSERT_NO_FATAL_FAILURE(Nada_Do_Rele(true));
    for (int tique = 0; tique < 3; ++tique)
        Tique();
    EXPECT_EQ(Indicador().toStdString(), "Off Line");
    ASSERT_NO_FATAL_FAILURE(Nada_Do_Rele(true));

    // Back: on line and its temperatures again.
    emulador.signal(SIGCONT);
    ASSERT_TRUE(Tiques_Ate([&] { return Indicador() == "On Line" && Caixa(1) == c.texto_s1; }, 60))
        << Indicador().toStdString() << " / " << Caixa(1).toStdString();

    // Stopped: not scanned, nothing of it; the failure LED is no news then.
    app->Start_Stop_Device(c.device);
    ASSERT_TRUE(Tiques_Ate([&] { return !app->Worker_Ativo(); }, 30));
    Tique();
    EXPECT_FALSE(app->Scan_Equipamento());
    EXPECT_EQ(Indicador().toStdString(), "Off Line");
    ASSERT_NO_FATAL_FAILURE(Nada_Do_Rele(false));

    app.reset();  // the controller ends the scan and waits for its worker
    emulador.terminate();
}

INSTANTIATE_TEST_SUITE_P(Programas, Fora_De_Linha, ::testing::ValuesIn(Parametros()),
                         [](const ::testing::TestParamInfo<Parametro>& i) {
                             return std::string(i.param.caso.nome) + "_" + i.param.modo.nome;
                         });

}  // namespace

#endif  // DOZA_TQ4_PATH
