// The TCP poll cycle against a libmodbus TCP server that presents the register
// table by slot number at unit 1.

#include "ModbusPeers.h"
#include "PollTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace polltest;

namespace {

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed without ever listening, so the number is not reserved once this returns.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Gives each test a running peer and a configured link, but no scan: a test either starts the
// worker with startScan or calls the engine directly on its own thread.
class TcpPollTest : public PollFixture {
protected:
    void SetUp() override {
        PollFixture::SetUp();
        peer = std::make_unique<ModbusTcpPeer>(MappingSizes{10, 10, 100, 10});
        // Each register's value names its register: 20 holds 1020, so a block stored one slot off
        // would show up as a difference of 1.
        for (int n = 0; n < 100; ++n)
            peer->setHoldingRegister(n, static_cast<uint16_t>(1000 + n));
        peer->start();

        link->Set_SerialEnable(COM_TCP);
        link->Set_TCP_IP(peer->host());
        link->Set_PORT_TCP_IP(peer->port());
        link->Set_Pulling_TCP(0);
        // Three unit addresses, none of them 1, so the unit checks in the tests show that the TCP
        // cycle does not use them.
        link->Set_Address_TQ3(3);
        link->Set_Address_TQ4(5);
        link->Set_Address_TQ9(7);
        Desabilita_leitura_TQ3(true);
        Desabilita_leitura_TQ4(true);
        Desabilita_leitura_TQ9(true);
        engine->Set_Scan_Equipamento_TQ3 = true;
        engine->Set_Scan_Equipamento_TQ4 = true;
        engine->Set_Scan_Equipamento_TQ9 = true;
    }

    void TearDown() override {
        // Comes first so that the scan is over before the peer goes away. It also covers a test
        // that left early through a failed ASSERT; after the other tests it runs a second time.
        stopScan();
        if (peer)
            peer->stop();
        peer.reset();
        PollFixture::TearDown();
    }

    std::unique_ptr<ModbusTcpPeer> peer;
};

TEST_F(TcpPollTest, SlotsFollowRegistersAndFailedValuesLeaveTheirSlot) {
    Read_Registro_RS485[20].Enable = true;  // a TQ4 set-point slot, polled for this case
    // Taken before the scan starts, because a failed read must leave exactly this value in the
    // slot.
    const int before20 = Read_Registro_RS485[20].Value.load();
    peer->setHoldingRegister(20, 65535);
    int stops = 0;
    // With no context object Qt runs the lambda in the emitting thread, so the plain int is read
    // only after stopScan.
    QObject::connect(engine.get(), &PollEngine::stopRequested, [&] { ++stops; });

    startScan();
    // 56 good TQ9 reads stand for one cycle, so 112 means the block was read at least twice.
    ASSERT_TRUE(waitUntil([] { return Msg_TQ9_RX.load() >= 2 * 56; }));
    stopScan();
    EXPECT_EQ(workerError, "");
    EXPECT_EQ(stops, 1) << "the TCP loop stops the scan itself when it ends";

    for (int n = 0; n < 100; ++n) {
        const bool polled = Read_Registro_RS485[n].Enable.load();
        if (n == 20) {
            EXPECT_EQ(Read_Registro_RS485[n].Value.load(), before20);
        } else if (polled) {
            EXPECT_EQ(Read_Registro_RS485[n].Value.load(), 1000 + n) << "slot " << n;
        }
    }
    // One block read of registers 0..99 at unit 1 per cycle.
    for (const auto& r : peer->requests()) {
        EXPECT_EQ(r.unit, 1);
        EXPECT_EQ(r.function, 3);
        EXPECT_EQ(r.address, 0);
        EXPECT_EQ(r.quantity, 100);
    }
    EXPECT_GE(Msg_TQ4_Error.load(), 1) << "65535 counts as a failed read";
    // Each counted request ends as either a reception or an error. The sum is compared only after
    // the scan has stopped, since the counters move during a cycle.
    EXPECT_EQ(Msg_TQ4_TX.load(), Msg_TQ4_RX.load() + Msg_TQ4_Error.load());
    EXPECT_EQ(Msg_TQ3_Error.load(), 0);
    EXPECT_TRUE(Atualiza_Equipamento[1] && Atualiza_Equipamento[2] && Atualiza_Equipamento[3]);
}

TEST_F(TcpPollTest, QueuedWriteGoesToRegisterNAtUnitOne) {
    // Queued before the scan starts, so the write is already waiting when the first cycle begins
    // and must be the first request the peer records.
    Queue_Write(Write_TQ9_ATA_S1, 2222, EQ_TQ9);
    startScan();
    ASSERT_TRUE(waitUntil([&] { return peer->holdingRegister(Write_TQ9_ATA_S1) == 2222; }));
    // The peer holds the new value before its reply has reached the client, so the end of the
    // pending state needs a wait of its own.
    ASSERT_TRUE(waitUntil([] { return !Write_Pending(Write_TQ9_ATA_S1); }));
    stopScan();
    const auto reqs = peer->requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.front().function, 6) << "writes go out before the block read";
    EXPECT_EQ(reqs.front().unit, 1);
    EXPECT_EQ(reqs.front().address, Write_TQ9_ATA_S1);
    EXPECT_EQ(Scan.load(), 1);
}

