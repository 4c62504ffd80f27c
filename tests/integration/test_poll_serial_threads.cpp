// The serial poll cycle against a libmodbus RTU slave that carries the TQ4
// register map at unit 5, on a socat pseudo-terminal pair.

#include "ModbusPeers.h"
#include "PollTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>

using namespace polltest;

namespace {

constexpr int UNIT_TQ4 = 5;
// In sensor order: index s belongs to register 29 + s and to slot Read_TQ4_TEMP_S1 + s.
const std::vector<uint16_t> TEMPERATURES = {253, 310, 405, 512};  // registers 29 to 32

// Joins the engine and the slave through the two ends of one pseudo-terminal pair. Tests either
// let the worker thread scan between startScan() and stopScan(), or open the port and call single
// cycles on their own thread.
class SerialPollTest : public PollFixture {
protected:
    void SetUp() override {
        PollFixture::SetUp();
        pair = std::make_unique<SocatPair>();
        // GTEST_SKIP returns from SetUp here, so peer stays null; TearDown still runs and has to
        // allow for that.
        if (!SocatPair::socatInstalled() || !pair->available())
            GTEST_SKIP() << "socat pseudo-terminal pair unavailable: " << pair->error();
        peer = std::make_unique<ModbusRtuPeer>(pair->pathB(), UNIT_TQ4, MappingSizes{10, 10, 200, 10});
        ASSERT_TRUE(peer->ok()) << peer->error();
        // Loaded before the slave starts, so the first read already finds the temperatures.
        peer->setHoldingRegisters(29, TEMPERATURES);
        peer->start();

        link->Set_SerialPort(pair->pathA());
        link->Set_TimeOut(0.3);
        link->Set_Address_TQ4(UNIT_TQ4);
        // The interval is handed over as text and is checked when the scan runs, as the test with
        // "six hundred" shows.
        link->Set_Pulling_RS485("50");
        Configura_Endereco_TQ4(UNIT_TQ4);
        // In spite of the name, true switches the TQ4 slots on and false switches them off: the
        // tests that pass false find no slot enabled afterwards.
        Desabilita_leitura_TQ4(true);
        engine->Set_Scan_Equipamento_TQ4 = true;
    }

    void TearDown() override {
        // The order matters: the scan ends while the slave can still answer, then the slave stops,
        // and the pair it is using goes last.
        stopScan();
        if (peer)
            peer->stop();
        peer.reset();
        pair.reset();
        PollFixture::TearDown();
    }

    // Function 6 is the Modbus write of a single register, so reads and line-clearing requests are
    // left out.
    std::vector<PeerRequest> writesSeen() const {
        std::vector<PeerRequest> w;
        for (const auto& r : peer->requests())
            if (r.function == 6)
                w.push_back(r);
        return w;
    }

