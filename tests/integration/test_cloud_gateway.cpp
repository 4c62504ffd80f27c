// The cloud gateway access and the cloud poll cycle against the project's
// database emulator on loopback: heartbeat and refresh rules, the posted write
// handshake, the datalogger download, and a database that is down, slow,
// failing or answering garbage.

#include "ChildProcess.h"
#include "PollTestSupport.h"
#include "Rtdb_Emulador.h"
#include "cloud/Acesso_Firebase.h"
#include "records/LogLine.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include <sys/wait.h>

using namespace polltest;
using tq::emulador::Falha;
using tq::emulador::Rtdb_Emulador;
using tq::nuvem::Acesso_Firebase;
using Json = nlohmann::json;

namespace {

const std::string MAC = "AA:BB:CC:DD:EE:FF";
// The MAC is used as it is, colons included, as the top node of the unit's tree; heartbeat,
// status, write and datalogger paths hang below it.
const std::string NO = "/" + MAC;
const std::string STATUS = NO + "/status/address: 1";
// Three units meet in these tests: the database holds milliseconds, the slots hold T0 / 10 (steps
// of 10 ms, 170000000000 here) and the log lines hold seconds with a fraction (T0 / 1000.0).
constexpr long long T0 = 1700000000000LL;  // ms

class CloudTest : public PollFixture {
protected:
    // The base fixture goes first because link and engine are used right below. The emulator must
    // be running before its address can go into TQ_DATABASE_URL. Cloud address and unit address
    // are both 1 here; a cycle finds no slot when they differ.
    void SetUp() override {
        PollFixture::SetUp();
        ASSERT_TRUE(banco.Inicia());
        setenv("TQ_DATABASE_URL", banco.Url().c_str(), 1);
        link->Set_SerialEnable(COM_FIREBASE);
        link->FirebaseMac_ID = MAC;
        link->FirebaseAddress = 1;
        link->Set_Address_TQ4(1);
        Configura_Endereco_Equipamento();
        Configura_Endereco_TQ4(1);
        Desabilita_leitura_TQ4(true);
        engine->Set_Scan_Equipamento_TQ4 = true;
        // The whole request may take 1500 ms, a number that comes back in the error text the
        // slow-database case looks for.
        acesso().limites.conexao_ms = 1000;
        acesso().limites.total_ms = 1500;
        // Shortened from the defaults of 1 s, 5 s and 1 s so that a write ends sooner. The middle
        // value is the longest wait for the gateway's answer; tests that measure the real times
        // put the defaults back.
        acesso().tempos = {0.2, 1.0, 0.1};
    }
    // The scan stops before the emulator does, so the worker is not left polling a closed port.
    // The variable is removed because it belongs to the process and would otherwise reach the
    // tests that run after this one.
    void TearDown() override {
        stopScan();
        banco.Para();
        unsetenv("TQ_DATABASE_URL");
        PollFixture::TearDown();
    }

    // Returns the engine's own object by reference, so limits and times set through it also govern
    // the scan worker's requests.
    Acesso_Firebase& acesso() { return engine->Nuvem(); }

    // Heartbeat and a TQ4 status node with the given registers.
    void gateway(long long heartbeat, long long refresh, const Json& registros) {
        // The two times are separate on purpose: the heartbeat says the gateway is alive, while
        // TimestampAddress says when the relay's registers were last refreshed. The key
        // "register:" ends in a colon.
        banco.Escreve(NO + "/TimestampEsp", heartbeat);
        banco.Escreve(STATUS, Json{{"TimestampAddress", refresh}, {"register:", registros}});
    }

    // GoogleTest builds a new fixture object for each test, so no test sees nodes or faults left
    // by another.
    Rtdb_Emulador banco;
};

// ---- heartbeat and refresh time ----------------------------------------------------

TEST_F(CloudTest, HeartbeatReadTwiceCountsOneFailureAndAGreaterOneResetsTheCount) {
    // The first read accepts T0 as new and returns register 29. The second finds the same
    // heartbeat, returns nothing and raises the failure count from 0 to 1.
    gateway(T0, T0, {{"29", 253}});
    StdoutCapture out;
    EXPECT_EQ(acesso().Read_Holding_Firebase().size(), 1u);
    EXPECT_EQ(link->_contErrorGateway, 0);
    EXPECT_TRUE(acesso().Read_Holding_Firebase().empty());
    EXPECT_EQ(link->_contErrorGateway, 1);
    // a new heartbeat, but the relay was not refreshed: nothing, and not a gateway failure
    banco.Escreve(NO + "/TimestampEsp", T0 + 1000);
    // The heartbeat is now T0 + 1000 but the refresh time is still T0. The count drops back to 0
    // although the list is empty, so an empty list alone does not mean the gateway failed.
    EXPECT_TRUE(acesso().Read_Holding_Firebase().empty());
    EXPECT_EQ(link->_contErrorGateway, 0);
    // both new
    gateway(T0 + 2000, T0 + 2000, {{"29", 254}});
    const auto lista = acesso().Read_Holding_Firebase();
    out.text();
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].Value, 254);
    // The entry carries the refresh time of the status node, which a cycle later copies to the
    // slot in units of 10 ms.
    EXPECT_EQ(lista[0].Timestamp, T0 + 2000);
    EXPECT_EQ(link->TimeStamp_Firebase_ESP.load(), T0 + 2000);
}

