// The bus link of the communication object against real peers: a libmodbus
// RTU slave on a socat pseudo-terminal pair and a libmodbus TCP server.

#include "comm/Defaut_Setup.h"

#include "ModbusPeers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The link's fixed waits, scaled down for the tests.
class PausasCurtas : public ::testing::Environment {
public:
    // The scale is process-wide state, so it is set once before the first test and put back to 1.0
    // after the last one.
    void SetUp() override { Set_Escala_Pausas(0.01); }
    void TearDown() override { Set_Escala_Pausas(1.0); }
};
// GoogleTest takes ownership of the environment, so nothing here may delete it. The variable
// exists only to make the registration run during static initialization, before the tests start.
const auto* const pausas = ::testing::AddGlobalTestEnvironment(new PausasCurtas);

// A working directory of its own for every communication object.
class PastaDeTrabalho {
public:
    // mkdtemp overwrites the six X characters in place, which is why the template is a mutable
    // string passed through data(). On failure dir_ stays empty. A constructor cannot use the
    // ASSERT macros, so each user of this class checks path().empty() itself.
    PastaDeTrabalho() {
        std::string modelo = (fs::temp_directory_path() / "tq_link_XXXXXX").string();
        if (mkdtemp(modelo.data()))
            dir_ = modelo;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~PastaDeTrabalho() {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

// Gives the newest request the peer has recorded. With none recorded it returns a default
// PeerRequest, so the caller's comparisons run on defined values instead of calling back() on an
// empty vector.
PeerRequest ultima(const ModbusPeerBase& peer) {
    const auto r = peer.requests();
    return r.empty() ? PeerRequest{} : r.back();
}

// ---------------------------------------------------------------- serial

constexpr int UNIDADE = 5;
// A second unit on the same peer, so that a request sent to the wrong address gets a different
// answer rather than none.
constexpr int OUTRA_UNIDADE = 9;

// Puts the peer on end B of the pseudo-terminal pair and the link on end A. Members are destroyed
// in reverse order of declaration: the link goes first, then the peer, then the working directory
// and last the pair, so keep that order when adding members.
class LinkSerial : public ::testing::Test {
protected:
    void SetUp() override {
        TQ_REQUIRE_SOCAT(pair);
        ASSERT_FALSE(pasta.path().empty());
        peer = std::make_unique<ModbusRtuPeer>(pair.pathB(), UNIDADE);
        ASSERT_TRUE(peer->ok()) << peer->error();
        peer->addUnit(OUTRA_UNIDADE);
        link = std::make_unique<Supervisorio_Modbus>(pasta.path());
        link->Set_SerialEnable(COM_RS485);
        link->Set_SerialPort(pair.pathA());
        link->Set_TimeOut(0.3);  // keeps the unanswered requests short
        ASSERT_TRUE(link->conect_Serial());
    }

    SocatPair pair;
    PastaDeTrabalho pasta;
    std::unique_ptr<ModbusRtuPeer> peer;
    std::unique_ptr<Supervisorio_Modbus> link;
};

// Register 10 holds 734 in one unit and 411 in the other, so the value read already tells which
// unit answered. The peer's request log then confirms it.
TEST_F(LinkSerial, LeituraVaiParaViewAddress) {
    peer->setHoldingRegister(10, 734);
    peer->setHoldingRegister(10, 411, OUTRA_UNIDADE);

    link->config_Address_Read(UNIDADE, 0.5);
    EXPECT_EQ(link->viewAddress, UNIDADE);
    EXPECT_EQ(link->readHoldingRegistersSingle(10), Leitura_Registro(734));
    PeerRequest r = ultima(*peer);
    EXPECT_EQ(r.unit, UNIDADE);
    EXPECT_EQ(r.function, 3);
    EXPECT_EQ(r.address, 10);
    EXPECT_EQ(r.quantity, 1);

    link->config_Address_Read(OUTRA_UNIDADE, 0.5);
    EXPECT_EQ(link->readHoldingRegistersSingle(10), Leitura_Registro(411));
    EXPECT_EQ(ultima(*peer).unit, OUTRA_UNIDADE);

    link->Set_Address_TQ4(UNIDADE);  // selecting through the settings works the same
    EXPECT_EQ(link->readHoldingRegistersSingle(10), Leitura_Registro(734));
    EXPECT_EQ(ultima(*peer).unit, UNIDADE);
}

// A register holding 65535 counts as a failed reading even though the transaction succeeded: the
// single read returns an empty value and does not throw. The largest value that can be read is
// therefore 65534, and 0 is an ordinary reading.
TEST_F(LinkSerial, Valor65535EErroDeLeitura) {
    peer->setHoldingRegisters(20, {65535, 65534, 0});
    link->config_Address_Read(UNIDADE, 0.0);
    const Leitura_Registro lido = link->readHoldingRegistersSingle(20);
    EXPECT_FALSE(lido.has_value());
    EXPECT_EQ(Texto_Leitura(lido), "error reading");
    EXPECT_EQ(link->readHoldingRegistersSingle(21), Leitura_Registro(65534));
    EXPECT_EQ(link->readHoldingRegistersSingle(22), Leitura_Registro(0));

    // The block read does not apply the 65535 rule. It hands back the raw integers, and the caller
    // has to pass each element through readHoldingRegistersMax to tell a reading from an error.
    const Leitura_Bloco bloco = link->readHoldingRegistersMultiple(20, 3);
    ASSERT_TRUE(bloco.has_value());
    ASSERT_EQ(bloco->size(), 3u);
    EXPECT_FALSE(Supervisorio_Modbus::readHoldingRegistersMax((*bloco)[0]).has_value());
    EXPECT_EQ(Supervisorio_Modbus::readHoldingRegistersMax((*bloco)[1]), Leitura_Registro(65534));
    EXPECT_EQ(Supervisorio_Modbus::readHoldingRegistersMax((*bloco)[2]), Leitura_Registro(0));
    EXPECT_EQ(ultima(*peer).unit, UNIDADE);
}

// The limit itself is excluded: with max 1000, 999 passes and 1000 gives an empty value. Anything
// above the limit, such as 70000 against 65535, is empty too.
TEST(LinkMax, LimiteDoValor) {
    struct Caso {
        int dado, max;
        Leitura_Registro esperado;
    };
    const Caso casos[] = {
        {0, 65535, 0},    {65534, 65535, 65534},      {65535, 65535, std::nullopt}, {70000, 65535, std::nullopt},
        {999, 1000, 999}, {1000, 1000, std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Supervisorio_Modbus::readHoldingRegistersMax(c.dado, c.max), c.esperado) << c.dado << "/" << c.max;
    EXPECT_EQ(Supervisorio_Modbus::readHoldingRegistersMax(), Leitura_Registro(0));
}

// The two reads report failure differently: the single read lets the exception reach the caller,
// while the block read turns it into an empty result. Callers of the single read need a handler.
TEST_F(LinkSerial, FalhaDeLeituraSimplesChegaAoChamador) {
    link->config_Address_Read(UNIDADE, 0.0);
    peer->setAnswering(false);
    EXPECT_THROW(link->readHoldingRegistersSingle(1), std::exception);
    EXPECT_FALSE(link->readHoldingRegistersMultiple(1, 2).has_value());  // caught and reported by the result

    peer->setAnswering(true);
    // Register 3 now answers with Modbus exception code 2, illegal data address. The block
    // starting at 2 with length 3 covers registers 2 to 4, so one bad register makes the whole
    // block fail, with no partial data.
    peer->setRegisterException(3, 2);
    EXPECT_THROW(link->readHoldingRegistersSingle(3), StartingAddressInvalidException);
    EXPECT_FALSE(link->readHoldingRegistersMultiple(2, 3).has_value());
}

TEST_F(LinkSerial, LimpaBufferPedeUnidade47Registro255) {
    // Empties the log so that the wait below counts only the request made by Limpa_Buffer.
    peer->clearRequests();
    link->config_Address_Read(UNIDADE, 0.0);
    EXPECT_NO_THROW(link->Limpa_Buffer());  // nobody answers unit 47: the time-out is swallowed
    ASSERT_TRUE(peer->waitForRequests(1, 5.0));
    const PeerRequest r = ultima(*peer);
    EXPECT_EQ(r.unit, 47);
    EXPECT_EQ(r.function, 3);
    EXPECT_EQ(r.address, 255);
    EXPECT_EQ(r.quantity, 1);
    EXPECT_FALSE(r.answered);

    // the next read goes to the selected unit again
    peer->setHoldingRegister(4, 44);
    // Limpa_Buffer addresses unit 47 only for its own request. If that address stayed in force,
    // this read would go unanswered.
    EXPECT_EQ(link->readHoldingRegistersSingle(4), Leitura_Registro(44));
    EXPECT_EQ(ultima(*peer).unit, UNIDADE);
}

// config_Address_Write changes the same viewAddress that config_Address_Read sets, so the last of
// the two calls decides the unit.
TEST_F(LinkSerial, EscritaVaiParaAUnidadeDeConfigAddressWrite) {
    link->config_Address_Read(UNIDADE, 0.0);
    link->config_Address_Write(OUTRA_UNIDADE);
    EXPECT_EQ(link->viewAddress, OUTRA_UNIDADE);
    EXPECT_TRUE(link->WriteSingleRegister(30, 1234));
    const PeerRequest r = ultima(*peer);
    EXPECT_EQ(r.unit, OUTRA_UNIDADE);
    EXPECT_EQ(r.function, 6);
    EXPECT_EQ(r.address, 30);
    EXPECT_EQ(r.values, std::vector<int>{1234});
    EXPECT_EQ(peer->holdingRegister(30, OUTRA_UNIDADE), 1234);
    // Without a unit argument the peer uses its first unit, here UNIDADE, whose register 30 must
    // be untouched by the write.
    EXPECT_EQ(peer->holdingRegister(30), 0);

    // A write refused with an exception code and a write that gets no answer both come back as
    // false. Unlike the single read, WriteSingleRegister does not throw here.
    peer->setRejectWrites(4);
    EXPECT_FALSE(link->WriteSingleRegister(31, 1));
    peer->setRejectWrites(0);
    peer->setAnswering(false);
    EXPECT_FALSE(link->WriteSingleRegister(31, 1));
}

TEST(LinkTestPort, SoPortasQueAbrem) {
    SocatPair livre;
    TQ_REQUIRE_SOCAT(livre);
    PastaDeTrabalho pasta;
    ASSERT_FALSE(pasta.path().empty());
    Supervisorio_Modbus link(pasta.path());
    EXPECT_TRUE(link.Test_Port_Serial(livre.pathA()));
    EXPECT_TRUE(link.Test_Port_Serial(livre.pathA()));  // closed again after the test
    // The path lies inside the newly created directory, so no such device can exist.
    EXPECT_FALSE(link.Test_Port_Serial((pasta.path() / "ttyNaoExiste").string()));
}

TEST_F(LinkSerial, ConectSerialFechaOPortoAnterior) {
    // a second set-up on the same port replaces the client and still works
    ASSERT_TRUE(link->conect_Serial());
    peer->setHoldingRegister(7, 70);
    link->config_Address_Read(UNIDADE, 0.0);
    EXPECT_EQ(link->readHoldingRegistersSingle(7), Leitura_Registro(70));
}

TEST(LinkSerialSemPorto, PortoInexistente) {
    PastaDeTrabalho pasta;
    ASSERT_FALSE(pasta.path().empty());
    Supervisorio_Modbus link(pasta.path());
    link.Set_SerialPort((pasta.path() / "ttyNaoExiste").string());

    // Open_Port_Serial only prepares the RTU client, so its true result says nothing about the
    // device. A missing port shows up in conect_Serial.
    EXPECT_TRUE(link.Open_Port_Serial());  // nothing is opened yet
    ASSERT_NE(link.viewConfig, nullptr);
    EXPECT_EQ(link.viewConfig->mode(), ModbusClient::Mode::RTU);

    EXPECT_FALSE(link.conect_Serial());  // now the port is opened, and fails cleanly
    EXPECT_FALSE(link.Test_Port_Serial((pasta.path() / "ttyNaoExiste").string()));
    // After the failed opening the object can still be called, and each operation keeps its usual
    // way of reporting failure: exception, empty block, false, or silence for Limpa_Buffer.
    EXPECT_THROW(link.readHoldingRegistersSingle(0), std::exception);
    EXPECT_FALSE(link.readHoldingRegistersMultiple(0, 1).has_value());
    EXPECT_FALSE(link.WriteSingleRegister(0, 1));
    EXPECT_NO_THROW(link.Limpa_Buffer());
}

// ---------------------------------------------------------------- TCP

class LinkTcp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pasta.path().empty());
        // Answers unit 1 only, so a request for another unit shows as unanswered.
        peer = std::make_unique<ModbusTcpPeer>(MappingSizes{}, 1, true);
        link = std::make_unique<Supervisorio_Modbus>(pasta.path());
        link->Set_SerialEnable(COM_TCP);
        link->Set_TCP_IP(peer->host());
        link->Set_PORT_TCP_IP(peer->port());
        ASSERT_TRUE(link->Open_Port_TCP(true));
        ASSERT_TRUE(link->viewConfig->is_connected());
    }
    // GoogleTest calls TearDown even when an assertion in SetUp has failed, so the link may still
    // be null here.
    void TearDown() override {
        if (link)
            link->Open_Port_TCP(false);
    }

    PastaDeTrabalho pasta;
    std::unique_ptr<ModbusTcpPeer> peer;
    std::unique_ptr<Supervisorio_Modbus> link;
};

// Over TCP the selected address is kept out of the request: 1, 7 and 200 all reach unit 1. Since
// the peer ignores other units, a leaked address would also make the read fail.
TEST_F(LinkTcp, SempreUnidade1QualquerQueSejaViewAddress) {
    peer->setHoldingRegister(12, 345);
    for (int endereco : {1, 7, 200}) {
        link->config_Address_Read(endereco, 0.0);
        EXPECT_EQ(link->readHoldingRegistersSingle(12), Leitura_Registro(345)) << endereco;
        const PeerRequest r = ultima(*peer);
        EXPECT_EQ(r.unit, 1);
        EXPECT_EQ(r.address, 12);
        EXPECT_EQ(r.function, 3);
    }
    peer->setHoldingRegister(13, 65535);
    EXPECT_FALSE(link->readHoldingRegistersSingle(13).has_value());
}

TEST_F(LinkTcp, LimpaBufferNaoEnviaNada) {
    link->config_Address_Read(7, 0.0);
    peer->setHoldingRegister(2, 22);
    EXPECT_EQ(link->readHoldingRegistersSingle(2), Leitura_Registro(22));
    // The log also records unanswered requests. Had Limpa_Buffer sent one, the count after the
    // next read would be antes + 2. That read travels on the same connection, so no extra wait is
    // needed before counting.
    const std::size_t antes = peer->requestCount();
    link->Limpa_Buffer();
    // the next request on the connection is the read that follows
    EXPECT_EQ(link->readHoldingRegistersSingle(2), Leitura_Registro(22));
    ASSERT_EQ(peer->requestCount(), antes + 1);
    EXPECT_EQ(ultima(*peer).address, 2);
    EXPECT_EQ(ultima(*peer).unit, 1);
}

TEST_F(LinkTcp, LeituraEmBloco) {
    peer->setHoldingRegisters(40, {1, 2, 3, 65535, 5});
    link->config_Address_Read(9, 0.0);
    const Leitura_Bloco bloco = link->readHoldingRegistersMultiple(40, 5);
    ASSERT_TRUE(bloco.has_value());
    EXPECT_EQ(*bloco, (std::vector<int>{1, 2, 3, 65535, 5}));
    const PeerRequest r = ultima(*peer);
    EXPECT_EQ(r.unit, 1);
    EXPECT_EQ(r.address, 40);
    EXPECT_EQ(r.quantity, 5);
    // Index 3 is register 43, whose raw 65535 becomes an error only once it is passed through the
    // filter.
    EXPECT_FALSE(Supervisorio_Modbus::readHoldingRegistersMax((*bloco)[3]).has_value());
}

TEST_F(LinkTcp, BlocoQueFalhaEErroDeLeitura) {
    peer->setRegisterException(42, 2);
    EXPECT_FALSE(link->readHoldingRegistersMultiple(40, 5).has_value());
    // Modbus allows at most 125 registers in one read, so 126 is one too many.
    EXPECT_FALSE(link->readHoldingRegistersMultiple(0, 126).has_value());  // refused before sending
    EXPECT_THROW(link->readHoldingRegistersSingle(42), StartingAddressInvalidException);
    // Registers 43 and 44 lie just past the failing 42. Reading them shows that the connection
    // survives the earlier errors.
    EXPECT_EQ(link->readHoldingRegistersMultiple(43, 2), Leitura_Bloco(std::vector<int>{0, 0}));
}

TEST_F(LinkTcp, EscritaUsaUnidade1) {
    link->config_Address_Write(7);
    EXPECT_TRUE(link->WriteSingleRegister(50, 4321));
    const PeerRequest r = ultima(*peer);
    EXPECT_EQ(r.unit, 1);
    EXPECT_EQ(r.function, 6);
    EXPECT_EQ(peer->holdingRegister(50), 4321);

    peer->setRejectWrites(4);
    EXPECT_FALSE(link->WriteSingleRegister(50, 1));
    // The refused write must leave the earlier value in place.
    EXPECT_EQ(peer->holdingRegister(50), 4321);
}

TEST_F(LinkTcp, FecharOLink) {
    EXPECT_TRUE(link->Open_Port_TCP(false));
    // Closing keeps the client object, so viewConfig can still be queried. TearDown will close the
    // link a second time, which has to stay harmless.
    EXPECT_FALSE(link->viewConfig->is_connected());
    EXPECT_THROW(link->readHoldingRegistersSingle(0), std::exception);
    EXPECT_FALSE(link->readHoldingRegistersMultiple(0, 1).has_value());
}

TEST(LinkTcpRecusado, ConexaoRecusadaDaFalse) {
    PastaDeTrabalho pasta;
    ASSERT_FALSE(pasta.path().empty());
    int porta = 0;
    {
        // The inner scope destroys the server before the link connects, leaving a port number on
        // which nobody is listening.
        ModbusTcpPeer fechado;  // take a free port, then close it again
        porta = fechado.port();
    }
    Supervisorio_Modbus link(pasta.path());
    link.Set_SerialEnable(COM_TCP);
    link.Set_TCP_IP("127.0.0.1");
    link.Set_PORT_TCP_IP(porta);
    EXPECT_FALSE(link.Open_Port_TCP(true));
    // A refused connection still leaves a client object behind, merely disconnected.
    ASSERT_NE(link.viewConfig, nullptr);
    EXPECT_FALSE(link.viewConfig->is_connected());
    EXPECT_FALSE(link.readHoldingRegistersMultiple(0, 1).has_value());
    EXPECT_FALSE(link.WriteSingleRegister(0, 1));
    EXPECT_NO_THROW(link.Limpa_Buffer());
}

TEST(LinkModos, ModoNuvemUsaUnidade1NoServidorTcp) {
    // any mode other than the serial one addresses unit 1
    PastaDeTrabalho pasta;
    ASSERT_FALSE(pasta.path().empty());
    ModbusTcpPeer peer(MappingSizes{}, 1, true);
    peer.setHoldingRegister(3, 33);
    Supervisorio_Modbus link(pasta.path());
    link.Set_TCP_IP(peer.host());
    link.Set_PORT_TCP_IP(peer.port());
    ASSERT_TRUE(link.Open_Port_TCP(true));
    for (const char* modo : {COM_FIREBASE, "None"}) {
        // The mode changes while the connection is already open, so the unit has to be chosen at
        // the time of each request, not when connecting.
        link.Set_SerialEnable(modo);
        link.config_Address_Read(8, 0.0);
        EXPECT_EQ(link.readHoldingRegistersSingle(3), Leitura_Registro(33)) << modo;
        EXPECT_EQ(ultima(peer).unit, 1) << modo;
    }
    link.Open_Port_TCP(false);
}

}  // namespace
