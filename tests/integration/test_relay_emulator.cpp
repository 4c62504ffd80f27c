// The relay emulator program against the program's own Modbus client: on a
// socat pseudo-terminal pair (three relays on one line, or a list of them) and
// as a TCP gateway.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ModbusPeers.h"
#include "modbus/ModbusClient.h"

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator executable"
#endif

namespace {

// The emulator as a child process; its output is read line by line.
class Emulador {
public:
    explicit Emulador(std::vector<std::string> args) : processo_(Argumentos(std::move(args))) {
        pronto_ = Espera_Linha("relay emulator ready: ", linha_pronto_);
    }

    bool pronto() const { return pronto_; }
    const std::string& linha_pronto() const { return linha_pronto_; }
    std::string saida() const { return processo_.output(); }

    // Waits (at most 10 s, so a broken emulator fails the test instead of
    // hanging it) for the next line that starts with `inicio`.
    bool Espera_Linha(const std::string& inicio, std::string& linha) {
        return processo_.waitForLine(inicio, 10.0, &linha);
    }
    bool Espera_Linha(const std::string& inicio) { return processo_.waitForLine(inicio, 10.0); }

    void Sinal(int sig) { processo_.signal(sig); }

    // SIGTERM to our own child, then its exit status.
    int Para() { return processo_.terminate(5.0); }

private:
    static std::vector<std::string> Argumentos(std::vector<std::string> args) {
        args.insert(args.begin(), RELAY_EMULATOR_PATH);
        return args;
    }

    ChildProcess processo_;
    bool pronto_ = false;
    std::string linha_pronto_;
};

int Le(ModbusClient& c, int unit, int registro) {
    c.unitidentifier(unit);
    return c.read_holdingregisters(registro, 1).at(0);
}

// ------------------------------------------------------------------ serial line

class RelayEmulatorSerial : public ::testing::Test {
protected:
    void Inicia(std::vector<std::string> extra) {
        std::vector<std::string> args{"--serial", par.pathB(), "--fixed"};
        args.insert(args.end(), extra.begin(), extra.end());
        emulador = std::make_unique<Emulador>(args);
        ASSERT_TRUE(emulador->pronto()) << "the emulator did not start:\n" << emulador->saida();
        cliente = std::make_unique<ModbusClient>(par.pathA());
        cliente->baudrate(9600);
        cliente->parity(none);
        cliente->timeout(1.0);
        cliente->connect();
    }
    void TearDown() override {
        cliente.reset();
        if (emulador) {
            const int st = emulador->Para();
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "emulator exit status " << st;
        }
    }

    SocatPair par;
    std::unique_ptr<Emulador> emulador;
    std::unique_ptr<ModbusClient> cliente;
};

TEST_F(RelayEmulatorSerial, ThreeRelaysOnOneLine) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({"--temp", "tq4:1=253"});
    EXPECT_NE(emulador->linha_pronto().find("tq4=1"), std::string::npos) << emulador->linha_pronto();

    // Units interleaved, and a unit nobody answers in between: every frame
    // after the silent one is still answered.
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta);
        EXPECT_EQ(Le(*cliente, 1, 29), 253);  // TQ4 TEMP_S1 held
        EXPECT_EQ(Le(*cliente, 1, 30), 260);  // fixed 26.0
        EXPECT_EQ(Le(*cliente, 1, 32), 280);
        EXPECT_EQ(Le(*cliente, 1, 143), 1536);
        EXPECT_EQ(Le(*cliente, 1, 42), 15);
        EXPECT_EQ(Le(*cliente, 7, 100), 1250);  // TQ9 TEMP_S1 with its offset
        EXPECT_EQ(Le(*cliente, 7, 108), 1330);
        EXPECT_EQ(Le(*cliente, 7, 0), 2400);  // TQ9 ATA_S1
        EXPECT_EQ(Le(*cliente, 7, 70), 511);
        EXPECT_EQ(Le(*cliente, 3, 29), 250);  // TQ3 TEMP_S1
        EXPECT_EQ(Le(*cliente, 3, 143), 1536);
        EXPECT_EQ(Le(*cliente, 3, 42), 7);
        cliente->timeout(0.3);
        EXPECT_THROW(Le(*cliente, 5, 29), TimeoutError);
        cliente->timeout(1.0);
    }
    // Several registers in one request, as libmodbus serves them.
    cliente->unitidentifier(1);
    EXPECT_EQ(cliente->read_holdingregisters(29, 4), (std::vector<int>{253, 260, 270, 280}));
}

