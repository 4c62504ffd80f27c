// The TQ4 program's cloud mode offscreen, against the project's database
// emulator on loopback: the graph's reload downloads the datalogger into the
// cloud log file and redraws from it, and a gateway whose heartbeat stops shows
// "Off Line" on the TQ4 screen's gateway indicator, and comes back.

#include "GuiTestSupport.h"

#include "Rtdb_Emulador.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Janelas_Grafico.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"

#include <qcustomplot.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using guitest::Widget;
using Json = nlohmann::json;

namespace {

const std::string NO = "/AA:BB:CC:DD:EE:FF";
// Epoch milliseconds, so T0 + 60000 is a reading one minute later.
constexpr long long T0 = 1700000000000LL;

// A file that cannot be opened gives an empty list, so callers compare the size before they index
// a line.
std::vector<std::string> Linhas(const std::filesystem::path& arquivo) {
    std::vector<std::string> linhas;
    std::ifstream in(arquivo);
    for (std::string l; std::getline(in, l);)
        linhas.push_back(l);
    return linhas;
}

}  // namespace

class TestCloudScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<tq::emulador::Rtdb_Emulador> banco;
    std::unique_ptr<VisualizerApp> app;

    // Writes the same heartbeat at the gateway and the relay level, along with fixed readings.
    // Calling it again with the same value does not count as a new beat; the value has to change.
    void gateway(long long heartbeat) {
        banco->Escreve(NO + "/TimestampEsp", heartbeat);
        banco->Escreve(NO + "/status/address: 1",
                       Json{{"TimestampAddress", heartbeat}, {"register:", {{"29", 253}, {"30", 261}}}});
    }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        tq::records::Set_Diretorio_Registros(std::filesystem::path(ambiente->path().toStdString()) / "base");
    }
    void cleanupTestCase() {
        // The records directory is put back before the temporary folder under it is deleted.
        tq::records::Set_Diretorio_Registros({});
        ambiente.reset();
    }
    void init() {
        guitest::Estado_Inicial();
        banco = std::make_unique<tq::emulador::Rtdb_Emulador>();
        QVERIFY(banco->Inicia());
        setenv("TQ_DATABASE_URL", banco->Url().c_str(), 1);
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_SerialEnable(COM_FIREBASE);
        // Must match NO, which is this ID with a leading slash, or the program would read a node
        // the tests never write.
        link.FirebaseMac_ID = "AA:BB:CC:DD:EE:FF";
        link.FirebaseAddress = 1;
        link.Set_Address_TQ4(1);
        link.Set_Pulling_Firebaise(1);
        link.TimeStamp_Firebase_ESP = 0;
        link.TimeStamp_Firebase_Device = 0;
        link._contErrorGateway = 0;
        link.Error_Gateway = false;
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        // The program goes before the emulator, so the worker never outlives the database it
        // polls.
        app.reset();  // ends the scan and waits for the worker
        banco.reset();
        unsetenv("TQ_DATABASE_URL");
        // The indicator test lowers this on the shared link object, so it is restored here even
        // when that test fails halfway.
        supervisorio_Modbus().Set_Retries_Comunicacao(10);
    }

    void recarga_do_grafico_reescreve_o_log_da_nuvem_e_redesenha() {
        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_Pulling_Firebaise(60);  // the reload must not wait for a poll
        gateway(T0);
        banco->Escreve(
            NO + "/datalogger/address: 1",
            Json{{"register: 29",
                  {{"-Na", {{"valor", 253}, {"data", T0}}}, {"-Nb", {{"valor", 262}, {"data", T0 + 60000}}}}},
                 {"register: 30", {{"-Nc", {{"valor", 300}, {"data", T0 + 30000}}}}}});
        const std::filesystem::path arquivo = link.Get_Path_Log() / "LogAddress_1_Firebase.TQ";
        std::filesystem::create_directories(arquivo.parent_path());
        // Old content that the download must replace: two register 29 rows with values the
        // database does not hold, and a line that is no record at all.
        std::ofstream(arquivo) << "A1  ,R29  ,V999  ,T1.0\nA1  ,R29  ,V998  ,T2.0\nstale\n";

        app->Start_Stop_Device(EQ_TQ4);
        // One poll counts 27 messages, so this waits for the first full poll before its value is
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(Msg_TQ4_TX.load() >= 27, 10000);
        QCOMPARE(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 253);

        // Opening the TQ4's graph asks for its log; in the cloud mode the cloud
        // cycle downloads it and has the graph reload.
        app->Abre_Grafico_TQ(EQ_TQ4);
        Draw_Run_Plot& d = *app->Draw_Run(EQ_TQ4);
        QTRY_COMPARE_WITH_TIMEOUT(d.timestamp_Log(1)->data()->size(), 2, 5000);
        QCOMPARE(d.timestamp_Log(2)->data()->size(), 1);
        // The plot keeps points sorted by time, so index 1 is the later reading: raw 262 is drawn
        // as 26.2.
        QCOMPARE(d.timestamp_Log(1)->data()->at(1)->value, 26.2);
        // Compared without a retry: the reload request must already be cleared by the time the
        // points show.
        QCOMPARE(app->FlagAtualizaDadosFirebase.load(), 0);
        const auto linhas = Linhas(arquivo);
        QCOMPARE(linhas.size(), std::size_t(3));
        // The file is not in time order across registers: the register 30 reading at T0 + 30000 is
        // older than this one, yet it is not between the two of register 29. The 18 characters
        // stop just before the time field.
        QCOMPARE(QString::fromStdString(linhas[1]).left(18), QStringLiteral("A1  ,R29  ,V262  ,"));
        // The two register 29 readings are 60000 ms apart, which makes 60 seconds.
        QCOMPARE(tq::records::TEMPERATURA_TQ4_S1[tq::records::TEMP_TOTAL].load(), 60LL);

        // "Atualizar" again, after the gateway logged one more reading.
        banco->Escreve(NO + "/datalogger/address: 1/register: 29/-Nd", Json{{"valor", 270}, {"data", T0 + 90000}});
        QTest::mouseClick(Widget<QPushButton>(app->Grafico(EQ_TQ4)->Janela(), "pushButton_Atualizar"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.timestamp_Log(1)->data()->size(), 3, 5000);
        // Three readings of register 29 and one of register 30. Appending to the old file would
        // give 3 + 4 = 7 lines.
        QCOMPARE(Linhas(arquivo).size(), std::size_t(4));
        app->Start_Stop_Device(EQ_TQ4);
    }

    void indicador_do_gateway_sem_heartbeat_e_de_volta() {
        supervisorio_Modbus().Set_Retries_Comunicacao(1);
        gateway(T0);
        app->Tela_App_TQ4();
        auto* indicador = Widget<QLineEdit>(app->Tela_App_TQ4(), "lineEdit_St_Gateway_TQ4");
        app->Start_Stop_Device(EQ_TQ4);
        // "On Line" is a passing state here, since the heartbeat is written once and then stands
        // still; the retry loop has to catch it before the missed polls add up.
        QTRY_COMPARE_WITH_TIMEOUT(indicador->text(), QStringLiteral("On Line"), 5000);
        // the heartbeat stands still: two polls without it (retries 1) and the gateway is down
        QTRY_COMPARE_WITH_TIMEOUT(indicador->text(), QStringLiteral("Off Line"), 8000);
        // Two failed polls of 27 messages each, so at least 54 errors.
        QVERIFY(Msg_TQ4_Error.load() >= 2 * 27);
        gateway(T0 + 5000);
        QTRY_COMPARE_WITH_TIMEOUT(indicador->text(), QStringLiteral("On Line"), 5000);
        app->Start_Stop_Device(EQ_TQ4);
    }

    void base_de_dados_fora_do_ar_termina_o_scan() {
        gateway(T0);
        // Stopped only after init has built the program, so the configured address is a real one
        // where nothing answers any more.
        banco->Para();
        guitest::CapturaConsole saida;
        app->Start_Stop_Device(EQ_TQ4);
        // The scan has to end by itself: the test never toggles Start_Stop_Device a second time.
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo() && !app->Scan_Equipamento(), 10000);
        QVERIFY(saida.texto().find("Couldn't connect") != std::string::npos);
    }
};

QTEST_MAIN(TestCloudScreen)
#include "test_cloud_screen.moc"
