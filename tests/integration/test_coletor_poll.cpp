// The collector's poll loops against real Modbus peers: batched reads of every
// model behind one gateway, the fallback to single registers, a dead relay on
// a serial line, a model mismatch, a lost gateway, set-point writes and the
// per-bit transitions, and the desktop programs' log files.

#include "ColetorTestSupport.h"
#include "ModbusPeers.h"

#include "coletor/Coletor.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace tq::coletor;
using namespace coletortest;

namespace {

Config_Linha Linha_Tcp(const ModbusTcpPeer& p, int poll_ms = 20) {
    Config_Linha l;
    l.nome = "gw";
    l.serial = false;
    l.host = p.host();
    l.porta_tcp = p.port();
    l.poll_ms = poll_ms;
    return l;
}

Configuracao Site(const fs::path& log, Config_Linha linha, std::vector<std::pair<int, int>> reles) {
    Configuracao c;
    c.site = "teste";
    c.log_dir = log.string();
    for (const auto& [modelo, unidade] : reles)
        c.reles.push_back({"r" + std::to_string(unidade), modelo, linha.nome, unidade});
    c.linhas.push_back(std::move(linha));
    return c;
}

std::vector<std::string> Linhas_Arquivo(const fs::path& p) {
    std::ifstream f(p);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);)
        v.push_back(l);
    return v;
}

std::vector<PeerRequest> Da_Unidade(const ModbusPeerBase& p, int unidade) {
    std::vector<PeerRequest> v;
    for (const auto& r : p.requests())
        if (r.unit == unidade)
            v.push_back(r);
    return v;
}

class Observa : public Observador_Rele {
public:
    void Transicao(const Transicao_Rele& t) override {
        std::lock_guard<std::mutex> lock(m);
        transicoes.push_back(t);
    }
    void Escrita(const Resultado_Escrita& r) override {
        std::lock_guard<std::mutex> lock(m);
        escritas.push_back(r);
    }
    bool Tem(Sinal s, int bit, bool ativo) {
        std::lock_guard<std::mutex> lock(m);
        for (const auto& t : transicoes)
            if (t.sinal == s && t.bit == bit && t.ativo == ativo)
                return true;
        return false;
    }
    std::mutex m;
    std::vector<Transicao_Rele> transicoes;
    std::vector<Resultado_Escrita> escritas;
};

}  // namespace

// Three models behind one gateway, told apart by unit: each model's block in
// as few requests as it has contiguous runs, the readings in the snapshot,
// and the desktop programs' log and event files under <log_dir>/<line>.
TEST(ColetorPoll, EveryModelBatchedBehindOneGateway) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    peer.addUnit(2);
    peer.addUnit(3);
    peer.setHoldingRegisters(29, {300, 310, 320}, 1);
    peer.setHoldingRegisters(29, {451, 452, 453, 454}, 2);
    peer.setHoldingRegisters(100, {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}, 3);
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ3, 1}, {EQ_TQ4, 2}, {EQ_TQ9, 3}}));
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return c.Linhas()[0]->Figuras().ciclos.load() >= 2; })) << msgs.Todas();
    c.Para();

    const Instantaneo_Rele tq3 = c.Reles()[0]->Instantaneo(), tq4 = c.Reles()[1]->Instantaneo(),
                           tq9 = c.Reles()[2]->Instantaneo();
    EXPECT_TRUE(tq3.em_linha && tq4.em_linha && tq9.em_linha);
    EXPECT_EQ(tq3.Temperatura(2), 32.0);
    EXPECT_EQ(tq4.Temperatura(0), 45.1);
    EXPECT_EQ(tq4.Temperatura(3), 45.4);
    EXPECT_EQ(tq9.Temperatura(8), 25.8);
    EXPECT_EQ(tq4.Temperatura(4), std::nullopt);

    // The TQ4's first cycle: its contiguous runs, one request each.
    const auto pedidos = Da_Unidade(peer, 2);
    const std::vector<std::pair<int, int>> esperado = {{1, 4}, {9, 5}, {18, 5}, {27, 6}, {42, 1}, {45, 5}, {143, 1}};
    ASSERT_GE(pedidos.size(), esperado.size());
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        EXPECT_EQ(pedidos[i].function, 3);
        EXPECT_EQ(std::make_pair(pedidos[i].address, pedidos[i].quantity), esperado[i]) << i;
    }

    // Log lines as the desktop program writes them, per model and unit.
    const fs::path log = pasta.caminho / "gw" / "Log";
    const auto l4 = Linhas_Arquivo(log / "LogAddress_2.TQ4");
    ASSERT_GE(l4.size(), 8u);
    const auto primeira = tq::records::Interpreta_Linha_Log(l4[0]);
    ASSERT_TRUE(primeira);
    EXPECT_EQ(primeira->Registry, 29);
    EXPECT_EQ(primeira->Value, 451);
    EXPECT_EQ(l4[0] + "\n", tq::records::Formata_Linha_Log(2, 29, 451, primeira->Timestamp));
    EXPECT_EQ(Linhas_Arquivo(log / "LogAddress_1.TQ3").size() % 3, 0u);
    EXPECT_GE(Linhas_Arquivo(log / "LogAddress_3.TQ9").size(), 18u);
    // The TQ4's first readings are its first extremes: a maximum and a minimum each.
    EXPECT_EQ(Linhas_Arquivo(pasta.caminho / "gw" / "Event" / "Historico_2.TQ4").size(), 8u);
    EXPECT_FALSE(fs::exists(pasta.caminho / "gw" / "Event" / "Historico_1.TQ4"));
}