TEST_F(RelayEmulatorSerial, UnknownAndReadOnlyRegistersAreRejected) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({"--relays", "tq4,tq9"});
    EXPECT_THROW(Le(*cliente, 1, 5), StartingAddressInvalidException);                     // no TQ4 register 5
    EXPECT_THROW(Le(*cliente, 7, 29), StartingAddressInvalidException);                    // TQ9 skips register 29
    EXPECT_THROW(cliente->read_holdingregisters(27, 4), StartingAddressInvalidException);  // 27..30 crosses 29
    cliente->unitidentifier(1);
    EXPECT_THROW(cliente->write_single_register(45, 1), StartingAddressInvalidException);   // ST_ATA
    EXPECT_THROW(cliente->write_single_register(143, 1), StartingAddressInvalidException);  // firmware
    cliente->timeout(0.3);
    EXPECT_THROW(Le(*cliente, 3, 29), TimeoutError);  // the TQ3 is not on this line
    cliente->timeout(1.0);
    EXPECT_EQ(Le(*cliente, 1, 143), 1536);
}

TEST_F(RelayEmulatorSerial, SetPointsAreStoredAndDriveTheStatusBits) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({"--temp", "tq4:1=1450", "--temp", "tq9:2=1450"});
    // 145.0 degrees: above the default alarm (140.0) and fan (90.0) set-points,
    // below the trip (150.0).
    EXPECT_EQ(Le(*cliente, 1, 45), 0x101);    // ST_ATA: sensor 1 and the alarm relay
    EXPECT_EQ(Le(*cliente, 1, 47), 0);        // ST_DTA
    EXPECT_EQ(Le(*cliente, 1, 48), 0x101);    // ST_TAR: sensor 1 and the fan relay
    EXPECT_EQ(Le(*cliente, 7, 120), 0x8002);  // TQ9 ST_ATA: sensor 2 and bit 15
    EXPECT_EQ(Le(*cliente, 7, 123), 0x8002);  // group 1 at 90.0
    EXPECT_EQ(Le(*cliente, 7, 124), 0x8002);  // group 2 at 95.0

    // Alarm set-point raised to 150.0: 145.0 is inside the 10.0 hysteresis band,
    // the bit holds; raised to 160.0 the bit clears.
    cliente->unitidentifier(1);
    EXPECT_TRUE(cliente->write_single_register(1, 1500));
    EXPECT_EQ(Le(*cliente, 1, 1), 1500);
    EXPECT_EQ(Le(*cliente, 1, 45), 0x101);
    EXPECT_TRUE(cliente->write_single_register(1, 1600));
    EXPECT_EQ(Le(*cliente, 1, 45), 0);
    // Trip set-point lowered to 145.0: the trip delay (TRD, 2 minutes) counts
    // down first, the trip bit waits; with no delay the relay trips at once.
    EXPECT_TRUE(cliente->write_single_register(10, 1450));
    EXPECT_EQ(Le(*cliente, 1, 46), 0x101);  // ST_PRE_DES: sensor 1 and the count-down relay
    EXPECT_EQ(Le(*cliente, 1, 47), 0);
    EXPECT_TRUE(cliente->write_single_register(18, 0));
    EXPECT_EQ(Le(*cliente, 1, 47), 0x101);
    EXPECT_EQ(Le(*cliente, 1, 46), 0);

    // Forced ventilation and sensor enables are stored.
    EXPECT_TRUE(cliente->write_single_register(28, 1));
    EXPECT_EQ(Le(*cliente, 1, 28), 1);
    EXPECT_EQ(Le(*cliente, 1, 48) & 0x110, 0x110);  // forced-ventilation bit and relay
    EXPECT_TRUE(cliente->write_single_register(42, 5));
    EXPECT_EQ(Le(*cliente, 1, 42), 5);

    // TQ9: group 2 forced on, hysteresis stored as written.
    cliente->unitidentifier(7);
    EXPECT_TRUE(cliente->write_single_register(40, 2));
    EXPECT_TRUE(cliente->write_single_register(39, 30));
    EXPECT_EQ(Le(*cliente, 7, 39), 30);
    EXPECT_EQ(Le(*cliente, 7, 40), 2);
}