TEST_F(CloudTest, GatewaySilentForElevenPollsIsDownAndOneHeartbeatBringsItBack) {
    // The first read takes T0 as new. Ten repeats bring the count to 10, which is still tolerated,
    // and the eleventh turns Error_Gateway on.
    gateway(T0, T0, {{"29", 253}});
    StdoutCapture out;
    acesso().Read_Holding_Firebase();
    for (int poll = 1; poll <= 10; ++poll) {
        acesso().Read_Holding_Firebase();
        EXPECT_FALSE(acesso().Error_Gateway()) << "poll " << poll;
    }
    acesso().Read_Holding_Firebase();
    EXPECT_TRUE(acesso().Error_Gateway());
    // A single millisecond more is enough, since the heartbeat only has to be greater than the
    // last one. The refresh time stays at T0, so this read clears the error without needing new
    // register values.
    banco.Escreve(NO + "/TimestampEsp", T0 + 1);
    acesso().Read_Holding_Firebase();
    out.text();
    EXPECT_FALSE(acesso().Error_Gateway());
    EXPECT_EQ(link->_contErrorGateway, 0);
}

TEST_F(CloudTest, StatusNodeKeepsWholeNumberKeysInTheDatabaseOrder) {
    // The emulator's tree sorts keys: the status node comes as raw bytes whose
    // keys are out of order, and the entries (and the console) keep that order.
    banco.Escreve(NO + "/TimestampEsp", T0);
    // Seven keys go in and four come out. "x", "-1" and "045" are dropped because a key must be a
    // plain whole number with no sign or leading zero; "31", "29", "32" and "30" stay in that
    // order.
    banco.Responde_Bruto(STATUS, R"({"register:": {"31": "hot", "29": 253, "x": 1, "32": 70000, "30": 65535,)"
                                 R"( "-1": 5, "045": 2}, "TimestampAddress": )" +
                                     std::to_string(T0) + "}");
    StdoutCapture out;
    const auto lista = acesso().Read_Holding_Firebase();
    const std::string texto = out.text();
    ASSERT_EQ(lista.size(), 4u);
    std::vector<int> regs;
    for (const auto& r : lista)
        regs.push_back(r.Registry);
    EXPECT_EQ(regs, (std::vector<int>{31, 29, 32, 30}));
    EXPECT_EQ(lista[1].Value, 253);
    // not an integer 0..65535: a failed read
    EXPECT_EQ(lista[0].Value, 65535);
    // 70000 does not fit a 16-bit register, so it becomes 65535, the same mark that the text "hot"
    // gets.
    EXPECT_EQ(lista[2].Value, 65535);
    // The body was sent with spaces after colons and commas, yet the expected text has none: the
    // node is parsed and printed again in compact form, with the key order and the rejected
    // entries kept.
    EXPECT_NE(texto.find(R"({"register:":{"31":"hot","29":253,"x":1,"32":70000,"30":65535,"-1":5,"045":2},)"
                         R"("TimestampAddress":)"),
              std::string::npos)
        << "the node is printed as it came: " << texto;
    // The result is an optional inside an optional. An empty outer one means there is no entry for
    // that address and register (address 2 below); a filled outer one with an empty inner one
    // means the entry exists but holds 65535.
    const auto v = Acesso_Firebase::Verifica_Firabase_Registers(lista, 1, 30);
    ASSERT_TRUE(v.has_value());
    EXPECT_FALSE(v->has_value()) << "65535 must come out as \"error reading\"";
    EXPECT_EQ(**Acesso_Firebase::Verifica_Firabase_Registers(lista, 1, 29), 253);
    EXPECT_FALSE(Acesso_Firebase::Verifica_Firabase_Registers(lista, 2, 29).has_value());
    // The lookup converts milliseconds to the 10 ms unit of the slots: 1700000000000 becomes
    // 170000000000.
    EXPECT_EQ(*Acesso_Firebase::Verifica_Firabase_Timestemp(lista, 1, 29), T0 / 10);
}

// ---- failures of the database -------------------------------------------------------