// A relay that refuses a multi-register read falls back to single reads, with
// one message; the register it refuses alone is no reading.
TEST(ColetorPoll, RefusedBatchFallsBackToSingleRegisters) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    peer.setHoldingRegisters(1, {1401, 1402, 1403, 1404});
    peer.setRegisterException(2, 2);
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return c.Linhas()[0]->Figuras().ciclos.load() >= 3; }));
    c.Para();
    EXPECT_EQ(msgs.Conta("refuses reads of several registers"), 1) << msgs.Todas();
    const auto s = c.Reles()[0]->Instantaneo();
    EXPECT_EQ(s.Valor(1), 1401);
    EXPECT_EQ(s.Valor(2), std::nullopt);
    EXPECT_EQ(s.Valor(4), 1404);
    EXPECT_TRUE(s.em_linha);
    // after the refusal (request 0) and the probe, only single-register requests
    const auto pedidos = peer.requests();
    ASSERT_GT(pedidos.size(), 30u);
    EXPECT_EQ(pedidos[0].quantity, 4);
    for (std::size_t i = 1; i < pedidos.size(); ++i)
        EXPECT_EQ(pedidos[i].quantity, 1) << i;
}

// A stop while a relay is read one register at a time ends after the
// exchange in progress, not after the rest of the run of registers.
TEST(ColetorPoll, StopInSingleRegisterReadsAfterOneExchange) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    peer.setRegisterException(2, 2);
    peer.setReplyDelay(0.2);
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    c.Inicia();
    // the run of registers 9..13, read alone: its first request is in progress
    ASSERT_TRUE(Espera([&] {
        for (const auto& r : peer.requests())
            if (r.address == 9 && r.quantity == 1)
                return true;
        return false;
    })) << msgs.Todas();
    const std::size_t antes = peer.requestCount();
    c.Para();
    EXPECT_LE(peer.requestCount(), antes + 1) << msgs.Todas();
}

// A TQ9 configured where a relay answers every read with an exception: said
// once, never on line, no log file.
TEST(ColetorPoll, ModelMismatchReportedOnceAndKeptOffLine) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    for (int a : {0, 30, 70, 100, 120})
        peer.setRegisterException(a, 2);
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ9, 1}}));
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return c.Linhas()[0]->Figuras().ciclos.load() >= 4; }));
    c.Para();
    EXPECT_EQ(msgs.Conta("with an exception: is the model right?"), 1) << msgs.Todas();
    EXPECT_EQ(msgs.Conta("r1 (line gw, unit 1) on line"), 0);
    EXPECT_FALSE(c.Reles()[0]->Em_Linha());
    EXPECT_FALSE(fs::exists(pasta.caminho / "gw" / "Log" / "LogAddress_1.TQ9"));
}

