// Doza_TQ4 end to end in the cloud mode: the program with --scan, its settings
// on "COM_Firebase" and TQ_DATABASE_URL on the project's database emulator, and
// the relay emulator as the TQ4's cloud gateway writing into that database.
#include <gtest/gtest.h>

#ifndef DOZA_TQ4_PATH
TEST(Doza_TQ4_Nuvem, NeedsTheWidgetsBuild) { GTEST_SKIP() << "built without the widgets (TQ_BUILD_GUI=OFF)"; }
#else

#include "ChildProcess.h"
#include "ProgramaE2E.h"
#include "Rtdb_Emulador.h"
#include "comm/Defaut_Setup.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

TEST(Doza_TQ4_Nuvem, ScanShowsTheGatewaysTemperaturesInTheProgramsConsole) {
    std::string modelo = (fs::temp_directory_path() / "tq_cloud_e2e_XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(modelo.data()));
    const fs::path base = modelo;
    const fs::path trabalho = base / "work";
    fs::create_directories(trabalho);
    {
        Supervisorio_Modbus conf(trabalho);
        conf.Set_SerialEnable(COM_FIREBASE);
        conf.FirebaseMac_ID = "AA:BB:CC:DD:EE:FF";
        conf.Set_FirebaseAddress("1");
        conf.Set_Address_TQ4(1);
        conf.Set_Pulling_Firebaise(1);
        ASSERT_TRUE(conf.Write_Config_Comunicacao());
    }
    tq::emulador::Rtdb_Emulador banco;
    ASSERT_TRUE(banco.Inicia());

    ChildProcess gateway({RELAY_EMULATOR_PATH, "--cloud", banco.Url(), "--mac", "AA:BB:CC:DD:EE:FF", "--address", "1",
                          "--fixed", "--temp", "tq4:3=333"},
                         {base.string(), (base / "gateway.txt").string(), {}});
    ASSERT_TRUE(gateway.started()) << gateway.error();
    ASSERT_TRUE(gateway.waitForLine("relay emulator ready: cloud", 20)) << gateway.output();
    // A scan that finds no heartbeat at all ends at once: start after the first.
    const auto pronto = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!banco.Le("/AA:BB:CC:DD:EE:FF/TimestampEsp").is_number() && std::chrono::steady_clock::now() < pronto)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    ChildProcess programa(
        {DOZA_TQ4_PATH, "--scan", "--no-update"},
        {trabalho.string(),
         (base / "programa.txt").string(),
         {{"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", Env_LSan()}, {"TQ_DATABASE_URL", banco.Url()}}});
    ASSERT_TRUE(programa.started()) << programa.error();
    // The third sensor's value read from the status node the gateway mirrors.
    const std::string linha = "Read  35:  31 -> ";
    bool visto = false;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!visto && std::chrono::steady_clock::now() < limite && programa.running()) {
        const std::string saida = programa.output();
        const auto p = saida.find(linha);
        visto = p != std::string::npos && saida.find(": 333\n", p) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(visto) << "program output:\n" << programa.output() << "\ngateway output:\n" << gateway.output();
    programa.terminate();
    gateway.terminate();
    banco.Para();
    std::error_code ec;
    fs::remove_all(base, ec);
}

}  // namespace

#endif