TEST_F(CloudTest, DatabaseFaultsEndTheReadWithAClearError) {
    gateway(T0, T0, {{"29", 253}});
    // One way to break the database: prepara runs after the tree is filled again, and texto is a
    // piece that the exception's message must contain.
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* texto;
    };
    const std::vector<Caso> casos = {
        {"down", [&] { banco.Para(); }, "Couldn't connect"},
        {"slow", [&] { banco.Define_Falha(Falha::Atraso, 30); }, "no answer within 1500 ms"},
        {"500", [&] { banco.Define_Falha(Falha::Erro500); }, "HTTP status 500"},
        {"malformed", [&] { banco.Define_Falha(Falha::Malformado); }, "not JSON"},
        {"huge", [&] { banco.Define_Falha(Falha::Enorme, 20); }, "larger than"},
        {"no heartbeat", [&] { banco.Escreve(NO + "/TimestampEsp", nullptr); }, "\"TimestampEsp\" is missing"},
        {"text heartbeat", [&] { banco.Escreve(NO + "/TimestampEsp", "soon"); }, "no integer"},
        {"no status", [&] { banco.Escreve(STATUS, nullptr); }, "missing"},
    };
    // Each case starts from a fresh emulator, because the first one leaves it stopped. A restart
    // may change the port, so the address is published again before the tree is filled.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        banco.Para();
        banco.Define_Falha(Falha::Nenhuma);
        ASSERT_TRUE(banco.Inicia());
        setenv("TQ_DATABASE_URL", banco.Url().c_str(), 1);
        gateway(T0, T0, {{"29", 253}});
        // With the last heartbeat at 0, T0 counts as new, so the read gets past the heartbeat
        // check and a case that breaks only the status node is really reached.
        link->TimeStamp_Firebase_ESP = 0;
        c.prepara();
        const auto inicio = std::chrono::steady_clock::now();
        try {
            acesso().Read_Holding_Firebase();
            ADD_FAILURE() << "no failure";
        } catch (const tq::nuvem::Erro_Nuvem& e) {
            EXPECT_NE(std::string(e.what()).find(c.texto), std::string::npos) << e.what();
        }
        // The slow case holds its answer for 30 s, so ending within 4 s shows that the client's
        // own 1500 ms limit closed the request.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(4));
        banco.Define_Falha(Falha::Nenhuma);
    }
}

TEST_F(CloudTest, ScanEndsOnADatabaseThatNeverAnswersAndStopsPromptly) {
    gateway(T0, T0, {{"29", 253}});
    banco.Define_Falha(Falha::Atraso, 60);
    link->Set_Pulling_Firebaise(1);
    StdoutCapture out;
    startScan();
    // The worker has to end by itself here: the 60 s delay is far longer than the 5 s allowed, so
    // only the request limit can bring the error in time. stopScan comes after the error has been
    // recorded.
    ASSERT_TRUE(waitUntil([&] { return !workerError.empty(); }, 5.0));
    stopScan();
    out.text();
    EXPECT_NE(workerError.find("no answer within"), std::string::npos) << workerError;
}

// ---- posted write ---------------------------------------------------------------------

// A gateway on a thread: answers the request after `segundos` with `res`.
std::thread Gateway_Responde(Rtdb_Emulador& banco, double segundos, const std::string& res) {
    // The answer text is captured by value because the thread outlives the argument, which may be
    // a temporary string. The emulator is captured by reference, so the caller must join the
    // thread before the fixture is torn down.
    return std::thread([&banco, segundos, res] {
        std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
        // Writing null removes the node, which is how a gateway takes a value. It goes before the
        // answer, so that once "pass" or "fail" can be read no value is pending any more.
        banco.Escreve(NO + "/write/valor", nullptr);
        banco.Escreve(NO + "/write/res", res);
    });
}