// A dead relay on a serial line goes off line after three failed cycles and
// then costs one request (one time-out) per cycle; the others keep their pace.
TEST(ColetorPoll, DeadRelayOffLineAfterThreeCyclesOneRequestEach) {
    SocatPair par;
    TQ_REQUIRE_SOCAT(par);
    ModbusRtuPeer peer(par.pathB(), 1);
    ASSERT_TRUE(peer.ok()) << peer.error();
    peer.addUnit(2);
    peer.setHoldingRegister(29, 555, 2);
    Pasta pasta;
    Mensagens msgs;
    Config_Linha l;
    l.nome = "rs485-1";
    l.porta = par.pathA();
    l.baud = 57600;
    l.timeout_ms = 150;
    l.poll_ms = 10;
    Coletor c(Site(pasta.caminho, l, {{EQ_TQ4, 1}, {EQ_TQ4, 9}, {EQ_TQ4, 2}}));
    const auto mortos = [&] {
        std::size_t n = 0;
        for (const auto& r : peer.requests())
            n += r.unit == 9;
        return n;
    };
    const auto ciclos = [&] { return c.Linhas()[0]->Figuras().ciclos.load(); };
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return msgs.Conta("r9 (line rs485-1, unit 9) off line") == 1; }, 60)) << msgs.Todas();
    const auto c0 = ciclos() + 1, m0 = mortos();  // the cycle in progress is after the third failed one
    ASSERT_TRUE(Espera([&] { return ciclos() >= c0 + 4; }, 60));
    c.Para();
    const auto c1 = ciclos(), m1 = mortos();
    EXPECT_GE(m1 - m0, c1 - c0);
    EXPECT_LE(m1 - m0, c1 - c0 + 1);
    EXPECT_EQ(msgs.Conta("off line"), 1) << msgs.Todas();
    EXPECT_FALSE(c.Reles()[1]->Em_Linha());
    EXPECT_TRUE(c.Reles()[0]->Em_Linha());
    EXPECT_EQ(c.Reles()[2]->Instantaneo().Temperatura(0), 55.5);
}

// A gateway that goes away: one message, the line tried again (at most once
// a second) and polled again once it is back.
TEST(ColetorPoll, LostGatewayReopened) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    peer.setHoldingRegister(29, 400);
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return c.Linhas()[0]->Figuras().ciclos.load() >= 1; }));
    peer.stop();
    ASSERT_TRUE(Espera([&] { return msgs.Conta("trying again every second") >= 1; })) << msgs.Todas();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(msgs.Conta("trying again every second"), 1) << msgs.Todas();
    EXPECT_FALSE(c.Reles()[0]->Em_Linha());  // three failed cycles meanwhile
    const auto antes = c.Linhas()[0]->Figuras().ciclos.load();
    peer.setHoldingRegister(29, 401);
    peer.start();
    ASSERT_TRUE(Espera([&] { return c.Linhas()[0]->Figuras().ciclos.load() > antes + 1; })) << msgs.Todas();
    c.Para();
    EXPECT_EQ(msgs.Conta("open again"), 1);
    EXPECT_EQ(c.Linhas()[0]->Figuras().reaberturas.load(), 1u);
    EXPECT_EQ(c.Reles()[0]->Instantaneo().Temperatura(0), 40.1);
}

// Set-points: queued through the API, written before the relay's reads, the
// outcome told; a newer value replaces one not yet sent; a write the relay
// refuses is given up after the desktop programs' three retries.
TEST(ColetorPoll, SetPointWritesQueuedAndSettled) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    Observa obs;  // outlives the collector, whose poll thread calls it until it stops
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    c.Observa(&obs);
    EXPECT_FALSE(c.Escreve("r1", 29, 500));     // a temperature
    EXPECT_FALSE(c.Escreve("r1", 45, 1));       // a status register
    EXPECT_FALSE(c.Escreve("r1", 1, 70000));    // no register value
    EXPECT_FALSE(c.Escreve("nobody", 1, 1200));
    const auto t1 = c.Escreve("r1", 1, 1200);
    const auto t2 = c.Escreve("r1", 1, 1300);
    const auto t3 = c.Escreve("r1", 9, 80);
    ASSERT_TRUE(t1 && t2 && t3);
    EXPECT_EQ(c.Resultado(*t1).estado, Estado_Escrita::Substituida);
    EXPECT_EQ(c.Resultado(*t2).estado, Estado_Escrita::Pendente);
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return c.Resultado(*t3).estado == Estado_Escrita::Feita; }));
    EXPECT_EQ(c.Resultado(*t2).estado, Estado_Escrita::Feita);
    EXPECT_EQ(peer.holdingRegister(1), 1300);
    EXPECT_EQ(peer.holdingRegister(9), 80);
    // the first read follows the writes' outcome
    ASSERT_TRUE(Espera([&] { return peer.requests().size() >= 3u; }));
    const auto pedidos = peer.requests();
    EXPECT_EQ(pedidos[0].function, 6);  // before the reads
    EXPECT_EQ(pedidos[1].function, 6);
    EXPECT_EQ(pedidos[2].function, 3);

    peer.setRejectWrites(4);
    const auto t4 = c.Escreve("r1", 1, 1500);
    ASSERT_TRUE(t4);
    ASSERT_TRUE(Espera([&] { return c.Resultado(*t4).estado == Estado_Escrita::Desistida; }));
    c.Para();
    int tentativas = 0;
    for (const auto& r : peer.requests())
        tentativas += r.function == 6 && r.values == std::vector<int>{1500};
    EXPECT_EQ(tentativas, 4);
    EXPECT_EQ(peer.holdingRegister(1), 1300);
    std::lock_guard<std::mutex> lock(obs.m);
    ASSERT_EQ(obs.escritas.size(), 3u);
    EXPECT_EQ(obs.escritas.back().ticket, *t4);
    EXPECT_EQ(obs.escritas.back().estado, Estado_Escrita::Desistida);
}