    std::unique_ptr<SocatPair> pair;
    std::unique_ptr<ModbusRtuPeer> peer;
};

// The width counts the value without its letter: field("A", "5", 3) gives "A5" and two blanks. A
// value longer than the width is kept whole.
std::string field(const std::string& letter, const std::string& value, std::size_t width) {
    return letter + value + std::string(value.size() < width ? width - value.size() : 0, ' ');
}

// Uses the system clock because the result is compared with log timestamps, which count from the
// epoch.
long long microsecondsNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// "1700000000.123456", "1700000000.5   " -> microseconds since the epoch; nothing
// unless it is digits, a point and one to six digits, then blanks only.
std::optional<long long> microsecondsOfField(const std::string& text) {
    // Index of the last character that is not a blank, so the padding takes no part in the checks
    // below.
    const auto end = text.find_last_not_of(' ');
    const auto point = text.find('.');
    // Refuses ".5" (nothing before the point), "12." (nothing after it) and more than six
    // decimals. The last limit also keeps the count of zeros added at the end from going below
    // zero.
    if (end == std::string::npos || point == std::string::npos || point == 0 || point >= end || end - point > 6)
        return std::nullopt;
    const std::string whole = text.substr(0, point), fraction = text.substr(point + 1, end - point);
    const auto digits = [](const std::string& d) { return d.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(whole) || !digits(fraction))
        return std::nullopt;
    // The fraction is filled on the right before it is read as a number: "5" becomes 500000
    // microseconds, not 5.
    return std::stoll(whole) * 1000000 + std::stoll(fraction + std::string(6 - fraction.size(), '0'));
}

// Microseconds since the epoch as the time field writes them: whole seconds, a
// point, the six decimals without trailing zeros but at least one digit.
std::string timeFieldOf(long long us) {
    std::string fraction = std::to_string(us % 1000000);
    // Restores the zeros that to_string drops on the left: 5000 microseconds become "005000" and
    // then "005". Without them the time would read as half a second.
    fraction = std::string(6 - fraction.size(), '0') + fraction;
    // Stopping at one character keeps the "0" of a whole second.
    while (fraction.size() > 1 && fraction.back() == '0')
        fraction.pop_back();
    return std::to_string(us / 1000000) + "." + fraction;
}

// Scans at least two full cycles on the worker thread, then stops it and compares slots, counters,
// requests and files, so nothing changes while the checks run.
TEST_F(SerialPollTest, ScanFillsTemperaturesLogsCountsAndRaisesTheRefreshFlag) {
    // The rest of the TQ4 block: set-points, enables, status words and firmware.
    const std::vector<std::pair<int, uint16_t>> others = {{1, 1205}, {9, 80}, {13, 1450}, {18, 3},    {22, 880},
                                                          {27, 40},  {28, 1}, {42, 13},   {45, 4},    {46, 2},
                                                          {47, 8},   {48, 1}, {49, 2},    {143, 1536}};
    for (const auto& [reg, v] : others)
        peer->setHoldingRegister(reg, v);
    constexpr int TQ4_SLOTS = Read_TQ4_FIRMWARE - Read_TQ4 + 1;
    // Clears the extremes, so that the first reading of each sensor counts as both a new maximum
    // and a new minimum in the event file.
    tq::records::Zera_Estatisticas();

    // Lower bound for the log's timestamps, so it has to be taken before the scan starts.
    const long long before = microsecondsNow();
    startScan();
    ASSERT_TRUE(waitUntil([] { return Msg_TQ4_RX.load() >= 2 * TQ4_SLOTS; })) << "RX=" << Msg_TQ4_RX.load();
    stopScan();
    EXPECT_EQ(workerError, "");

    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1 + s].Value.load(), TEMPERATURES[s]) << "sensor " << s + 1;
    // Every slot of the TQ4 block is polled, firmware included, all at unit 5.
    std::set<int> polled;
    for (const auto& r : peer->requests()) {
        EXPECT_EQ(r.unit, UNIT_TQ4);
        EXPECT_EQ(r.function, 3);
        polled.insert(r.address);
    }
    // Comparing sets finds a slot that was left out as well as a register that should not be
    // polled; repeats from later cycles fall together.
    std::set<int> block;
    for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
        block.insert(Read_Registro_RS485[n].Registry);
    EXPECT_EQ(polled, block);
    for (const auto& [reg, v] : others) {
        // Looks up the slot by register number. An unknown register ends one past the firmware
        // slot, and the ASSERT_LE stops the test before that index is used.
        int slot = Read_TQ4;
        while (slot <= Read_TQ4_FIRMWARE && Read_Registro_RS485[slot].Registry != reg)
            ++slot;
        ASSERT_LE(slot, Read_TQ4_FIRMWARE) << reg;
        EXPECT_EQ(Read_Registro_RS485[slot].Value.load(), v) << "register " << reg;
    }
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_FIRMWARE].Value.load(), 1536);
    EXPECT_EQ(Msg_TQ4_Error.load(), 0);
    // With no errors and the worker stopped, each request counted has its reply counted too.
    EXPECT_EQ(Msg_TQ4_TX.load(), Msg_TQ4_RX.load());
    EXPECT_EQ(Msg_TQ3_TX.load() + Msg_TQ9_TX.load(), 0);
    // Index 2 is the flag of the TQ4; index 1 belongs to equipment that is not being scanned and
    // must stay down.
    EXPECT_TRUE(Atualiza_Equipamento[2].load());
    EXPECT_FALSE(Atualiza_Equipamento[1].load());

    // One log line per temperature reading in the parent's "Log" folder, and
    // none for the other registers; a cycle's four readings share the cycle's
    // timestamp, a time of the scan in whole microseconds.
    const long long after = microsecondsNow();
    const auto log = readLines(root / "Log" / "LogAddress_5.TQ4");
    // Two cycles of four temperatures.
    ASSERT_GE(log.size(), 8u);
    std::optional<long long> stamp;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::size_t s = i % 4;
        if (s == 0) {
            // Takes the time from the first line of a cycle. The three lines after it are compared
            // with this same value, which proves the shared timestamp.
            stamp = microsecondsOfField(log[i].substr(log[i].find(",T") + 2));
            ASSERT_TRUE(stamp.has_value()) << log[i];
            EXPECT_GE(*stamp, before);
            EXPECT_LE(*stamp, after);
        }
        // Builds the whole line anew, so padding and the form of the decimals are checked as well.
        // The first one begins "A5  ,R29  ,V253  ,T".
        EXPECT_EQ(log[i], field("A", "5", 3) + "," + field("R", std::to_string(29 + s), 4) + "," +
                              field("V", std::to_string(TEMPERATURES[s]), 5) + "," +
                              field("T", timeFieldOf(*stamp), 18))
            << "line " << i;
    }

    // First reading of each sensor: a new maximum and a new minimum. The other
    // registers reach new extremes too, but write no event line.
    const auto events = readLines(root / "Event" / "Historico_5.TQ4");
    // Four sensors with two lines each. The later cycle brings equal temperatures, which are no
    // new extremes and add nothing.
    ASSERT_EQ(events.size(), 8u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(events[2 * s], log[s]);
        EXPECT_EQ(events[2 * s + 1], log[s]);
    }
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_FIRMWARE].Maxima.load(), 1536);
    // The fan-status readings reach the running timers.
    EXPECT_NE(tq::records::TIMER_TQ4_TRAFO.Anterior.load(), 0);
    // The files belong beside the work folder, under its parent, and not inside it.
    EXPECT_FALSE(fs::exists(root / "work" / "Log" / "LogAddress_5.TQ4"));
}