// The trip delay runs on the emulator's clock (--minute 10: a TRD minute lasts
// 10 s): the count-down bit is set from the set-point write, the trip bit
// comes at the delay's end and the count-down bit then clears. A temperature
// falling below the trip's clearing point drops a count-down.
TEST_F(RelayEmulatorSerial, TripComesAfterTheCountDown) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({"--relays", "tq3,tq9", "--minute", "10", "--temp", "tq3:2=1450", "--temp", "tq9:1=1450"});

    // TQ9 (trip relay bit 15): a count-down dropped when the sensor cools.
    cliente->unitidentifier(7);
    EXPECT_TRUE(cliente->write_single_register(10, 2450));  // DTA_S1 145.0
    EXPECT_EQ(Le(*cliente, 7, 122), 0x8001);                // ST_PRE_DES
    EXPECT_EQ(Le(*cliente, 7, 121), 0);                     // ST_DTA
    EXPECT_TRUE(cliente->write_single_register(100, 2440));  // TEMP_S1 144.0: inside the hysteresis
    EXPECT_EQ(Le(*cliente, 7, 122), 0x8001);
    EXPECT_TRUE(cliente->write_single_register(100, 2340));  // 134.0: below it
    EXPECT_EQ(Le(*cliente, 7, 122), 0);
    EXPECT_EQ(Le(*cliente, 7, 121), 0);

    // TQ3, TRD 1 minute: count-down, then the trip. ST_PRE_DES and ST_DTA
    // (46, 47) are read together, so each pair is one moment of the relay.
    cliente->unitidentifier(3);
    EXPECT_TRUE(cliente->write_single_register(18, 1));  // TRD
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_TRUE(cliente->write_single_register(11, 1450));  // DTA_S2 145.0
    std::vector<int> st = cliente->read_holdingregisters(46, 2);
    EXPECT_EQ(st, (std::vector<int>{0x102, 0}));  // sensor 2 and the relay bit counting down
    while (st.at(1) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(60)) << emulador->saida();
        ASSERT_EQ(st.at(0), 0x102);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        st = cliente->read_holdingregisters(46, 2);
    }
    // Never before the delay; then the trip with the count-down over.
    EXPECT_GE(std::chrono::steady_clock::now() - antes, std::chrono::seconds(10));
    EXPECT_EQ(st, (std::vector<int>{0, 0x102}));
}

TEST_F(RelayEmulatorSerial, WrittenTemperatureHoldsTheSensorUntilZero) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({});
    cliente->unitidentifier(1);
    EXPECT_TRUE(cliente->write_single_register(30, 1455));  // TQ4 TEMP_S2, as the simulator sliders do
    EXPECT_EQ(Le(*cliente, 1, 30), 1455);
    EXPECT_EQ(Le(*cliente, 1, 45), 0x102);
    EXPECT_TRUE(cliente->write_single_register(30, 0));
    EXPECT_EQ(Le(*cliente, 1, 30), 260);  // back to its own (fixed) value
    EXPECT_EQ(Le(*cliente, 1, 45), 0);    // 26.0 is below 140.0 - 10.0
}