TEST_F(CloudTest, WriteMergesItsFourValuesAndPassAfterTwoSecondsReturnsTrue) {
    acesso().tempos = Acesso_Firebase::Tempos{};  // 1 s, 5 s, 1 s
    // A sibling the write knows nothing about. It survives only if the request merges its values
    // into the node instead of replacing the node.
    banco.Escreve(NO + "/write/outro", 7);
    // The gateway's 2 s start running 100 ms before the write, so the answer comes about 1.9 s
    // into it; hence the lower bound of 1.8 s. The upper bound of 3.5 s stays below the 5 s
    // timeout.
    std::thread gw = Gateway_Responde(banco, 2.0, "pass");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StdoutCapture out;
    const auto inicio = std::chrono::steady_clock::now();
    const bool ok = acesso().WriteSingleRegister_Firebase(1, 1, 1450);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    gw.join();
    const std::string texto = out.text();
    EXPECT_TRUE(ok);
    EXPECT_GE(s, 1.8);
    EXPECT_LT(s, 3.5);
    EXPECT_NE(texto.find("new\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("pass\n"), std::string::npos) << texto;
    // Only the address and register are compared, because the gateway has removed valor and
    // replaced res by now.
    const Json w = banco.Le(NO + "/write");
    EXPECT_EQ(w["address"], 1);
    EXPECT_EQ(w["register"], 1);
    EXPECT_EQ(w["outro"], 7) << "other children of write stay";
}

TEST_F(CloudTest, WriteWhileAValueIsPendingReturnsFalseWithoutTouchingTheDatabase) {
    // The write gives a pending value this long to be taken before it gives up, which is why the
    // call lasts about one second.
    acesso().tempos.pendente = 1.0;
    banco.Escreve(NO + "/write", Json{{"valor", 5}, {"res", "new"}});
    // The count is taken after the tree is prepared, so a difference could only come from the
    // write under test.
    const int patches = banco.Pedidos("PATCH");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(acesso().WriteSingleRegister_Firebase(1, 1, 1450));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    EXPECT_GE(s, 0.95);
    EXPECT_LT(s, 2.0);
    EXPECT_EQ(banco.Pedidos("PATCH"), patches);
    EXPECT_EQ(banco.Le(NO + "/write/valor"), 5);
}

// No gateway thread runs, so nobody replaces the posted state. The write must give up by itself
// after 5 s, with room up to 6.5 s for its last check and request.
TEST_F(CloudTest, WriteWithoutAnswerTimesOutAfterFiveSeconds) {
    acesso().tempos = Acesso_Firebase::Tempos{};
    StdoutCapture out;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(acesso().WriteSingleRegister_Firebase(1, 1, 1450));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const std::string texto = out.text();
    EXPECT_GE(s, 4.9);
    EXPECT_LT(s, 6.5);
    EXPECT_NE(texto.find("Time Out\n"), std::string::npos);
}

TEST_F(CloudTest, WriteFailuresOfTheDatabasePrintTheErrorLineAndReturnFalse) {
    for (Falha f : {Falha::Erro500, Falha::Malformado, Falha::Atraso}) {
        // The 10 s matter for the delay fault: they exceed the 1500 ms request limit, so the write
        // ends by the limit and not by a late answer.
        banco.Define_Falha(f, 10);
        StdoutCapture out;
        EXPECT_FALSE(acesso().WriteSingleRegister_Firebase(1, 1, 1450));
        EXPECT_NE(out.text().find("Error - Write Firebase !!"), std::string::npos);
    }
    banco.Define_Falha(Falha::Nenhuma);
    // A "fail" from the gateway returns false just like a database error, but the console tells
    // them apart: the answer itself is printed. It comes after 0.3 s, inside the 1 s wait set by
    // the fixture.
    std::thread gw = Gateway_Responde(banco, 0.3, "fail");
    StdoutCapture out;
    EXPECT_FALSE(acesso().WriteSingleRegister_Firebase(1, 1, 1450));
    gw.join();
    EXPECT_NE(out.text().find("fail\n"), std::string::npos);
}

// ---- datalogger -------------------------------------------------------------------------

TEST_F(CloudTest, DataloggerBecomesLogLinesAndBadEntriesAreSkipped) {
    // Of the four entries of register 29, "-Nb" has no time and "-Nc" has a fraction as its value,
    // so 253 and 262 remain. "register: x" has no number and is skipped whole. With the 300 of
    // register 30 that makes three lines.
    banco.Escreve(NO + "/datalogger/address: 1",
                  Json{{"register: 29",
                        {{"-Na", {{"valor", 253}, {"data", T0 + 123}}},
                         {"-Nb", {{"valor", 260}}},
                         {"-Nc", {{"valor", 261.5}, {"data", T0}}},
                         {"-Nd", {{"valor", 262}, {"data", T0 + 2000}}}}},
                       {"register: x", {{"-Ne", {{"valor", 1}, {"data", T0}}}}},
                       {"register: 30", {{"-Nf", {{"valor", 300}, {"data", T0 + 500}}}}}});
    StdoutCapture out;
    const auto linhas = acesso().Read_Dados_Log_Firebase();
    const std::string texto = out.text();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], tq::records::Formata_Linha_Log(1, 29, 253, 1700000000.123));
    // The fields have a fixed width, padded with blanks before each comma: the first 18 characters
    // end just before the T of the time, and six more show its start.
    EXPECT_EQ(linhas[0].substr(0, 24), "A1  ,R29  ,V253  ,T17000");
    EXPECT_EQ(linhas[2], tq::records::Formata_Linha_Log(1, 30, 300, 1700000000.5));
    EXPECT_NE(texto.find("29 Error!!\n\n"), std::string::npos) << texto;

    // absent
    link->FirebaseAddress = 9;
    // An address without a datalogger node is reported on the console and gives an empty list, not
    // an exception.
    StdoutCapture out2;
    EXPECT_TRUE(acesso().Read_Dados_Log_Firebase().empty());
    EXPECT_NE(out2.text().find("Endereço não implementado"), std::string::npos);
    // unreadable
    link->FirebaseAddress = 1;
    // The same fault that makes Read_Holding_Firebase throw only empties the result here.
    banco.Define_Falha(Falha::Malformado);
    StdoutCapture out3;
    EXPECT_TRUE(acesso().Read_Dados_Log_Firebase().empty());
    out3.text();
}