// Pads on the left and never cuts: 20 in width 3 becomes " 20", while 1234 in width 3 stays whole.
// The size test keeps the unsigned subtraction from wrapping around.
std::string rightAligned(int v, std::size_t w) {
    const std::string s = std::to_string(v);
    return std::string(s.size() < w ? w - s.size() : 0, ' ') + s;
}

std::string leftAligned(const std::string& s, std::size_t w) {
    return s + std::string(s.size() < w ? w - s.size() : 0, ' ');
}

TEST_F(TcpPollTest, ConsoleLinesOfOneCycleByteForByte) {
    for (int n = 0; n < 100; ++n)
        Read_Registro_RS485[n].Enable = false;
    // With all other slots off, the cycle has three lines to print: the queued write, the failed
    // slot 20 and the good TQ9 slot.
    Read_Registro_RS485[20].Enable = true;
    Read_Registro_RS485[Read_TQ9_ATA_S1].Enable = true;
    peer->setHoldingRegister(Read_TQ9_ATA_S1, 7);
    peer->setHoldingRegister(20, 65535);
    Queue_Write(Write_TQ9_ATA_S2, 1234, EQ_TQ9);
    // No worker runs here, so the test opens the link and sets the scan flag itself before calling
    // the cycle. Both happen before the capture, which keeps their output out of the comparison.
    ASSERT_TRUE(link->Open_Port_TCP(true));
    engine->Scan_Equipamento(true);

    testing::internal::CaptureStdout();
    engine->Scan_Equipamentos_TCP();
    const std::string out = testing::internal::GetCapturedStdout();

    // Registry numbers and labels come from the live tables, so the test pins the layout, colours
    // and order of the lines, not the label texts.
    const Read_Registro& r20 = Read_Registro_RS485[20];
    const Read_Registro& r44 = Read_Registro_RS485[Read_TQ9_ATA_S1];
    const Write_Registro& w = Write_Registro_RS485[Write_TQ9_ATA_S2];
    const std::string expected =
        "\x1b[42m " + rightAligned(Write_TQ9_ATA_S2, 3) + " write ok -" + w.Msg +
        " Registro: " + rightAligned(w.Registry, 3) + " - valor:" + rightAligned(1234, 4) + "\x1b[0;0;0m\n" +
        "\x1b[41m " + rightAligned(20, 3) + " - " + std::to_string(r20.Registry) + ": Error " +
        leftAligned(r20.Msg, 15) + " \x1b[0;0;0m\n" + "Read " + rightAligned(Read_TQ9_ATA_S1, 3) + ": " +
        rightAligned(r44.Registry, 3) + " -> " + leftAligned(r44.Msg, 15) + ": " + rightAligned(7, 3) + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(peer->holdingRegister(Write_TQ9_ATA_S2), 1234);
}

TEST_F(TcpPollTest, CycleWithNoEnabledSlotPrintsAndCountsNothing) {
    for (int n = 0; n < 100; ++n)
        Read_Registro_RS485[n].Enable = false;
    ASSERT_TRUE(link->Open_Port_TCP(true));
    engine->Scan_Equipamento(true);

    testing::internal::CaptureStdout();
    engine->Scan_Equipamentos_TCP();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "");
    for (auto* c : {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, &Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error, &Msg_TQ9_TX,
                    &Msg_TQ9_RX, &Msg_TQ9_Error})
        EXPECT_EQ(c->load(), 0);
    EXPECT_FALSE(Atualiza_Equipamento[1] || Atualiza_Equipamento[2] || Atualiza_Equipamento[3]);
}

TEST_F(TcpPollTest, FailedBlockReadChangesNoSlotAndCountsFailures) {
    startScan();
    ASSERT_TRUE(waitUntil([] { return Msg_TQ9_RX.load() >= 56; }));
    peer->stop();
    // A whole cycle's worth of TQ9 errors, so the failure has reached each of the slots compared
    // below.
    ASSERT_TRUE(waitUntil([] { return Msg_TQ9_Error.load() >= 56; }));
    stopScan();
    // The values of the last good block must still be there, neither cleared nor overwritten by
    // the failed read.
    for (int n = Read_TQ9; n < 100; ++n)
        EXPECT_EQ(Read_Registro_RS485[n].Value.load(), 1000 + n) << "slot " << n;
}