TEST_F(RelayEmulatorSerial, FailedSensors) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({"--fail", "tq4:2", "--toggle-fail", "tq9:9"});
    EXPECT_EQ(Le(*cliente, 1, 49), 0x102);  // ST_FALHA: sensor 2 and the failure relay
    EXPECT_EQ(Le(*cliente, 1, 30), 0);      // the failed value
    EXPECT_EQ(Le(*cliente, 1, 29), 250);
    EXPECT_EQ(Le(*cliente, 7, 125), 0);

    emulador->Sinal(SIGUSR2);
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: tq9 sensor 9 failed"));
    EXPECT_EQ(Le(*cliente, 7, 125), 0x8100);
    EXPECT_EQ(Le(*cliente, 7, 108), 0);
    emulador->Sinal(SIGUSR2);
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: tq9 sensor 9 repaired"));
    EXPECT_EQ(Le(*cliente, 7, 125), 0);
    EXPECT_EQ(Le(*cliente, 7, 108), 1330);
}

TEST_F(RelayEmulatorSerial, StopsAndResumesAnswering) {
    TQ_REQUIRE_SOCAT(par);
    Inicia({});
    EXPECT_EQ(Le(*cliente, 1, 143), 1536);
    emulador->Sinal(SIGUSR1);
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: answering off"));
    cliente->timeout(0.3);
    EXPECT_THROW(Le(*cliente, 1, 143), TimeoutError);
    EXPECT_THROW(Le(*cliente, 7, 100), TimeoutError);
    emulador->Sinal(SIGUSR1);
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: answering on"));
    cliente->timeout(1.0);
    EXPECT_EQ(Le(*cliente, 1, 143), 1536);
}

// ------------------------------------------------------------------ TCP gateway

class RelayEmulatorTcp : public ::testing::Test {
protected:
    void Inicia(std::vector<std::string> extra) {
        std::vector<std::string> args{"--tcp", "0", "--fixed"};
        args.insert(args.end(), extra.begin(), extra.end());
        emulador = std::make_unique<Emulador>(args);
        ASSERT_TRUE(emulador->pronto()) << "the emulator did not start:\n" << emulador->saida();
        const std::string& l = emulador->linha_pronto();  // "... tcp 127.0.0.1:PORT unit 1 ..."
        const auto dois_pontos = l.find("127.0.0.1:");
        ASSERT_NE(dois_pontos, std::string::npos) << l;
        porta = std::stoi(l.substr(dois_pontos + 10));
        cliente = std::make_unique<ModbusClient>("127.0.0.1", porta);
        cliente->timeout(1.0);
        cliente->connect();
    }
    void TearDown() override {
        cliente.reset();
        if (emulador) {
            const int st = emulador->Para();
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "emulator exit status " << st;
        }
    }

    std::unique_ptr<Emulador> emulador;
    std::unique_ptr<ModbusClient> cliente;
    int porta = 0;
};

TEST_F(RelayEmulatorTcp, RegisterTableBySlot) {
    Inicia({"--temp", "tq4:1=253"});
    EXPECT_EQ(Le(*cliente, 1, 33), 253);   // Read_TQ4_TEMP_S1
    EXPECT_EQ(Le(*cliente, 1, 36), 280);   // Read_TQ4_TEMP_S4
    EXPECT_EQ(Le(*cliente, 1, 43), 1536);  // Read_TQ4_FIRMWARE
    EXPECT_EQ(Le(*cliente, 1, 16), 1536);  // Read_TQ3_FIRMWARE
    EXPECT_EQ(Le(*cliente, 1, 8), 250);    // Read_TQ3_TEMP_S1
    EXPECT_EQ(Le(*cliente, 1, 85), 1250);  // Read_TQ9_TEMP_S1
    EXPECT_EQ(Le(*cliente, 1, 84), 511);   // Read_TQ9_ST_SEN
    EXPECT_EQ(cliente->read_holdingregisters(17, 4), (std::vector<int>{1400, 1400, 1400, 1400}));
    EXPECT_THROW(Le(*cliente, 1, 100), StartingAddressInvalidException);
    EXPECT_THROW(Le(*cliente, 2, 33), ModbusException);  // no such unit behind the gateway

    // Set-point by slot, read back; the alarm bit follows.
    cliente->unitidentifier(1);
    EXPECT_TRUE(cliente->write_single_register(17, 250));  // Write_TQ4_ATA_S1: 25.0
    EXPECT_EQ(Le(*cliente, 1, 17), 250);
    EXPECT_EQ(Le(*cliente, 1, 38), 0x101);  // Read_TQ4_ST_ATA
    EXPECT_THROW(cliente->write_single_register(38, 0), StartingAddressInvalidException);
}