// A gateway that has logged one reading a minute for 70 days.
TEST_F(CloudTest, BigDataloggerBecomesAllItsLinesInTheOrderSent) {
    // One entry a minute, so 100000 of them span a little over 69 days.
    const int entradas = 100000;
    // Register 30 stands before 29 and the entries run from newest to oldest, so a reader that
    // sorted keys would put the wrong lines at the positions checked below.
    std::string corpo = "{\"register: 30\": {\"-Nb\": {\"valor\": 300, \"data\": " + std::to_string(T0) +
                        "}}, \"register: 29\": {";
    // Entry i lies i minutes after T0. The LL is needed because 99999 * 60000 is 5999940000, more
    // than a 32-bit int holds. Entry 0 is added after the loop, so that the last one has no comma
    // behind it.
    for (int i = entradas - 1; i >= 1; --i)  // newest first
        corpo += "\"-N" + std::to_string(i) + "\": {\"data\": " + std::to_string(T0 + i * 60000LL) +
                 ", \"valor\": " + std::to_string(200 + i % 400) + "},";
    corpo += "\"-N0\": {\"data\": " + std::to_string(T0) + ", \"valor\": 200}}}";
    banco.Responde_Bruto(NO + "/datalogger/address: 1", corpo);
    StdoutCapture out;
    const auto linhas = acesso().Read_Dados_Log_Firebase();
    const std::string texto = out.text();
    // A failure shows only the first 2000 characters of the console text, since this test can
    // print a great deal.
    ASSERT_EQ(linhas.size(), static_cast<std::size_t>(entradas) + 1) << texto.substr(0, 2000);
    EXPECT_EQ(linhas[0], tq::records::Formata_Linha_Log(1, 30, 300, T0 / 1000.0));
    // For the newest entry i is 99999: its value is 200 + 99999 % 400 = 599 and its time
    // 1705999940 s.
    EXPECT_EQ(linhas[1], tq::records::Formata_Linha_Log(1, 29, 200 + (entradas - 1) % 400,
                                                        (T0 + (entradas - 1) * 60000LL) / 1000.0));
    EXPECT_EQ(linhas.back(), tq::records::Formata_Linha_Log(1, 29, 200, T0 / 1000.0));
}

// Stop while the datalogger is on its way: the worker does not wait for the
// answer, the cloud log stays as it was and the graph's request stays pending.
TEST_F(CloudTest, StopDuringTheDataloggerDownloadEndsItAndKeepsTheCloudLog) {
    gateway(T0, T0, {{"29", 253}});
    const fs::path arquivo = link->Get_Path_Log() / "LogAddress_1_Firebase.TQ";
    {
        std::ofstream f(arquivo);
        f << "old line\n";
    }
    // A long interval keeps a second register poll out of the test, so the request caught in
    // flight further down is the datalogger's.
    link->Set_Pulling_Firebaise(60);
    acesso().limites.total_ms = 120000;  // only the stop may end the request
    std::atomic<bool> fim{false};
    // Without a receiver object the lambda runs in the thread that emits the signal, so the flag
    // is atomic.
    QObject::connect(engine.get(), &PollEngine::stopRequested, [&] { fim = true; });
    StdoutCapture out;
    startScan();
    // A full cycle reads 27 slots. Waiting for them before the delay is switched on keeps the
    // first poll out of the fault, which would otherwise end the scan with an error.
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ4_TX.load() >= 27; }, 5.0));
    banco.Define_Falha(Falha::Atraso, 60);
    engine->FlagAtualizaDadosFirebase() = EQ_TQ4;
    // A request in progress means the emulator is holding the download; stopping earlier could end
    // the scan before the download began.
    ASSERT_TRUE(waitUntil([&] { return banco.Em_Andamento() > 0; }, 5.0));
    engine->Scan_Equipamento(false);
    // The result is kept instead of asserted, because a failed assertion would leave the test here
    // with the fault still on and the scan not stopped.
    const bool parou = waitUntil([&] { return fim.load(); }, 5.0);
    banco.Define_Falha(Falha::Nenhuma);  // lets a late answer go if the worker still waits
    stopScan();
    const std::string texto = out.text();
    EXPECT_TRUE(parou) << "the worker waited for the datalogger";
    EXPECT_TRUE(workerError.empty()) << workerError;
    EXPECT_NE(texto.find("interrupted"), std::string::npos) << texto;
    EXPECT_EQ(readLines(arquivo), (std::vector<std::string>{"old line"}));
    EXPECT_EQ(engine->FlagAtualizaDadosFirebase().load(), EQ_TQ4);
}

TEST_F(CloudTest, CloudLogFileIsReplacedWholeAndTheListEmptied) {
    const fs::path arquivo = link->Get_Path_Log() / "LogAddress_1_Firebase.TQ";
    {
        std::ofstream f(arquivo);
        f << "old line 1\nold line 2\nold line 3\n";
    }
    // The list is filled by hand, so the test covers just the step from list to file. Three old
    // lines against one new line would reveal an append or a partial overwrite.
    link->Lista_Log_Firebase = {tq::records::Formata_Linha_Log(1, 29, 253, 1700000000.5)};
    EXPECT_TRUE(acesso().Write_Log_Firebase());
    EXPECT_TRUE(link->Lista_Log_Firebase.empty());
    EXPECT_EQ(readLines(arquivo), (std::vector<std::string>{"A1  ,R29  ,V253  ,T1700000000.5      "}));
    EXPECT_FALSE(fs::exists(arquivo.string() + ".tmp"));
}

// ---- the cloud poll cycle -----------------------------------------------------------------