// The observer sees the relay come on line and each status bit change.
TEST(ColetorPoll, StatusBitTransitionsObserved) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    Observa obs;  // outlives the collector, whose poll thread calls it until it stops
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    c.Observa(&obs);
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return obs.Tem(Sinal::EmLinha, -1, true); }));
    peer.setHoldingRegister(45, 0x0101);  // alarm of sensor 1 and the relay bit
    peer.setHoldingRegister(47, 0x0004);  // trip of sensor 3
    ASSERT_TRUE(Espera([&] { return obs.Tem(Sinal::Alarme, 8, true) && obs.Tem(Sinal::Desligamento, 2, true); }));
    EXPECT_TRUE(obs.Tem(Sinal::Alarme, 0, true));
    peer.setHoldingRegister(45, 0x0100);
    ASSERT_TRUE(Espera([&] { return obs.Tem(Sinal::Alarme, 0, false); }));
    c.Para();
    std::lock_guard<std::mutex> lock(obs.m);
    int alarme_rele = 0;
    for (const auto& t : obs.transicoes)
        alarme_rele += t.sinal == Sinal::Alarme && t.bit == 8;
    EXPECT_EQ(alarme_rele, 1);  // set once, never cleared
}

// The desktop programs' alarm file, per relay beside its log: a status bit's
// rise and fall with the sensor's temperature, and the relay going off line.
TEST(ColetorPoll, AlarmFileAsTheDesktopProgramsWriteIt) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    peer.setHoldingRegisters(29, {451, 0, 462, 300});
    peer.setHoldingRegister(45, 0x0001);  // alarm of sensor 1
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    const auto ciclos = [&] { return c.Linhas()[0]->Figuras().ciclos.load(); };
    c.Inicia();
    ASSERT_TRUE(Espera([&] { return ciclos() >= 2; })) << msgs.Todas();
    peer.setHoldingRegister(45, 0);
    const auto antes = ciclos();
    ASSERT_TRUE(Espera([&] { return ciclos() >= antes + 2; })) << msgs.Todas();
    peer.stop();
    ASSERT_TRUE(Espera([&] { return msgs.Conta("r1 (line gw, unit 1) off line") == 1; })) << msgs.Todas();
    c.Para();

    const auto linhas = Linhas_Arquivo(pasta.caminho / "gw" / "Log" / "Alarmes_1.TQ4");
    const std::vector<std::string> esperado = {"TQ4;1;Alarme;S1;45.1;On", "TQ4;1;Alarme;S1;45.1;Off",
                                               "TQ4;1;Fora de linha;;;On"};
    ASSERT_EQ(linhas.size(), esperado.size()) << msgs.Todas();
    const std::regex hora("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");  // local time
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        ASSERT_GT(linhas[i].size(), 20u) << linhas[i];
        EXPECT_TRUE(std::regex_match(linhas[i].substr(0, 19), hora)) << linhas[i];
        EXPECT_EQ(linhas[i].substr(19), ";" + esperado[i]);
    }
}