TEST_F(TcpPollTest, UnreachableServerSetsTheErrorFlagAndMessage) {
    const int port = freePort();
    // Replaces the peer's port set in SetUp. The peer keeps running, and its request count of 0
    // shows that the engine did not fall back to it.
    link->Set_PORT_TCP_IP(port);
    QString message;
    // Starts as true so that only a received superOnline(false) can turn it off.
    bool superOn = true;
    QObject::connect(engine.get(), &PollEngine::linkErrorMessage, [&](const QString& m) { message = m; });
    QObject::connect(engine.get(), &PollEngine::superOnline, [&](bool on) { superOn = on; });

    engine->Scan_Equipamento(true);
    // Runs the worker's function on the test thread, so the signals have already been handled when
    // it returns.
    engine->execute_this_fn();

    EXPECT_EQ(message.toStdString(),
              " Erro de Comunicação \n Address: 127.0.0.1 \n Porta: " + std::to_string(port) + " ");
    EXPECT_EQ(link->viewError(), 1);
    EXPECT_FALSE(engine->Scan_Equipamento());
    EXPECT_FALSE(superOn);
    EXPECT_EQ(peer->requestCount(), 0u);
}

TEST_F(TcpPollTest, ScanRecoversByItselfFromADroppedGateway) {
    StdoutCapture capture;
    startScan();
    ASSERT_TRUE(waitUntil([] { return Msg_TQ9_RX.load() >= 56; }));
    peer->dropConnectionOnce();  // a network blip
    ASSERT_TRUE(waitUntil([] { return Msg_TQ9_Error.load() >= 56; }));
    // Read after the errors were seen, so 56 more receptions have to come over a new connection.
    const long long rx = Msg_TQ9_RX.load();
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ9_RX.load() >= rx + 56; }));
    peer->stop();  // a reboot: down for a while, then back on the same port
    const long long errors = Msg_TQ9_Error.load();
    // Three failed cycles' worth of errors keep the peer down across several attempts. The log
    // must still carry one "perdida" line for this outage, which the count of 2 at the end checks.
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ9_Error.load() >= errors + 3 * 56; }));
    peer->start();
    const long long rx2 = Msg_TQ9_RX.load();
    ASSERT_TRUE(waitUntil([&] { return Msg_TQ9_RX.load() >= rx2 + 56; }));
    stopScan();
    const std::string out = capture.text();
    EXPECT_TRUE(engine->Set_Scan_Equipamento_TQ9.load());
    EXPECT_EQ(peer->connectionsAccepted(), 3);  // first, after the blip, after the reboot
    const std::string name = "Conexao TCP 127.0.0.1:" + std::to_string(peer->port());
    auto count = [&](const std::string& what) {
        int n = 0;
        for (auto p = out.find(what); p != std::string::npos; p = out.find(what, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(name + " perdida: "), 2);
    EXPECT_EQ(count(name + " de volta"), 2);
}

TEST_F(TcpPollTest, WallClockSteppedBackNeitherHoldsCyclesNorPause) {
    // The clock offset outlives the test, so a destructor resets it even when an ASSERT returns
    // early.
    struct VoltaORelogio {
        ~VoltaORelogio() { Set_Desvio_Relogio(0.0); }
    } volta;
    std::atomic<bool> ended{false};
    // The direct connection sets the flag in the emitting thread without needing an event loop; it
    // is atomic because the test thread polls it.
    QObject::connect(
        engine.get(), &PollEngine::stopRequested, engine.get(), [&] { ended = true; }, Qt::DirectConnection);
    startScan();
    ASSERT_TRUE(waitUntil([&] { return peer->requestCount() >= 2; }));
    Set_Desvio_Relogio(-3600.0);  // time sync steps the clock an hour back
    // Counted after the step back, so the three further requests must be made on the shifted
    // clock. A wait based on wall time would last about an hour and miss the 10 s limit.
    const std::size_t seen = peer->requestCount();
    EXPECT_TRUE(waitUntil([&] { return peer->requestCount() >= seen + 3; }, 10.0)) << "read cycles stalled";
    engine->Scan_Equipamento(false);  // Pause while the clock is still an hour back
    EXPECT_TRUE(waitUntil([&] { return ended.load(); }, 5.0)) << "the loop did not end";
    Set_Desvio_Relogio(0.0);  // a failure above must not leave the worker waiting an hour
    stopScan();
}

TEST_F(TcpPollTest, PlayDuringTheWindDownDoesNotReconnect) {
    // The loop ended; a Play arrives before the worker closes the link.
    QObject::connect(
        engine.get(), &PollEngine::stopRequested, engine.get(), [this] { engine->Scan_Equipamento(true); },
        Qt::DirectConnection);
    startScan();
    ASSERT_TRUE(waitUntil([] { return Msg_TQ9_RX.load() >= 56; }));
    engine->Scan_Equipamento(false);
    // Joins the worker directly because it has to end by itself, although the scan flag is true
    // again.
    worker.join();
    // Only the connection from the start of the scan; a second one would mean the late Play had
    // reopened the link.
    EXPECT_EQ(peer->connectionsAccepted(), 1);
    ASSERT_NE(link->viewConfig, nullptr);
    EXPECT_FALSE(link->viewConfig->is_connected());
}

}  // namespace