TEST_F(CloudTest, ReadCycleFillsTheTq4SlotsAndCountsMessages) {
    // Two usable registers and one marked unreadable: 65535 is present in the node but must count
    // as an error.
    Json regs = Json::object();
    regs["1"] = 1400;
    regs["29"] = 253;
    regs["30"] = 65535;
    // The refresh time is 50 ms after the heartbeat, so the slot's timestamp, (T0 + 50) / 10,
    // shows which of the two it was taken from.
    gateway(T0, T0 + 50, regs);
    engine->Scan_Equipamento(true);  // a cycle ends early when the scan flag drops
    StdoutCapture out;
    // The cycle runs in the test's own thread, so its results can be checked at once without
    // waiting.
    engine->Scan_Equipamentos_Firebase();
    const std::string texto = out.text();
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 253);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Timestamp.load(), (T0 + 50) / 10);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Maxima.load(), 253);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ATA_S1].Value.load(), 1400);
    EXPECT_EQ(Msg_TQ4_TX.load(), 27);
    EXPECT_EQ(Msg_TQ4_RX.load(), 2);
    // 27 slots less the two good ones: register 30 with its 65535, and 24 whose registers are not
    // in the node.
    EXPECT_EQ(Msg_TQ4_Error.load(), 25);
    EXPECT_TRUE(Atualiza_Equipamento[2].load());
    // The line shows the slot first and the register second: slot 33 reads register 29 and slot 34
    // reads register 30. The failed one is printed on a red background (escape code 41).
    EXPECT_NE(texto.find("Read  33:  29 -> " + Read_Registro_RS485[Read_TQ4_TEMP_S1].Msg), std::string::npos) << texto;
    EXPECT_NE(texto.find("\x1b[41m  34 - 30: Error " + Read_Registro_RS485[Read_TQ4_TEMP_S2].Msg), std::string::npos)
        << texto;

    EXPECT_TRUE(Leitura_Valida(Read_TQ4_TEMP_S1));
    EXPECT_FALSE(Leitura_Valida(Read_TQ4_TEMP_S2));

    // nothing new: every slot fails and keeps its value, still the relay's
    // latest reading while the gateway is alive
    StdoutCapture out2;
    engine->Scan_Equipamentos_Firebase();
    out2.text();
    EXPECT_EQ(Msg_TQ4_Error.load(), 25 + 27);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 253);
    EXPECT_TRUE(Leitura_Valida(Read_TQ4_TEMP_S1));

    // the gateway down (its heartbeat still after the retries): no reading left
    for (int i = 0; i < 11; ++i) {
        StdoutCapture silencio;
        engine->Scan_Equipamentos_Firebase();
        silencio.text();
    }
    // A dead gateway withdraws only the validity. The slot keeps its last number, so code that
    // shows a value has to ask Leitura_Valida and not compare the value with zero.
    EXPECT_FALSE(Leitura_Valida(Read_TQ4_TEMP_S1));
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 253);
}

TEST_F(CloudTest, CloudAddressOtherThanTheUnitAddressMatchesNoSlot) {
    // The unit address stays 1 from SetUp. The status node of address 2 is read without trouble,
    // but its entries carry address 2, so none of the 27 slots finds its value.
    link->FirebaseAddress = 2;
    banco.Escreve(NO + "/TimestampEsp", T0);
    banco.Escreve(NO + "/status/address: 2", Json{{"TimestampAddress", T0}, {"register:", {{"29", 253}}}});
    engine->Scan_Equipamento(true);
    StdoutCapture out;
    engine->Scan_Equipamentos_Firebase();
    out.text();
    EXPECT_EQ(Msg_TQ4_RX.load(), 0);
    EXPECT_EQ(Msg_TQ4_Error.load(), 27);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 0);
}

