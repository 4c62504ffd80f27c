// What the frame monitor records of each exchange of the Modbus master: the
// outcomes against real peers (a libmodbus RTU slave on a socat pair, a
// libmodbus TCP server) and their fault modes, CRC and length errors from a
// line that bends the bytes, nothing while no monitor is attached, and the
// bound of what waits for the window.

#include "ModbusPeers.h"
#include "modbus/Escuta_Modbus.h"
#include "modbus/ModbusClient.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

namespace {

using R = Troca_Modbus::Resultado;
using Bytes = std::vector<uint8_t>;

// Attaches a recorder of its own for the test's life.
class Monitor_Aberto {
public:
    // Members are built before the constructor body runs, so escuta is complete when its address
    // is handed over.
    Monitor_Aberto() { Escuta_Modbus::Anexa(&escuta); }
    // The body runs before escuta is destroyed, so the shared attachment is cleared while the
    // recorder still exists. That attachment is static: when one of two overlapping objects ends,
    // the other is detached as well.
    ~Monitor_Aberto() { Escuta_Modbus::Anexa(nullptr); }
    // The one exchange recorded since the last call.
    Troca_Modbus Uma() {
        // Retira empties the queue, so a second call sees just the exchanges recorded in between.
        std::deque<Troca_Modbus> d = escuta.Retira();
        EXPECT_EQ(d.size(), 1u);
        // EXPECT_EQ lets the test go on after a failure, and back() on an empty deque is
        // undefined. An empty record stands in, and the caller's comparisons then run on defaults.
        return d.empty() ? Troca_Modbus{} : std::move(d.back());
    }
    Escuta_Modbus escuta;
};

// Appends the CRC low byte first, the order Modbus RTU uses on the line: a CRC of 0x1234 goes out
// as 0x34, 0x12. The frame comes in by value, so the caller's bytes stay as they are.
Bytes Com_Crc(Bytes b) {
    const uint16_t crc = modbus_crc16(b.data(), b.size());
    b.push_back(static_cast<uint8_t>(crc));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    return b;
}

// One row of the RTU table. The test compares codigo in all rows, so it must be 0 where no
// exception is expected, while texto needs to hold just the beginning of the message.
struct Caso {
    const char* nome;
    std::function<void(ModbusPeerBase&)> falha;  // the peer's fault for this case
    bool escrita;                                // write register 5 = 321, else read registers 3..4
    R resultado;
    uint8_t codigo;     // exception code
    const char* texto;  // in Texto_Resultado
};

// The read covers registers 3 and 4, so an exception set on register 4 hits it although the
// request starts at 3. A fault placed outside that range would leave the read successful.
const Caso CASOS_RTU[] = {
    {"resposta", [](ModbusPeerBase&) {}, false, R::Resposta, 0, "Resposta"},
    {"escrita", [](ModbusPeerBase&) {}, true, R::Resposta, 0, "Resposta"},
    {"excecao", [](ModbusPeerBase& p) { p.setRegisterException(4, 2); }, false, R::Excecao, 2,
     "Exceção 02: endereço inválido"},
    {"escrita recusada pelo rele", [](ModbusPeerBase& p) { p.setRejectWrites(4); }, true, R::Excecao, 4,
     "Exceção 04: falha no escravo"},
    {"tempo esgotado", [](ModbusPeerBase& p) { p.setAnswering(false); }, false, R::Tempo_Esgotado, 0, "Tempo esgotado"},
    {"outra unidade", [](ModbusPeerBase& p) { p.setReplyFault(ModbusPeerBase::ReplyFault::OtherUnit, 9); }, false,
     R::Recusada, 0, "Resposta recusada: Reply from unit 9 to a request for unit 7"},
    {"escrita de outra unidade", [](ModbusPeerBase& p) { p.setReplyFault(ModbusPeerBase::ReplyFault::OtherUnit, 9); },
     true, R::Recusada, 0, "Resposta recusada: Reply from unit 9"},
    {"outra funcao", [](ModbusPeerBase& p) { p.setReplyFault(ModbusPeerBase::ReplyFault::WrongFunction); }, false,
     R::Recusada, 0, "Resposta recusada: Reply with function code"},
};

// GoogleTest finds this by argument lookup and uses it to show the parameter; without it a failure
// would print the raw bytes of the struct.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class MonitorRtu : public ::testing::TestWithParam<Caso> {};

// Runs one real exchange per table row and compares the record with the request's fields, its
// exact bytes and the reply that the peer's fault leads to.
TEST_P(MonitorRtu, RecordsTheExchangeAndItsOutcome) {
    const Caso& c = GetParam();
    SocatPair pair;
    TQ_REQUIRE_SOCAT(pair);
    ModbusRtuPeer peer(pair.pathB(), 7, MappingSizes{10, 10, 50, 10});
    ASSERT_TRUE(peer.ok()) << peer.error();
    // These values return in the expected reply below: 1234 is 0x04D2 and 55 fits in the low byte
    // of its register.
    peer.setHoldingRegisters(3, {1234, 55});
    c.falha(peer);
    ModbusClient client(pair.pathA());
    client.baudrate(57600);
    client.parity(none);
    // Bounds the wait in the silent case. The duration check asks for 250000 microseconds, which
    // leaves 50 ms of slack below these 0.3 s.
    client.timeout(0.3);
    client.unitidentifier(7);
    client.connect();

    // Attached after connect() and just before the request, so that Uma() finds this exchange
    // alone.
    Monitor_Aberto monitor;
    try {
        if (c.escrita)
            client.write_single_register(5, 321);
        else
            client.read_holdingregisters(3, 2);
    } catch (const std::exception&) {
    }
    const Troca_Modbus t = monitor.Uma();
    EXPECT_EQ(t.resultado, c.resultado);
    EXPECT_FALSE(t.tcp);
    EXPECT_EQ(t.unidade, 7);
    EXPECT_EQ(t.funcao, c.escrita ? 6 : 3);
    EXPECT_EQ(t.registro, c.escrita ? 5 : 3);
    // For a write the field carries the value written, 321, and not a number of registers.
    EXPECT_EQ(t.quantidade, c.escrita ? 321 : 2);
    // The value 321 is 0x0141, hence the bytes 0x01, 0x41 ahead of the CRC.
    EXPECT_EQ(t.pedido, c.escrita ? Com_Crc({7, 6, 0, 5, 0x01, 0x41}) : Com_Crc({7, 3, 0, 3, 0, 2}));
    EXPECT_EQ(t.codigo_excecao, c.codigo);
    // rfind with position 0 can match at the start alone, so this is a prefix test; the tail of
    // the message may vary.
    EXPECT_EQ(Texto_Resultado(t).rfind(c.texto, 0), 0u) << Texto_Resultado(t);
    if (c.resultado == R::Resposta && !c.escrita) {
        EXPECT_EQ(t.resposta, Com_Crc({7, 3, 4, 0x04, 0xD2, 0, 55}));
    }
    if (c.resultado == R::Excecao) {  // the whole exception reply, CRC included
        // An exception reply repeats the function with its high bit set: 3 becomes 0x83 and 6
        // becomes 0x86.
        EXPECT_EQ(t.resposta, Com_Crc({7, static_cast<uint8_t>(t.funcao | 0x80), c.codigo}));
    }
    if (c.resultado == R::Tempo_Esgotado) {
        EXPECT_TRUE(t.resposta.empty());
        EXPECT_GE(t.duracao_us, 250000);
    }
    EXPECT_GT(t.envio_ms, 0);
}

INSTANTIATE_TEST_SUITE_P(Resultados, MonitorRtu, ::testing::ValuesIn(CASOS_RTU),
                         [](const ::testing::TestParamInfo<Caso>& i) {
                             // GoogleTest accepts letters, digits and underscores in a parameter's
                             // name, so "tempo esgotado" becomes "tempo_esgotado". Names must also
                             // stay unique within the table.
                             std::string n = i.param.nome;
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

struct Caso_Tcp {
    const char* nome;
    std::function<void(ModbusTcpPeer&)> falha;
    R resultado;
    const char* texto;
};

// The exception sits on register 3, inside the range 0 to 4 that the test reads. Its code has no
// column of its own here and is checked through the text.
const Caso_Tcp CASOS_TCP[] = {
    {"resposta", [](ModbusTcpPeer&) {}, R::Resposta, "Resposta"},
    {"excecao", [](ModbusTcpPeer& p) { p.setRegisterException(3, 3); }, R::Excecao, "Exceção 03: valor inválido"},
    {"outra transacao", [](ModbusTcpPeer& p) { p.setReplyFault(ModbusPeerBase::ReplyFault::WrongTransaction); },
     R::Recusada, "Resposta recusada: Modbus TCP reply for transaction"},
    {"comprimento", [](ModbusTcpPeer& p) { p.setReplyFault(ModbusPeerBase::ReplyFault::BadLength, 255); }, R::Recusada,
     "Resposta recusada: Modbus TCP reply with length field 255"},
    {"conexao fechada", [](ModbusTcpPeer& p) { p.setCloseOnRequest(true); }, R::Falha_Link, "Falha do link: "},
};

void PrintTo(const Caso_Tcp& c, std::ostream* os) { *os << c.nome; }

class MonitorTcp : public ::testing::TestWithParam<Caso_Tcp> {};

TEST_P(MonitorTcp, RecordsTheExchangeAndItsOutcome) {
    const Caso_Tcp& c = GetParam();
    ModbusTcpPeer peer(MappingSizes{10, 10, 200, 10});
    peer.setHoldingRegisters(0, {11, 22, 33, 44, 55});
    c.falha(peer);
    ModbusClient client(peer.host(), peer.port());
    client.connect();

    Monitor_Aberto monitor;
    try {
        client.read_holdingregisters(0, 5);
    } catch (const std::exception&) {
    }
    const Troca_Modbus t = monitor.Uma();
    EXPECT_EQ(t.resultado, c.resultado);
    EXPECT_TRUE(t.tcp);
    EXPECT_EQ(t.unidade, 1);
    EXPECT_EQ(t.funcao, 3);
    EXPECT_EQ(t.registro, 0);
    EXPECT_EQ(t.quantidade, 5);
    // Read after the exchange, the counter still holds the number that went out with the request,
    // high byte first.
    const uint32_t tid = client.transactionCounter();
    EXPECT_EQ(t.pedido,
              (Bytes{static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid), 0, 0, 0, 6, 1, 3, 0, 0, 0, 5}));
    EXPECT_EQ(Texto_Resultado(t).rfind(c.texto, 0), 0u) << Texto_Resultado(t);
    if (c.resultado == R::Resposta) {
        // A 7-byte header, the function and the byte count make 9; five registers of two bytes add
        // 10.
        EXPECT_EQ(t.resposta.size(), 9u + 10u);
    }
}

INSTANTIATE_TEST_SUITE_P(Resultados, MonitorTcp, ::testing::ValuesIn(CASOS_TCP),
                         [](const ::testing::TestParamInfo<Caso_Tcp>& i) {
                             std::string n = i.param.nome;
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

// A line that answers every request with the bytes the test gives.
class Linha_Torta : public ModbusTransport {
public:
    explicit Linha_Torta(Bytes resposta) : resposta_(std::move(resposta)) {}
    void open() override { aberta_ = true; }
    void close() override { aberta_ = false; }
    bool isOpen() const override { return aberta_; }
    // The request is ignored. Each send replaces whatever was left unread, so a second exchange
    // starts with a full answer again.
    void send(const Bytes&) override { pendente_.assign(resposta_.begin(), resposta_.end()); }
    // Hands over what it has and returns at once when the bytes run out, without waiting for the
    // timeout. That is how a short reply reaches the client.
    Bytes receive(std::size_t count, double) override {
        Bytes out;
        while (out.size() < count && !pendente_.empty()) {
            out.push_back(pendente_.front());
            pendente_.pop_front();
        }
        return out;
    }

private:
    Bytes resposta_;
    std::deque<uint8_t> pendente_;
    bool aberta_ = true;
};

// Unlike the tables above, texto here is the whole message and is compared for equality.
struct Caso_Bytes {
    const char* nome;
    ModbusClient::Mode modo;
    Bytes resposta;
    R resultado;
    const char* texto;
};

TEST(MonitorBytes, CrcAndLengthErrors) {
    Bytes crc_errado = Com_Crc({1, 3, 2, 0, 42});
    // Inverts the high CRC byte, so the frame keeps its right length of 7 bytes and fails on the
    // checksum alone.
    crc_errado.back() ^= 0xFF;
    // One register needs 7 bytes over RTU, and 4 arrive. Over TCP, 5 bytes do not fill the 7-byte
    // header, and a length field of 5 announces 6 + 5 = 11 bytes where 9 arrive.
    const Caso_Bytes casos[] = {
        {"CRC", ModbusClient::Mode::RTU, crc_errado, R::Erro_CRC, "Erro de CRC"},
        {"RTU curta",
         ModbusClient::Mode::RTU,
         {1, 3, 2, 0},
         R::Erro_Comprimento,
         "Erro de comprimento: 4 bytes recebidos"},
        {"TCP sem cabecalho",
         ModbusClient::Mode::TCP,
         {0, 1, 0, 0, 0},
         R::Erro_Comprimento,
         "Erro de comprimento: 5 bytes recebidos"},
        {"TCP curta",
         ModbusClient::Mode::TCP,
         {0, 1, 0, 0, 0, 5, 1, 3, 2},
         R::Erro_Comprimento,
         "Erro de comprimento: 9 bytes recebidos"},
    };
    for (const Caso_Bytes& c : casos) {
        SCOPED_TRACE(c.nome);
        ModbusClient client(std::make_unique<Linha_Torta>(c.resposta), c.modo);
        client.timeout(0.05);
        client.connect();
        Monitor_Aberto monitor;
        EXPECT_ANY_THROW(client.read_holdingregisters(0, 1));
        const Troca_Modbus t = monitor.Uma();
        EXPECT_EQ(t.resultado, c.resultado);
        EXPECT_EQ(Texto_Resultado(t), c.texto);
        // The bytes that did arrive are kept in the record even though the client refused them.
        EXPECT_EQ(t.resposta, c.resposta);
    }
}

TEST(MonitorBytes, NothingIsRecordedWhileNoMonitorIsAttached) {
    Escuta_Modbus escuta;
    ModbusClient client(std::make_unique<Linha_Torta>(Com_Crc({1, 3, 2, 0, 42})), ModbusClient::Mode::RTU);
    client.connect();
    Escuta_Modbus::Anexa(&escuta);
    EXPECT_EQ(client.read_holdingregisters(0, 1), std::vector<int>{42});
    Escuta_Modbus::Anexa(nullptr);
    // The read must work the same without a recorder; the count of 1 below shows that it left no
    // trace.
    EXPECT_EQ(client.read_holdingregisters(0, 1), std::vector<int>{42});
    EXPECT_EQ(escuta.Pendentes(), 1u);
    EXPECT_EQ(Escuta_Modbus::Anexada(), nullptr);
}

// A day of a busy serial line (20 exchanges a second) with the window never
// taking them (paused): the queue holds the newest 10 000 and counts the rest.
TEST(MonitorBytes, ADayOfExchangesStaysWithinTheBound) {
    Escuta_Modbus escuta;
    // 86400 seconds of 20 exchanges give 1 728 000.
    const uint64_t dia = 86400ull * 20;
    for (uint64_t i = 0; i < dia; ++i) {
        Troca_Modbus t;
        // The cast wraps at 65536, which does no harm because the checks go by sequencia.
        t.registro = static_cast<uint16_t>(i);
        escuta.Registra(std::move(t));
        // ASSERT stops at the first breach instead of reporting it again for each later exchange.
        ASSERT_LE(escuta.Pendentes(), Escuta_Modbus::CAPACIDADE) << i;
    }
    EXPECT_EQ(escuta.Descartadas(), dia - Escuta_Modbus::CAPACIDADE);
    const std::deque<Troca_Modbus> resto = escuta.Retira();
    ASSERT_EQ(resto.size(), Escuta_Modbus::CAPACIDADE);
    // Numbering starts at 1. With 10 000 kept, 1 718 000 are dropped and the oldest left is 1 718
    // 001.
    EXPECT_EQ(resto.front().sequencia, dia - Escuta_Modbus::CAPACIDADE + 1);
    EXPECT_EQ(resto.back().sequencia, dia);
    EXPECT_EQ(escuta.Pendentes(), 0u);
}

}  // namespace