// Replies the desktop programs' Modbus client refuses (another unit, a wrong
// byte count, a wrong function) are no readings: the relay goes off line.
TEST(ColetorPoll, BadRepliesAreNoReadings) {
    SocatPair par;
    TQ_REQUIRE_SOCAT(par);
    for (const auto falha : {ModbusPeerBase::ReplyFault::OtherUnit, ModbusPeerBase::ReplyFault::WrongByteCount,
                             ModbusPeerBase::ReplyFault::WrongFunction}) {
        ModbusRtuPeer peer(par.pathB(), 1);
        ASSERT_TRUE(peer.ok()) << peer.error();
        peer.setHoldingRegister(29, 451);
        peer.setReplyFault(falha, 5);
        Pasta pasta;
        Mensagens msgs;
        Config_Linha l;
        l.nome = "rs485-1";
        l.porta = par.pathA();
        l.baud = 57600;
        l.timeout_ms = 100;
        l.poll_ms = 10;
        Coletor c(Site(pasta.caminho, l, {{EQ_TQ4, 1}}));
        c.Inicia();
        ASSERT_TRUE(Espera([&] { return c.Linhas()[0]->Figuras().ciclos.load() >= 4; }, 60)) << msgs.Todas();
        c.Para();
        peer.stop();
        EXPECT_GT(peer.requestCount(), 0u);
        EXPECT_EQ(msgs.Conta("r1 (line rs485-1, unit 1) off line"), 1) << static_cast<int>(falha) << msgs.Todas();
        EXPECT_EQ(c.Reles()[0]->Instantaneo().Temperatura(0), std::nullopt) << static_cast<int>(falha);
        EXPECT_EQ(c.Linhas()[0]->Figuras().leituras.load(), 0u) << static_cast<int>(falha);
        // no log line; the alarm file has the relay off line only
        EXPECT_FALSE(fs::exists(pasta.caminho / "rs485-1" / "Log" / "LogAddress_1.TQ4"));
        const auto alarmes = Linhas_Arquivo(pasta.caminho / "rs485-1" / "Log" / "Alarmes_1.TQ4");
        ASSERT_EQ(alarmes.size(), 1u);
        EXPECT_NE(alarmes[0].find(";TQ4;1;Fora de linha;;;On"), std::string::npos) << alarmes[0];
    }
}

// A serial port that does not exist: one clear message, tried again, the
// other lines polled meanwhile.
TEST(ColetorPoll, MissingSerialPortOneMessageOtherLinesGoOn) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    peer.setHoldingRegister(29, 333);
    Config_Linha serial;
    serial.nome = "rs485-9";
    serial.porta = (pasta.caminho / "ttyUSB9").string();
    Configuracao cfg = Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}});
    cfg.linhas.push_back(serial);
    cfg.reles.push_back({"sem-porta", EQ_TQ3, "rs485-9", 1});
    Coletor c(cfg);
    c.Inicia();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_GE(c.Linhas()[0]->Figuras().ciclos.load(), 3u);
    // read while the loop runs: a stop in the middle of an exchange leaves that read unfinished
    EXPECT_EQ(c.Reles()[0]->Instantaneo().Temperatura(0), 33.3);
    c.Para();
    EXPECT_EQ(msgs.Conta("line rs485-9 (" + serial.porta + "): cannot open:"), 1) << msgs.Todas();
    EXPECT_EQ(msgs.Conta("sem-porta (line rs485-9, unit 1) off line"), 1) << msgs.Todas();
    // and a stop between two requests of a cycle did not make it unread
    EXPECT_EQ(c.Reles()[0]->Instantaneo().Temperatura(0), 33.3);
}

// The gateway goes while a batch of two writes is being sent: the write not
// tried stays queued and a newer value replaces it (its ticket says so); once
// the line is back only the newer value is written.
TEST(ColetorPoll, WritesNotTriedWhenTheLineWentCanBeReplaced) {
    Pasta pasta;
    Mensagens msgs;
    ModbusTcpPeer peer({}, 1, true);
    Coletor c(Site(pasta.caminho, Linha_Tcp(peer), {{EQ_TQ4, 1}}));
    Rele& r = *c.Reles()[0];
    Linha& l = *c.Linhas()[0];
    const int ata1 = 1, ata2 = 2;  // ATA_S1, ATA_S2
    const auto t1 = r.Escreve(ata1, 1300);
    const auto t2 = r.Escreve(ata2, 1310);
    ASSERT_TRUE(t1 && t2);
    ASSERT_TRUE(l.Abre());
    peer.dropConnectionOnce();
    l.Ciclo();  // the first write's request loses the line
    ASSERT_FALSE(l.Aberta()) << msgs.Todas();
    const auto t3 = r.Escreve(ata2, 1320);
    ASSERT_TRUE(t3);
    EXPECT_EQ(r.Resultado(*t2).estado, Estado_Escrita::Substituida);
    ASSERT_TRUE(l.Abre());
    l.Ciclo();
    l.Fecha();
    std::vector<int> escritos;
    for (const auto& q : peer.requests())
        if (q.function == 6 && q.address == ata2)
            escritos.push_back(q.values.at(0));
    EXPECT_EQ(escritos, std::vector<int>{1320});
    EXPECT_EQ(peer.holdingRegister(ata2), 1320);
    EXPECT_EQ(r.Resultado(*t3).estado, Estado_Escrita::Feita);
}