TEST_F(CloudTest, ScanWritesAQueuedSetPointWithinASecondAndRetriesAFailure) {
    gateway(T0, T0, {{"1", 1400}});
    // With a long poll interval, a write done within 1.5 s shows that the worker looks at the
    // queue between polls instead of waiting for the next one.
    link->Set_Pulling_Firebaise(60);
    acesso().tempos = {0.2, 1.5, 0.1};
    // the gateway: takes each request and answers fail for register 2, pass otherwise
    std::atomic<bool> fim{false};
    // Plays the gateway until fim is set, looking at the write node every 20 ms. As in
    // Gateway_Responde, the value is removed before the answer is written.
    std::thread gw([&] {
        while (!fim) {
            const Json w = banco.Le(NO + "/write");
            if (w.is_object() && w.contains("valor")) {
                banco.Escreve(NO + "/write/valor", nullptr);
                banco.Escreve(NO + "/write/res", w["register"] == 2 ? "fail" : "pass");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    StdoutCapture out;
    startScan();
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ4_TX.load() >= 27; }, 5.0));
    const auto inicio = std::chrono::steady_clock::now();
    Queue_Write(Write_TQ4_ATA_S1, 1450, EQ_TQ4);
    // The pending mark also drops when a write is given up after its retries, so the counters and
    // console lines below are what separate success from failure.
    ASSERT_TRUE(waitUntil([&] { return !Write_Pending(Write_TQ4_ATA_S1); }, 5.0));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1500));
    Queue_Write(Write_TQ4_ATA_S2, 1460, EQ_TQ4);
    ASSERT_TRUE(waitUntil([&] { return !Write_Pending(Write_TQ4_ATA_S2); }, 10.0));
    stopScan();
    fim = true;
    gw.join();
    const std::string texto = out.text();
    // Scan counts the one write that passed. The refused one adds nothing to it, but adds one to
    // Error for each attempt.
    EXPECT_EQ(Scan.load(), 1);
    EXPECT_EQ(Error.load(), 4) << "one attempt and three retries";
    EXPECT_NE(texto.find("\x1b[44m  17 write ok -"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\x1b[45m  18 Error write - "), std::string::npos) << texto;
    EXPECT_EQ(banco.Le(NO + "/write/address"), 1);
}

TEST_F(CloudTest, GraphRequestDownloadsTheDataloggerWithoutWaitingForThePoll) {
    gateway(T0, T0, {{"29", 253}});
    // The readings lie exactly one minute apart, which gives the 60 s checked in the band table at
    // the end.
    banco.Escreve(NO + "/datalogger/address: 1/register: 29",
                  Json{{"-Na", {{"valor", 253}, {"data", T0}}}, {"-Nb", {{"valor", 260}, {"data", T0 + 60000}}}});
    link->Set_Pulling_Firebaise(60);
    std::atomic<int> grafico{0};
    QObject::connect(engine.get(), &PollEngine::graficoNuvem, [&](int d) { grafico = d; });
    StdoutCapture out;
    startScan();
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ4_TX.load() >= 27; }, 5.0));
    // Counted after the first poll has finished, so the single extra GET is the download: the
    // whole datalogger comes in one request.
    const int gets = banco.Pedidos("GET");
    engine->FlagAtualizaDadosFirebase() = EQ_TQ4;
    ASSERT_TRUE(waitUntil([&] { return grafico.load() == EQ_TQ4; }, 3.0));
    // The signal arrives before the request flag is cleared, so the flag gets a short wait of its
    // own.
    EXPECT_TRUE(waitUntil([&] { return engine->FlagAtualizaDadosFirebase().load() == 0; }, 1.0));
    stopScan();
    out.text();
    EXPECT_EQ(Msg_TQ4_TX.load(), 27) << "no register poll in a download cycle";
    EXPECT_EQ(banco.Pedidos("GET") - gets, 1);
    const auto linhas = readLines(link->Get_Path_Log() / "LogAddress_1_Firebase.TQ");
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].substr(0, 18), "A1  ,R29  ,V260  ,");
    // the band table of sensor 1 holds the minute between the two readings
    EXPECT_EQ(tq::records::TEMPERATURA_TQ4_S1[tq::records::TEMP_TOTAL].load(), 60);
}

// ---- the relay emulator as the gateway ---------------------------------------------------

TEST_F(CloudTest, ScanAndWritesThroughTheEmulatedGateway) {
    // A separate process plays relay and gateway against the same database. Sensor 2 is set to 312
    // to tell it from sensor 1, which reads 250.
    ChildProcess gw({RELAY_EMULATOR_PATH, "--cloud", banco.Url(), "--mac", MAC, "--address", "1", "--fixed", "--temp",
                     "tq4:2=312", "--log-period", "1"});
    ASSERT_TRUE(gw.started()) << gw.error();
    ASSERT_TRUE(gw.waitForLine("relay emulator ready: cloud", 10.0)) << gw.output();
    // The scan ends with an error when the heartbeat is missing, so it may start only after the
    // gateway has written its first one.
    ASSERT_TRUE(waitUntil([&] { return banco.Le(NO + "/TimestampEsp").is_number(); }, 5.0));

    // A short interval this time, because the new set-point is only seen when a later poll reads
    // the status node again.
    link->Set_Pulling_Firebaise(1);
    acesso().tempos = Acesso_Firebase::Tempos{};
    acesso().limites = {};
    StdoutCapture out;
    startScan();
    ASSERT_TRUE(waitUntil([&] { return Read_Registro_RS485[Read_TQ4_TEMP_S2].Value.load() == 312; }, 10.0));
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 250);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ATA_S1].Value.load(), 1400);

    // a set-point reaches the relay and comes back in its status node
    Queue_Write(Write_TQ4_ATA_S1, 1234, EQ_TQ4);
    // Clears the slot so that the 1234 awaited next has to be read back from the relay.
    Read_Registro_RS485[Read_TQ4_ATA_S1].Value = 0;
    ASSERT_TRUE(waitUntil([&] { return Read_Registro_RS485[Read_TQ4_ATA_S1].Value.load() == 1234; }, 10.0));
    EXPECT_EQ(Scan.load(), 1);
    // a register the relay does not take: "fail", retried, then dropped
    Queue_Write(Write_TQ4_ST_ATA, 1, EQ_TQ4);
    ASSERT_TRUE(waitUntil([&] { return !Write_Pending(Write_TQ4_ST_ATA); }, 20.0));
    // One attempt and three retries, as with the scripted gateway. The value has been taken, but
    // the last answer stays in the node.
    EXPECT_EQ(Error.load(), 4);
    EXPECT_TRUE(banco.Le(NO + "/write/valor").is_null());
    EXPECT_EQ(banco.Le(NO + "/write/res"), "fail");

    // the datalogger it keeps plots as log lines of the four temperatures
    ASSERT_TRUE(waitUntil([&] { return banco.Le(NO + "/datalogger/address: 1/register: 32").size() >= 2; }, 5.0));
    // By now register 32, the last of the four temperatures, has at least two entries, which is
    // where the minimum of eight log lines comes from.
    engine->FlagAtualizaDadosFirebase() = EQ_TQ4;
    ASSERT_TRUE(waitUntil([&] { return engine->FlagAtualizaDadosFirebase().load() == 0; }, 5.0));
    stopScan();
    const std::string texto = out.text();
    if (HasFailure())
        std::cerr << texto;
    const auto linhas = readLines(link->Get_Path_Log() / "LogAddress_1_Firebase.TQ");
    ASSERT_GE(linhas.size(), 8u);
    EXPECT_EQ(linhas[0].substr(0, 18), "A1  ,R29  ,V250  ,");
    // The process is ended before its output is searched, so the text is complete by then.
    gw.terminate(5.0);
    EXPECT_NE(gw.output().find("cloud write"), std::string::npos);
}

}  // namespace