TEST_F(SerialPollTest, QueuedSetPointGoesOutBeforeTheNextRead) {
    // Queued before the scan starts, so the very first request on the line has to be this write.
    Queue_Write(Write_TQ4_ATA_S1, 1205, EQ_TQ4);
    startScan();
    ASSERT_TRUE(waitUntil([&] { return peer->holdingRegister(1) == 1205; }));
    const auto first = peer->requests().front();
    EXPECT_EQ(first.function, 6);
    EXPECT_EQ(first.unit, UNIT_TQ4);
    EXPECT_EQ(first.address, 1);
    // The slave holds the value before the engine has dealt with the reply, so the end of the
    // pending state needs a wait of its own.
    ASSERT_TRUE(waitUntil([] { return !Write_Pending(Write_TQ4_ATA_S1); }));
    EXPECT_EQ(Write_Registro_RS485[Write_TQ4_ATA_S1].Retry.load(), 0);

    // Queued while the scan runs: out within the exchange in progress.
    ASSERT_TRUE(waitUntil([] { return Msg_TQ4_RX.load() >= 6; }));
    // Marks where the new requests begin; the later snapshot is searched from this index on.
    const std::size_t before = peer->requestCount();
    Queue_Write(Write_TQ4_DTA_S2, 1300, EQ_TQ4);
    ASSERT_TRUE(waitUntil([&] { return peer->holdingRegister(11) == 1300; }));
    const auto reqs = peer->requests();
    const auto it = std::find_if(reqs.begin() + before, reqs.end(),
                                 [](const PeerRequest& r) { return r.function == 6 && r.address == 11; });
    ASSERT_NE(it, reqs.end());
    // At most two requests may come between the mark and the write, which leaves room for the
    // exchange already under way.
    EXPECT_LE(it - (reqs.begin() + before), 2);
    stopScan();
    EXPECT_GE(Scan.load(), 2);
}

