// The Modbus master and the bus link against peers that misbehave: replies
// that cannot answer the request, late replies, floods, another unit's reply,
// a dropped gateway, a serial line that vanishes and comes back, and links
// that cannot open.

#include "comm/Defaut_Setup.h"
#include "modbus/ModbusClient.h"

#include "ModbusPeers.h"
#include "VanishingLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Fault = ModbusPeerBase::ReplyFault;
using Clock = std::chrono::steady_clock;

namespace {

class PausasCurtas : public ::testing::Environment {
public:
    void SetUp() override { Set_Escala_Pausas(0.01); }
    void TearDown() override { Set_Escala_Pausas(1.0); }
};
const auto* const pausas = ::testing::AddGlobalTestEnvironment(new PausasCurtas);

class PastaDeTrabalho {
public:
    PastaDeTrabalho() {
        std::string modelo = (fs::temp_directory_path() / "tq_falhas_XXXXXX").string();
        if (mkdtemp(modelo.data()))
            dir_ = modelo;
    }
    ~PastaDeTrabalho() {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

// Captures stdout until texto(); a test that stops early gets the capture on
// stderr instead of swallowing the rest of the run.
class CapturaSaida {
public:
    CapturaSaida() { testing::internal::CaptureStdout(); }
    ~CapturaSaida() {
        if (ativa_)
            std::cerr << testing::internal::GetCapturedStdout();
    }
    std::string texto() {
        ativa_ = false;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool ativa_ = true;
};

double segundosDesde(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int conta(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------- TCP replies

class TcpReplies : public ::testing::Test {
protected:
    void SetUp() override {
        peer.setHoldingRegisters(0, {111, 222, 333});
        client.connect();
    }
    ModbusTcpPeer peer{MappingSizes{10, 10, 100, 10}};
    ModbusClient client{peer.host(), peer.port()};
};

TEST_F(TcpReplies, ReplyThatCannotAnswerTheRequestFailsAtOnceAndTheNextExchangeWorks) {
    struct Caso {
        const char* nome;
        Fault fault;
        int parameter;
    };
    const Caso casos[] = {
        {"transaction identifier of no earlier request", Fault::WrongTransaction, 0},
        {"another function code", Fault::WrongFunction, 0},
        {"byte count that does not match the quantity", Fault::WrongByteCount, 0},
        {"length field 0", Fault::BadLength, 0},
        {"length field 1", Fault::BadLength, 1},
        {"length field 255", Fault::BadLength, 255},
        {"length field 65535", Fault::BadLength, 65535},
        {"length field that is short of the data", Fault::BadLength, 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        peer.setReplyFault(c.fault, c.parameter);
        const auto t0 = Clock::now();
        EXPECT_THROW(client.read_holdingregisters(0, 2), InvalidReplyException);
        // At once: not after the 5 s response time-out.
        EXPECT_LT(segundosDesde(t0), 2.5);
        peer.setReplyFault(Fault::None);
        EXPECT_EQ(client.read_holdingregisters(1, 2), (std::vector<int>{222, 333}));
    }
    // A write answered with another function code is not reported done.
    peer.setReplyFault(Fault::WrongFunction);
    EXPECT_THROW(client.write_single_register(5, 55), InvalidReplyException);
}

TEST_F(TcpReplies, LateReplyIsSkippedAndNeverTakenForTheNextRequest) {
    // The reply to the first read comes after the client gave up on it (5 s),
    // while the second read waits: the second read gets its own register.
    peer.setLateReplyOnce(5.6);
    EXPECT_THROW(client.read_holdingregisters(0, 1), std::runtime_error);
    EXPECT_EQ(client.read_holdingregisters(2, 1), std::vector<int>{333});
    EXPECT_EQ(client.read_holdingregisters(1, 1), std::vector<int>{222});
}

TEST_F(TcpReplies, StaleReplyInTheSameSegmentAsTheAnswerIsSkipped) {
    // Both replies come in one write: the earlier one is skipped, the answer is
    // taken, and nothing of either is left for the next request.
    peer.setReplyFault(Fault::StaleFirst);
    EXPECT_EQ(client.read_holdingregisters(1, 2), (std::vector<int>{222, 333}));
    EXPECT_EQ(client.read_holdingregisters(0, 1), std::vector<int>{111});
    peer.setReplyFault(Fault::None);
    EXPECT_EQ(client.read_holdingregisters(2, 1), std::vector<int>{333});
}

TEST_F(TcpReplies, FloodingPeerFailsEveryExchangeCleanlyAndNeverGivesReadings) {
    peer.setHoldingRegisters(0, {0xBEEF, 0xBEEF});
    peer.setFlood(true, 8192);
    ASSERT_TRUE(peer.waitForRequests(0, 0.1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int flood = 0;
    for (int i = 0; i < 10; ++i) {
        try {
            const auto v = client.read_holdingregisters(0, 2);
            // Only the peer's own reply may come through, never random bytes.
            EXPECT_EQ(v, (std::vector<int>{0xBEEF, 0xBEEF}));
        } catch (const InputFloodException&) {
            ++flood;
        } catch (const InvalidReplyException&) {
        } catch (const std::runtime_error&) {
            // the server closed the connection it could not write to
            break;
        }
    }
    EXPECT_GT(flood, 0) << "the drain is bounded and names the flood";
    peer.setFlood(false);
}

// ---------------------------------------------------------------- RTU replies

TEST(RtuReplies, ReplyFromAnotherUnitOrFunctionIsAFailedRead) {
    SocatPair pair;
    TQ_REQUIRE_SOCAT(pair);
    ModbusRtuPeer peer(pair.pathB(), 5, MappingSizes{10, 10, 100, 10}, 9600);
    ASSERT_TRUE(peer.ok()) << peer.error();
    peer.addUnit(9, MappingSizes{10, 10, 100, 10});
    peer.setHoldingRegisters(0, {111, 222});
    ModbusClient client(pair.pathA());
    client.timeout(0.3);
    client.connect();
    client.unitidentifier(5);

    struct Caso {
        const char* nome;
        Fault fault;
        int parameter;
    };
    const Caso casos[] = {
        {"another unit, valid CRC", Fault::OtherUnit, 9},
        {"another function code", Fault::WrongFunction, 0},
        {"byte count that does not match the quantity", Fault::WrongByteCount, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        peer.setReplyFault(c.fault, c.parameter);
        EXPECT_THROW(client.read_holdingregisters(0, 2), InvalidReplyException);
        peer.setReplyFault(Fault::None);
        EXPECT_EQ(client.read_holdingregisters(0, 2), (std::vector<int>{111, 222}));
    }
    // A write answered by another unit is not done.
    peer.setReplyFault(Fault::OtherUnit, 9);
    EXPECT_FALSE(client.write_single_register(3, 33));
}

// ---------------------------------------------------------------- bus link

TEST(LinkTcpQueda, ConexaoPerdidaReconectaNaProximaTrocaComUmaLinhaParaCadaLado) {
    PastaDeTrabalho pasta;
    ModbusTcpPeer peer(MappingSizes{10, 10, 100, 10});
    peer.setHoldingRegisters(0, {7, 8});
    Supervisorio_Modbus link(pasta.path());
    link.Set_SerialEnable(COM_TCP);
    link.Set_TCP_IP(peer.host());
    link.Set_PORT_TCP_IP(peer.port());
    ASSERT_TRUE(link.Open_Port_TCP(true));

    CapturaSaida captura;
    EXPECT_EQ(link.readHoldingRegistersMultiple(0, 2), Leitura_Bloco(std::vector<int>{7, 8}));
    peer.dropConnectionOnce();
    EXPECT_FALSE(link.readHoldingRegistersMultiple(0, 2).has_value());  // the gateway dropped the line
    EXPECT_EQ(link.readHoldingRegistersMultiple(0, 2), Leitura_Bloco(std::vector<int>{7, 8}));
    EXPECT_EQ(peer.connectionsAccepted(), 2);

    // A gateway that reboots: down for a while, then back on the same port.
    peer.stop();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(link.readHoldingRegistersMultiple(0, 2).has_value());
    EXPECT_FALSE(link.WriteSingleRegister(1, 9));
    EXPECT_NE(link.Ultima_Falha_Link(), "");
    peer.start();
    EXPECT_TRUE(link.WriteSingleRegister(1, 9));
    EXPECT_EQ(link.readHoldingRegistersMultiple(0, 2), Leitura_Bloco(std::vector<int>{7, 9}));
    const std::string out = captura.texto();

    const std::string nome = "Conexao TCP 127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(conta(out, nome + " perdida: "), 2) << out;
    EXPECT_EQ(conta(out, nome + " de volta"), 2) << out;
    EXPECT_EQ(conta(out, "\n"), 4) << out;
}

TEST(LinkSerialSome, PortaQueSomeEReabertaNoMaximoUmaVezPorIntervaloEVolta) {
    VanishingLine linha;
    if (!SocatPair::socatInstalled() || !linha.available())
        GTEST_SKIP() << "socat unavailable: " << linha.error();
    PastaDeTrabalho pasta;
    auto peer = std::make_unique<ModbusRtuPeer>(linha.pathB(), 5, MappingSizes{10, 10, 100, 10});
    ASSERT_TRUE(peer->ok()) << peer->error();
    peer->setHoldingRegister(4, 44);
    Supervisorio_Modbus link(pasta.path());
    link.Set_SerialEnable(COM_RS485);
    link.Set_SerialPort(linha.pathA());
    link.Set_TimeOut(0.3);
    link.Intervalo_Reabertura = 0.5;
    ASSERT_TRUE(link.conect_Serial());
    link.config_Address_Read(5, 0.0);

    CapturaSaida captura;
    EXPECT_EQ(link.readHoldingRegistersSingle(4), Leitura_Registro(44));
    linha.vanish();
    peer->stop();
    EXPECT_THROW(link.readHoldingRegistersSingle(4), std::exception);  // the port goes with the line
    EXPECT_FALSE(link.viewConfig->port_open());
    // Many requests while the line is away: they fail at once without a new
    // console line and without a reopen before the interval has passed.
    const auto t0 = Clock::now();
    while (segundosDesde(t0) < 1.2)
        EXPECT_THROW(link.readHoldingRegistersSingle(4), SerialPortNotOpenedException);
    EXPECT_NE(link.Ultima_Falha_Link().find("No such file"), std::string::npos) << link.Ultima_Falha_Link();

    ASSERT_TRUE(linha.restore()) << linha.error();
    peer->start();
    ASSERT_TRUE(peer->ok()) << peer->error();
    // Right after the restore the interval may still hold the reopen back.
    Leitura_Registro lido;
    const auto t1 = Clock::now();
    while (!lido && segundosDesde(t1) < 5.0) {
        try {
            lido = link.readHoldingRegistersSingle(4);
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(lido, Leitura_Registro(44));
    const std::string out = captura.texto();
    EXPECT_EQ(conta(out, "Conexao serial " + linha.pathA() + " perdida: "), 1) << out;
    EXPECT_EQ(conta(out, "Conexao serial " + linha.pathA() + " de volta"), 1) << out;
    EXPECT_EQ(conta(out, "\n"), 2) << out;
}

TEST(LinkMotivo, FalhaDeAberturaGuardaEImprimeOMotivoDaPlataforma) {
    PastaDeTrabalho pasta;
    Supervisorio_Modbus link(pasta.path());
    const std::string inexistente = (pasta.path() / "ttyUSB9").string();
    int fechada = 0;
    {
        ModbusTcpPeer temporario;
        fechada = temporario.port();
    }
    struct Caso {
        const char* nome;
        std::function<bool()> abre;
        std::string linha;
        std::string motivo;
    };
    const Caso casos[] = {
        {"porta serial inexistente",
         [&] {
             link.Set_SerialPort(inexistente);
             return link.conect_Serial();
         },
         "Porta serial " + inexistente + " nao aberta: ", "No such file or directory"},
        {"porta serial que e uma pasta",
         [&] {
             link.Set_SerialPort(pasta.path().string());
             return link.conect_Serial();
         },
         "Porta serial " + pasta.path().string() + " nao aberta: ", ""},
        {"servidor TCP que recusa",
         [&] {
             link.Set_TCP_IP("127.0.0.1");
             link.Set_PORT_TCP_IP(fechada);
             return link.Open_Port_TCP(true);
         },
         "Link TCP 127.0.0.1:" + std::to_string(fechada) + " nao aberto: ", "refused"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.abre());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(conta(out, "\n"), 1) << out;
        EXPECT_EQ(out.rfind(c.linha, 0), 0u) << out;
        EXPECT_NE(link.Ultima_Falha_Link(), "");
        EXPECT_NE(out.find(link.Ultima_Falha_Link()), std::string::npos) << out;
        if (!c.motivo.empty()) {
            EXPECT_NE(link.Ultima_Falha_Link().find(c.motivo), std::string::npos) << link.Ultima_Falha_Link();
        }
    }
}

}  // namespace