// ---- HTTPS ----------------------------------------------------------------------------------

namespace {

// A database behind a certificate nobody vouches for: refused, never read.
TEST(CloudHttps, CertificateIsAlwaysVerified) {
    // The process id in the folder name keeps test runs at the same time from overwriting each
    // other's key and certificate.
    const fs::path pasta = fs::temp_directory_path() / ("tq-https-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const std::string cert = (pasta / "cert.pem").string();
    const std::string key = (pasta / "key.pem").string();
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";
    httplib::SSLServer servidor(cert.c_str(), key.c_str());
    ASSERT_TRUE(servidor.is_valid());
    // The server would give a perfectly usable heartbeat, so a client that skipped the check would
    // get its answer and reach the failure below.
    servidor.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1700000000000", "application/json");
    });
    // The port is bound before the thread starts, so its number is known here. listen_after_bind
    // then blocks until stop is called, which is why it needs a thread.
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta, 0);
    std::thread t([&] { servidor.listen_after_bind(); });
    while (!servidor.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string origem = tq::nuvem::Valida_Origem("https://127.0.0.1:" + std::to_string(porta));
    const tq::nuvem::Cliente_RTDB cliente(origem, "AA:BB:CC:DD:EE:FF");
    try {
        cliente.Get({"TimestampEsp"});
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const tq::nuvem::Erro_Nuvem& e) {
        // A refused connection would throw the same exception type, so the message has to name the
        // certificate.
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    servidor.stop();
    t.join();
    // With an error code, remove_all reports a problem instead of throwing, so a leftover folder
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(pasta, ec);
}

}  // namespace

namespace {

// The emulator as a program: its ready line, its fault switch over HTTP, and
// SIGTERM ending it.
TEST(RtdbEmulatorProgram, FaultSwitchOverHttpAndEndOnSigterm) {
    // Port 0 lets the system choose a free port; the address actually in use is then read from the
    // ready line.
    ChildProcess banco({RTDB_EMULATOR_PATH, "--port", "0"});
    ASSERT_TRUE(banco.started()) << banco.error();
    std::string linha;
    ASSERT_TRUE(banco.waitForLine("rtdb emulator ready: ", 10.0, &linha)) << banco.output();
    const std::string url = linha.substr(std::string("rtdb emulator ready: ").size());
    const tq::nuvem::Cliente_RTDB cliente(tq::nuvem::Valida_Origem(url), "gw");
    cliente.Put({"a"}, 5);
    EXPECT_EQ(cliente.Get({"a"}), 5);

    // Returns true only if an answer came and its status is 200, so a refused fault name and a
    // lost connection both give false. The seconds go along with each name, though only a delay
    // has a use for them.
    auto falha = [&](const std::string& nome) {
        httplib::Client c(url);
        const auto r = c.Put("/__falha", Json{{"falha", nome}, {"segundos", 3}}.dump(), "application/json");
        return r && r->status == 200;
    };
    ASSERT_TRUE(falha("500"));
    EXPECT_THROW(cliente.Get({"a"}), tq::nuvem::Erro_Nuvem);
    ASSERT_TRUE(falha("malformed"));
    EXPECT_THROW(cliente.Get({"a"}), tq::nuvem::Erro_Nuvem);
    // An unknown name must be refused, not taken as "no fault".
    EXPECT_FALSE(falha("nonsense"));
    ASSERT_TRUE(falha("none"));
    // The value stored before the faults is still there: they changed the answers, not the tree.
    EXPECT_EQ(cliente.Get({"a"}), 5);

    // Both conditions are needed: a process killed by SIGTERM has not exited in the sense of
    // WIFEXITED, so the program must catch the signal and end with code 0.
    const int st = banco.terminate(5.0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
}

}  // namespace