TEST_F(SerialPollTest, RejectedSetPointIsRetriedThenDroppedWithTheMagentaLine) {
    peer->setRejectWrites(4);
    testing::internal::CaptureStdout();
    Queue_Write(Write_TQ4_ATA_S1, 1205, EQ_TQ4);
    startScan();
    // The result is kept and asserted after the captured output has been fetched.
    const bool dropped = waitUntil([] { return !Write_Pending(Write_TQ4_ATA_S1); });
    // Good reads must go on arriving although the write was refused.
    ASSERT_TRUE(waitUntil([] { return Msg_TQ4_RX.load() >= 8; }));
    stopScan();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dropped);

    const auto writes = writesSeen();
    // Four tries at most; a search from inside a read cycle uses one up.
    EXPECT_GE(writes.size(), 2u);
    EXPECT_LE(writes.size(), 4u);
    const std::string magenta =
        "\x1b[45m  17 Error write -   1 :" + Write_Registro_RS485[Write_TQ4_ATA_S1].Msg + "\x1b[0;0;0m\n";
    std::size_t lines = 0;
    // Counts the line's occurrences; the checks below want one of them, and one error, for each
    // write the slave saw.
    for (std::size_t p = out.find(magenta); p != std::string::npos; p = out.find(magenta, p + 1))
        ++lines;
    EXPECT_EQ(lines, writes.size());
    EXPECT_EQ(Error.load(), static_cast<int>(writes.size()));
    // "Cancel" belongs to a read that gives up on a pending write, which is the case of the next
    // test.
    EXPECT_EQ(out.find("Cancel"), std::string::npos);
    EXPECT_EQ(peer->holdingRegister(1), 0);
}

// Runs the cycles by hand on the test's own thread, so the state can be checked between one cycle
// and the next.
TEST_F(SerialPollTest, ReadOfARegisterWithAPendingWriteIsHeldThreeTimesThenCancelled) {
    // Only the temperatures are polled here, so each cycle reaches the held
    // register with no other read before it.
    Desabilita_leitura_TQ4(false);
    for (int s = 0; s < 4; ++s)
        Read_Registro_RS485[Read_TQ4_TEMP_S1 + s].Enable = true;
    peer->setRejectWrites(4);
    ASSERT_TRUE(link->conect_Serial());
    engine->Scan_Equipamento(true);
    // The number of cycles for which the read may be held; it falls to 2, 1 and 0 in the loop
    // below.
    engine->Retry_write = 3;
    engine->Eddress_Show = 1;
    // Counts over the whole history of the slave, so a result of 0 covers the earlier rounds too.
    auto readsOf = [&](int reg) {
        const auto r = peer->requests();
        return std::count_if(r.begin(), r.end(),
                             [reg](const PeerRequest& q) { return q.function == 3 && q.address == reg; });
    };

    testing::internal::CaptureStdout();
    for (int held = 0; held < 3; ++held) {
        // Queued anew in each round, so a write is pending when the cycle starts, whatever became
        // of the last one.
        Queue_Write(Write_TQ4_TEMP_S1, 500, EQ_TQ4);
        engine->Scan_Equipamentos_Serial();
        EXPECT_EQ(engine->Retry_write.load(), 2 - held);
        EXPECT_EQ(readsOf(29), 0);
        EXPECT_EQ(readsOf(30), 0) << "the cycle ends at the held register";
    }
    Queue_Write(Write_TQ4_TEMP_S1, 500, EQ_TQ4);
    // The fourth cycle starts with no holds left: it cancels the write, passes over register 29
    // and goes on to 30, which is therefore read once.
    engine->Scan_Equipamentos_Serial();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(Write_Pending(Write_TQ4_TEMP_S1));
    EXPECT_NE(out.find("\x1b[41m Cancel " + Write_Registro_RS485[Write_TQ4_TEMP_S1].Msg + "\x1b[0;0;0m\n"),
              std::string::npos);
    EXPECT_EQ(readsOf(29), 0) << "the cancelled register is read from the next cycle on";
    EXPECT_EQ(readsOf(30), 1);
}