TEST_F(RelayEmulatorTcp, ControlFile) {
    const auto pasta = std::filesystem::temp_directory_path() / ("tq-emu-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto arquivo = pasta / "control";
    Inicia({"--relays", "tq4", "--control", arquivo.string()});
    EXPECT_THROW(Le(*cliente, 1, 8), StartingAddressInvalidException);  // no TQ3 behind this gateway

    auto envia = [&](const std::string& texto) {
        const auto tmp = pasta / "control.tmp";
        std::ofstream(tmp) << texto;
        std::filesystem::rename(tmp, arquivo);
    };
    envia("temp tq4:2=1500\nfail tq4:3\n");
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: fail tq4:3 done"));
    EXPECT_EQ(Le(*cliente, 1, 34), 1500);
    EXPECT_EQ(Le(*cliente, 1, 38), 0x102);  // alarm of sensor 2
    EXPECT_EQ(Le(*cliente, 1, 39), 0x102);  // trip count-down of sensor 2 at 150.0 (2 minutes)
    EXPECT_EQ(Le(*cliente, 1, 40), 0);      // no trip before the delay's end
    EXPECT_EQ(Le(*cliente, 1, 42), 0x104);  // Read_TQ4_ST_FALHA: sensor 3
    EXPECT_EQ(Le(*cliente, 1, 35), 0);

    envia("answer off\n");
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: answer off done"));
    // The TCP client waits its own fixed time-out, then reports "Read Timeout".
    EXPECT_THROW(Le(*cliente, 1, 34), std::runtime_error);
    cliente.reset();

    envia("answer on\nrelease tq4:2\nrepair tq4:3\n");
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator: repair tq4:3 done"));
    cliente = std::make_unique<ModbusClient>("127.0.0.1", porta);
    cliente->timeout(1.0);
    cliente->connect();
    EXPECT_EQ(Le(*cliente, 1, 34), 260);
    EXPECT_EQ(Le(*cliente, 1, 42), 0);
    EXPECT_EQ(Le(*cliente, 1, 38), 0);
    EXPECT_EQ(Le(*cliente, 1, 39), 0);
    EXPECT_EQ(Le(*cliente, 1, 40), 0);

    envia("quit\n");
    ASSERT_TRUE(emulador->Espera_Linha("relay emulator stopped"));
    std::filesystem::remove_all(pasta);
}

// The control file's fault modes of a misbehaving gateway.
TEST_F(RelayEmulatorTcp, FaultModesOfTheControlFile) {
    const auto pasta = std::filesystem::temp_directory_path() / ("tq-emu-f-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto arquivo = pasta / "control";
    Inicia({"--relays", "tq4", "--control", arquivo.string()});
    auto envia = [&](const std::string& comando) {
        const auto tmp = pasta / "control.tmp";
        std::ofstream(tmp) << comando << "\n";
        std::filesystem::rename(tmp, arquivo);
        ASSERT_TRUE(emulador->Espera_Linha("relay emulator: " + comando.substr(0, comando.find(' '))));
    };
    for (const char* falha : {"fault transaction", "fault function", "fault bytecount", "fault length=0",
                              "fault length=65535", "fault unit=0"}) {
        SCOPED_TRACE(falha);
        envia(falha);
        if (std::string(falha) == "fault unit=0") {
            // A gateway may name another unit in its reply: that is no fault of the frame.
            EXPECT_EQ(Le(*cliente, 1, 33), 250);
            continue;
        }
        EXPECT_THROW(Le(*cliente, 1, 33), InvalidReplyException);
        envia("fault none");
        EXPECT_EQ(Le(*cliente, 1, 33), 250);
    }
    envia("fault function");
    cliente->unitidentifier(1);
    EXPECT_THROW(cliente->write_single_register(17, 250), InvalidReplyException);
    envia("fault none");

    envia("drop");
    EXPECT_THROW(Le(*cliente, 1, 33), std::runtime_error);  // the connection is gone
    EXPECT_FALSE(cliente->is_connected());
    cliente->connect();
    EXPECT_EQ(Le(*cliente, 1, 33), 250);

    // Between the bursts a request may still get its own answer; random bytes
    // never come through as a reading.
    envia("flood on");
    // Let a few bursts pile up first, so at least the first exchange meets more
    // stale input than the link drains, whatever the speed of this build.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int falhas = 0;
    for (int i = 0; i < 20; ++i) {
        try {
            EXPECT_EQ(Le(*cliente, 1, 33), 250);
        } catch (const ModbusException&) {
            ++falhas;
        } catch (const std::runtime_error&) {
            ++falhas;
        }
        if (!cliente->is_connected())
            cliente->connect();
    }
    EXPECT_GT(falhas, 0);
    envia("flood off");
    std::filesystem::remove_all(pasta);
}

TEST_F(RelayEmulatorSerial, FaultModesOfTheControlFile) {
    TQ_REQUIRE_SOCAT(par);
    const auto pasta = std::filesystem::temp_directory_path() / ("tq-emu-fs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto arquivo = pasta / "control";
    Inicia({"--control", arquivo.string()});
    auto envia = [&](const std::string& comando) {
        const auto tmp = pasta / "control.tmp";
        std::ofstream(tmp) << comando << "\n";
        std::filesystem::rename(tmp, arquivo);
        ASSERT_TRUE(emulador->Espera_Linha("relay emulator: " + comando.substr(0, comando.find(' '))));
    };
    for (const char* falha : {"fault unit=3", "fault function", "fault bytecount"}) {
        SCOPED_TRACE(falha);
        envia(falha);
        EXPECT_THROW(Le(*cliente, 1, 29), InvalidReplyException);  // the TQ4 at unit 1; 3 is the TQ3
        envia("fault none");
        EXPECT_EQ(Le(*cliente, 1, 29), 250);
    }
    std::filesystem::remove_all(pasta);
}

// Several relays of one model on one line or behind one gateway: each at its
// unit with its own registers (fixed temperatures carry the unit in tenths).
// A unit nobody has is not answered on the line and gets an exception (11,
// gateway target failed to respond) from the gateway; so does a unit the
// control file silences.
void Verifica_Frota(ModbusClient& c, Emulador& emulador, const std::filesystem::path& controle, bool tcp) {
    const std::vector<std::string> esperado{"tq4=2", "tq4=3", "tq4=4", "tq9=9", "tq3=12", "tq9=10"};
    for (const auto& e : esperado)
        EXPECT_NE(emulador.linha_pronto().find(" " + e), std::string::npos) << emulador.linha_pronto();
    struct Caso {
        int unit, registro, valor;
    };
    const Caso casos[] = {
        {2, 29, 252},   {3, 29, 253},    {4, 29, 254},   {4, 32, 284},  // TQ4 TEMP_S1, S4
        {9, 100, 1259}, {10, 100, 1260}, {9, 108, 1339},                // TQ9 with its offset
        {12, 29, 262},  {3, 143, 1536},  {12, 42, 7},                   // TQ3; firmware; enables
    };
    for (const Caso& k : casos)
        EXPECT_EQ(Le(c, k.unit, k.registro), k.valor) << "unit " << k.unit << " register " << k.registro;
    c.unitidentifier(4);
    EXPECT_EQ(c.read_holdingregisters(29, 4), (std::vector<int>{254, 264, 274, 284}));

    auto ausente = [&](int unit) {
        if (tcp) {
            EXPECT_THROW(Le(c, unit, 29), ModbusException) << "unit " << unit;
        } else {
            c.timeout(0.3);
            EXPECT_THROW(Le(c, unit, 29), TimeoutError) << "unit " << unit;
            c.timeout(1.0);
        }
    };
    ausente(1);
    ausente(5);

    // A set-point written to one relay stays with it; a held temperature and
    // a silenced unit name one relay of the model.
    c.unitidentifier(3);
    EXPECT_TRUE(c.write_single_register(1, 1500));
    const auto tmp = controle.parent_path() / "control.tmp";
    std::ofstream(tmp) << "temp tq4@4:2=1455\nanswer off 2\n";
    std::filesystem::rename(tmp, controle);
    ASSERT_TRUE(emulador.Espera_Linha("relay emulator: answer off 2 done"));
    EXPECT_EQ(Le(c, 3, 1), 1500);
    EXPECT_EQ(Le(c, 4, 1), 1400);
    EXPECT_EQ(Le(c, 4, 30), 1455);
    EXPECT_EQ(Le(c, 4, 45), 0x102);  // its alarm, nobody else's
    EXPECT_EQ(Le(c, 3, 30), 263);
    EXPECT_EQ(Le(c, 3, 45), 0);
    ausente(2);
    std::ofstream(tmp) << "answer on 2\n";
    std::filesystem::rename(tmp, controle);
    ASSERT_TRUE(emulador.Espera_Linha("relay emulator: answer on 2 done"));
    EXPECT_EQ(Le(c, 2, 29), 252);
}

std::filesystem::path Pasta_Temporaria(const std::string& nome) {
    const auto pasta = std::filesystem::temp_directory_path() / (nome + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    return pasta;
}

const std::vector<std::string> FROTA{"--relay", "tq4:2-4,tq9:9", "--relay", "tq3:12", "--relay", "tq9:10"};

TEST_F(RelayEmulatorSerial, ManyRelaysOfOneModelOnOneLine) {
    TQ_REQUIRE_SOCAT(par);
    const auto pasta = Pasta_Temporaria("tq-emu-frota-s-");
    auto args = FROTA;
    args.insert(args.end(), {"--control", (pasta / "control").string()});
    Inicia(args);
    Verifica_Frota(*cliente, *emulador, pasta / "control", false);
    std::filesystem::remove_all(pasta);
}

TEST_F(RelayEmulatorTcp, ManyRelaysOfOneModelBehindOneGateway) {
    const auto pasta = Pasta_Temporaria("tq-emu-frota-t-");
    auto args = FROTA;
    args.insert(args.end(), {"--control", (pasta / "control").string()});
    Inicia(args);
    Verifica_Frota(*cliente, *emulador, pasta / "control", true);
    std::filesystem::remove_all(pasta);
}

TEST(RelayEmulatorOptions, BadArgumentsAreRefused) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--tcp", "0", "--serial", "/dev/null"},
                                                 {"--tcp", "0", "--relays", "tq5"},
                                                 {"--tcp", "0", "--temp", "tq4:5=100"},
                                                 {"--tcp", "0", "--fail", "tq3"},
                                                 {"--tcp", "x"},
                                                 {"--serial", "/nonexistent/tty"},
                                                 {"--tcp", "0", "--relay", "tq4:1,tq9:1"},  // one unit twice
                                                 {"--tcp", "0", "--relay", "tq4:0"},
                                                 {"--tcp", "0", "--relay", "tq4:5-248"},
                                                 {"--tcp", "0", "--relay", "tq5:1"},
                                                 {"--tcp", "0", "--relay", "tq4:1", "--relays", "tq4"},
                                                 {"--tcp", "0", "--relay", "tq4:1", "--fail", "tq4@300:1"}}) {
        Emulador e(args);
        EXPECT_FALSE(e.pronto());
        const int st = e.Para();
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0) << "status " << st;
    }
}

}  // namespace