TEST_F(SerialPollTest, CycleWithNoEnabledSlotPrintsAndCountsNothing) {
    Desabilita_leitura_TQ4(false);
    // Checks the precondition itself; one slot left on would put a request on the line and spoil
    // the result.
    for (int n = 0; n < 100; ++n)
        ASSERT_FALSE(Read_Registro_RS485[n].Enable.load()) << n;
    ASSERT_TRUE(link->conect_Serial());
    engine->Scan_Equipamento(true);

    testing::internal::CaptureStdout();
    engine->Scan_Equipamentos_Serial();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "");
    EXPECT_EQ(peer->requestCount(), 0u);
    for (auto* c : {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, &Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error, &Msg_TQ9_TX,
                    &Msg_TQ9_RX, &Msg_TQ9_Error})
        EXPECT_EQ(c->load(), 0);
    EXPECT_FALSE(Atualiza_Equipamento[1] || Atualiza_Equipamento[2] || Atualiza_Equipamento[3]);
}

TEST_F(SerialPollTest, ConsoleLinesOfReadsByteForByte) {
    Desabilita_leitura_TQ4(false);
    Read_Registro_RS485[Read_TQ4_TEMP_S1].Enable = true;
    Read_Registro_RS485[Read_TQ4_TEMP_S2].Enable = true;
    // Makes the second read fail with an exception reply, so a single cycle prints both the good
    // line and the error line.
    peer->setRegisterException(30, 2);
    ASSERT_TRUE(link->conect_Serial());
    engine->Scan_Equipamento(true);

    testing::internal::CaptureStdout();
    engine->Scan_Equipamentos_Serial();
    const std::string out = testing::internal::GetCapturedStdout();

    const Read_Registro& s1 = Read_Registro_RS485[Read_TQ4_TEMP_S1];
    const Read_Registro& s2 = Read_Registro_RS485[Read_TQ4_TEMP_S2];
    // Pads on the left for numbers, while the helper after it pads on the right for texts; neither
    // cuts a value that is too long.
    auto right = [](int v, std::size_t w) {
        const std::string s = std::to_string(v);
        return std::string(s.size() < w ? w - s.size() : 0, ' ') + s;
    };
    auto left = [](const std::string& s, std::size_t w) {
        return s + std::string(s.size() < w ? w - s.size() : 0, ' ');
    };
    const std::string expected =
        "Read " + right(Read_TQ4_TEMP_S1, 3) + ": " + right(s1.Registry, 3) + " -> " + left(s1.Msg, 15) + ": " +
        right(TEMPERATURES[0], 3) + "\n" + "\x1b[41m I: " + right(Read_TQ4_TEMP_S2, 3) +
        " - Addres: " + std::to_string(UNIT_TQ4) + " - Registro: " + std::to_string(s2.Registry) + ": Error " +
        left(s2.Msg, 15) + " \x1b[0;0;0m\n";
    EXPECT_EQ(out, expected);
    // Two requests, of which one was answered well and one failed.
    EXPECT_EQ(Msg_TQ4_TX.load(), 2);
    EXPECT_EQ(Msg_TQ4_RX.load(), 1);
    EXPECT_EQ(Msg_TQ4_Error.load(), 1);
}

TEST_F(SerialPollTest, SilentSlaveCountsFailedReadsAndTheScanGoesOn) {
    testing::internal::CaptureStdout();
    startScan();
    // A good value must be in the slot before the slave falls silent, or there would be nothing to
    // keep.
    ASSERT_TRUE(waitUntil([] { return Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load() == TEMPERATURES[0]; }));
    peer->setAnswering(false);
    ASSERT_TRUE(waitUntil([] { return Msg_TQ4_Error.load() >= 2; }));
    // Both values are taken while the slave is still silent: rx is the base for the four new
    // replies awaited below, and value shows what the failed reads left behind.
    const long long rx = Msg_TQ4_RX.load();
    const int value = Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load();
    peer->setAnswering(true);
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ4_RX.load() >= rx + 4; }));
    stopScan();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(value, TEMPERATURES[0]) << "a failed read keeps the slot's value";
    // Holds once the scan has stopped, when no request is still waiting for its outcome.
    EXPECT_EQ(Msg_TQ4_TX.load(), Msg_TQ4_RX.load() + Msg_TQ4_Error.load());
    EXPECT_NE(out.find("\x1b[41m I:  "), std::string::npos);
    EXPECT_NE(out.find(" - Addres: 5 - Registro: "), std::string::npos);
    // After a failure the line is cleared with a read at unit 47, register 255.
    const auto reqs = peer->requests();
    EXPECT_TRUE(
        std::any_of(reqs.begin(), reqs.end(), [](const PeerRequest& r) { return r.unit == 47 && r.address == 255; }));
}

TEST_F(SerialPollTest, PauseEndsTheScanWithinOneExchange) {
    startScan();
    ASSERT_TRUE(waitUntil([] { return Msg_TQ4_RX.load() >= 2; }));
    const std::size_t seen = peer->requestCount();
    engine->Scan_Equipamento(false);
    worker.join();
    // The one extra request is the exchange that may already be under way when the pause comes.
    EXPECT_LE(peer->requestCount(), seen + 1);
}

TEST_F(SerialPollTest, MissingPortEndsTheScanAtOnce) {
    link->Set_SerialPort((root / "no-such-port").string());
    startScan();
    // Nobody asks the scan to stop here: the join returns because the worker ends by itself when
    // the port cannot be opened.
    worker.join();
    EXPECT_FALSE(engine->Scan_Equipamento());
    EXPECT_EQ(workerError, "");
    EXPECT_EQ(peer->requestCount(), 0u);
}

TEST_F(SerialPollTest, PollIntervalThatIsNoNumberFailsTheScan) {
    link->Set_Pulling_RS485("six hundred");
    startScan();
    worker.join();
    // The error raised on the worker thread arrives as text and quotes the setting as it was
    // given.
    EXPECT_EQ(workerError, "serial poll interval is not a number: 'six hundred'");
    // The interval is refused before anything goes out on the line.
    EXPECT_EQ(peer->requestCount(), 0u);
}

TEST_F(SerialPollTest, UnwritableLogFolderIsNoBusFailure) {
    // A file where the Log folder should be: every log line fails to write.
    const fs::path log = root / "Log";
    { std::ofstream(log) << "not a folder"; }
    StdoutCapture capture;
    startScan();
    // Two whole cycles of the TQ4's block, so the temperatures were logged.
    constexpr int TQ4_SLOTS = Read_TQ4_FIRMWARE - Read_TQ4 + 1;
    ASSERT_TRUE(waitUntil([] { return Msg_TQ4_RX.load() >= 2 * TQ4_SLOTS; }));
    fs::remove(log);  // the operator frees the name: the folder is made again
    const long long rx = Msg_TQ4_RX.load();
    // Two more full cycles after the name is free, so temperatures are logged again and the folder
    // has been needed.
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ4_RX.load() >= rx + 2 * TQ4_SLOTS; }));
    stopScan();
    const std::string out = capture.text();

    EXPECT_EQ(Msg_TQ4_Error.load(), 0) << "the readings stay good";
    EXPECT_EQ(out.find("\x1b[41m I:"), std::string::npos) << "no failed-read line";
    const auto reqs = peer->requests();
    // Unit 47 is the address of the clearing read that follows a failed exchange; its absence
    // shows that the disk error was not taken for one.
    EXPECT_TRUE(std::none_of(reqs.begin(), reqs.end(), [](const PeerRequest& r) { return r.unit == 47; }))
        << "no line-clearing request";
    auto count = [&](const std::string& what) {
        int n = 0;
        for (auto p = out.find(what); p != std::string::npos; p = out.find(what, p + 1))
            ++n;
        return n;
    };
    // One notice for the whole outage, although the temperatures of two cycles had to be logged
    // during it.
    EXPECT_EQ(count("Registro em disco falhou: "), 1) << out;
    const auto failed = out.find("Registro em disco falhou: ");
    ASSERT_NE(failed, std::string::npos);
    // Cuts out the message up to its line end, so the path is looked for in that line and not
    // elsewhere in the output.
    const std::string line = out.substr(failed, out.find('\n', failed) - failed);
    EXPECT_NE(line.find(log.string()), std::string::npos) << line;
    EXPECT_EQ(count("Registro em disco de volta"), 1) << out;
    EXPECT_TRUE(fs::is_directory(log));
    // Lines are written again after the outage, so the return is more than a message.
    EXPECT_FALSE(readLines(log / tq::records::Nome_Log(EQ_TQ4, UNIT_TQ4)).empty());
}

}  // namespace
