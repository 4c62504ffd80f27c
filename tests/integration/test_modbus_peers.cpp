// The Modbus master against real libmodbus peers: a TCP server on loopback and an
// RTU slave on a socat pseudo-terminal pair.

#include "ModbusPeers.h"
#include "modbus/ModbusClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace {

// A loopback port nobody listens on: bind port 0, read it back, close.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // getsockname reads this length as the size of the buffer and overwrites it, so it must be set
    // before the call.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The kernel hands the port back in network byte order. Nothing holds it once the socket is
    // closed, so callers should use it at once.
    return ntohs(addr.sin_port);
}

// ---------------------------------------------------------------- TCP

class TcpPeerTest : public ::testing::Test {
protected:
    // The peer has to exist first because the client is built from its host and port. Every test
    // therefore starts connected, and this connection already counts as one in
    // connectionsAccepted().
    void SetUp() override {
        peer = std::make_unique<ModbusTcpPeer>(MappingSizes{100, 100, 200, 200});
        client = std::make_unique<ModbusClient>(peer->host(), peer->port());
        client->connect();
    }
    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client's end closes while the server still exists.
    std::unique_ptr<ModbusTcpPeer> peer;
    std::unique_ptr<ModbusClient> client;
};

TEST_F(TcpPeerTest, ConnectSetsTheFlagAndCloseClearsIt) {
    EXPECT_TRUE(client->is_connected());
    client->close();
    EXPECT_FALSE(client->is_connected());
}

TEST_F(TcpPeerTest, ReadsHoldingAndInputRegisters) {
    // The values straddle the sign bit: 0x8000 must come back as 32768 and 65535 as itself, so a
    // reading that was sign-extended from 16 bits would fail here.
    peer->setHoldingRegisters(10, {1, 0x7FFF, 0x8000, 65535});
    // Address 199 is the last one in a table of 200, which checks the upper edge of the mapping.
    peer->setInputRegister(199, 4321);
    EXPECT_EQ(client->read_holdingregisters(10, 4), (std::vector<int>{1, 0x7FFF, 0x8000, 65535}));
    EXPECT_EQ(client->read_inputregisters(199, 1), std::vector<int>{4321});
}

// A TCP reply takes 9 bytes of header, function code and byte count plus 2 per register: 123
// registers give 255 bytes, which fits the 256-byte limit, while 124 would give 257.
TEST_F(TcpPeerTest, ReadsTheLargestRegisterBlockThatFitsOneFrame) {
    // Each register gets its own value, up to 122 * 500 = 61000, which still fits 16 bits. A block
    // that came back shifted or with swapped bytes would therefore show.
    std::vector<uint16_t> values(123);
    for (int i = 0; i < 123; ++i)
        values[i] = static_cast<uint16_t>(i * 500);
    peer->setHoldingRegisters(0, values);
    const auto got = client->read_holdingregisters(0, 123);
    ASSERT_EQ(got.size(), 123u);
    for (int i = 0; i < 123; ++i)
        EXPECT_EQ(got[i], values[i]) << i;
}

TEST_F(TcpPeerTest, ReplyTooLongForOneChunkFailsAndLeavesNoStaleBytes) {
    // 125 registers come back in 259 bytes; a response is taken in one piece of
    // at most 256, so the read fails, and the bytes left over must not be taken
    // for the answer to the next request.
    peer->setHoldingRegister(0, 4242);
    EXPECT_THROW(client->read_holdingregisters(0, 125), ModbusException);
    // Register 0 holds 4242 so that this answer can be told from the 3 bytes left of the 259-byte
    // reply, which would otherwise be read first.
    EXPECT_EQ(client->read_holdingregisters(0, 1), std::vector<int>{4242});
    // 124 registers make 257 bytes, one over the limit, so this is the smallest block that fails
    // and leaves a single stray byte.
    EXPECT_THROW(client->read_holdingregisters(0, 124), ModbusException);
    EXPECT_EQ(client->read_holdingregisters(0, 2), (std::vector<int>{4242, 0}));
}

TEST_F(TcpPeerTest, ReadsCoilsAndDiscreteInputs) {
    peer->setCoil(3, true);
    peer->setCoil(12, true);
    peer->setDiscreteInput(0, true);
    peer->setDiscreteInput(9, true);
    // Thirteen coils are packed into two bytes, lowest bit first: coil 3 is bit 3 of the first
    // byte and coil 12 is bit 4 of the second. The size check proves that the three padding bits
    // are not returned.
    const auto coils = client->read_coils(0, 13);
    ASSERT_EQ(coils.size(), 13u);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(coils[i], i == 3 || i == 12) << i;
    EXPECT_EQ(client->read_discreteinputs(0, 10),
              (std::vector<bool>{true, false, false, false, false, false, false, false, false, true}));
}

TEST_F(TcpPeerTest, WritesLandInThePeer) {
    EXPECT_TRUE(client->write_single_register(5, 1234));
    EXPECT_TRUE(client->write_single_register(6, -1));  // low 16 bits on the wire
    EXPECT_TRUE(client->write_multiple_registers(20, {7, 8, 9}));
    EXPECT_TRUE(client->write_single_coil(1, true));
    // Ten coils need a second data byte on the wire, so the last two values check that packing
    // carries on past the eighth coil.
    EXPECT_TRUE(client->write_multiple_coils(10, {true, false, true, true, false, false, false, false, true, true}));
    EXPECT_EQ(peer->holdingRegister(5), 1234);
    EXPECT_EQ(peer->holdingRegister(6), 65535);
    // Register 21 is the middle of the block 20 to 22, so it is right only if the values were laid
    // out in order from the start address.
    EXPECT_EQ(peer->holdingRegister(21), 8);
    EXPECT_TRUE(peer->coil(1));
    const std::vector<bool> expected{true, false, true, true, false, false, false, false, true, true};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(peer->coil(10 + i), expected[i]) << i;
    EXPECT_EQ(client->read_holdingregisters(20, 3), (std::vector<int>{7, 8, 9}));
}

TEST_F(TcpPeerTest, AddressOutsideTheMappingIsAnExceptionReply) {
    // The start address 199 is valid, but two registers reach address 200, one past the end, so
    // the peer must refuse the whole read.
    EXPECT_THROW(client->read_holdingregisters(199, 2), StartingAddressInvalidException);
    // A try block instead of EXPECT_THROW, because the message is checked too; FAIL() covers the
    // case where the write returns normally.
    try {
        client->write_single_register(500, 1);
        FAIL() << "no exception";
    } catch (const StartingAddressInvalidException& e) {
        EXPECT_EQ(e.message, "Register address invalid");
    }
    // the connection is still usable afterwards
    peer->setHoldingRegister(0, 77);
    EXPECT_EQ(client->read_holdingregisters(0, 1), std::vector<int>{77});
}

TEST_F(TcpPeerTest, InjectedExceptionAndRejectedWrites) {
    // The exception is tied to one address: a read of 48 to 52 touches register 50 and fails,
    // while 51 to 52 passes beside it and succeeds.
    peer->setRegisterException(50, 4);
    EXPECT_THROW(client->read_holdingregisters(48, 5), ModbusException);
    EXPECT_EQ(client->read_holdingregisters(51, 2).size(), 2u);
    // Exception code 3 on a write must surface as QuantityInvalidException with the text for a
    // register value, not as the general ModbusException expected for code 4 above.
    peer->setRejectWrites(3);
    try {
        client->write_single_register(1, 1);
        FAIL() << "no exception";
    } catch (const QuantityInvalidException& e) {
        EXPECT_EQ(e.message, "Invalid Register Value");
    }
    // A rejected write must leave the mapping alone, so the register keeps its initial 0.
    EXPECT_EQ(peer->holdingRegister(1), 0);
}

TEST_F(TcpPeerTest, PeerRecordsTheRequests) {
    client->unitidentifier(9);
    client->read_holdingregisters(7, 2);
    client->write_single_register(3, 42);
    // The peer lists requests in order of arrival: first the read (function 3) with its quantity,
    // then the single write (function 6) with the value that was sent.
    const auto reqs = peer->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].unit, 9);
    EXPECT_EQ(reqs[0].function, 3);
    EXPECT_EQ(reqs[0].address, 7);
    EXPECT_EQ(reqs[0].quantity, 2);
    EXPECT_EQ(reqs[1].function, 6);
    EXPECT_EQ(reqs[1].values, std::vector<int>{42});
}

TEST_F(TcpPeerTest, ServerClosingTheConnectionIsAnErrorNotATimeout) {
    peer->setCloseOnRequest(true);
    try {
        client->read_holdingregisters(0, 1);
        FAIL() << "no error";
    } catch (const TransportError&) {
        // the peer's close is reported as a transport failure, not as "Read Timeout"
    }
    // the client may connect again to the same server
    peer->setCloseOnRequest(false);
    // The old connection is gone, so the client needs an explicit connect() before its next
    // request; it does not reconnect by itself here.
    client->connect();
    EXPECT_EQ(client->read_holdingregisters(0, 1).size(), 1u);
    // One connection from SetUp and one from the reconnect above.
    EXPECT_EQ(peer->connectionsAccepted(), 2);
}

TEST_F(TcpPeerTest, DroppedConnectionFailsTheNextRequest) {
    // A successful exchange first shows that the connection was accepted and in use, so the
    // failure below can only come from the drop.
    ASSERT_EQ(client->read_holdingregisters(0, 1).size(), 1u);
    peer->dropClient();
    EXPECT_THROW(client->read_holdingregisters(0, 1), TransportError);
}

TEST(TcpPeer, UnitCheckingIgnoresOtherUnits) {
    ModbusTcpPeer peer(MappingSizes{}, 4, /*checkUnit=*/true);
    peer.setHoldingRegister(0, 11);
    ModbusClient client(peer.host(), peer.port());
    client.connect();
    client.unitidentifier(4);
    EXPECT_EQ(client.read_holdingregisters(0, 1), std::vector<int>{11});
    ASSERT_EQ(peer.requestCount(), 1u);
    EXPECT_TRUE(peer.requests()[0].answered);
    // A request for unit 5 is recorded but not answered; the client gives up
    // after its fixed 5 s response time-out with "Read Timeout".
    client.unitidentifier(5);
    // The ModbusException handler stands first so that an error of that family fails the test
    // instead of being examined as a plain runtime_error.
    try {
        client.read_holdingregisters(0, 1);
        FAIL() << "no error";
    } catch (const ModbusException&) {
        FAIL() << "wrong error family";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Read Timeout");
    }
    ASSERT_EQ(peer.requestCount(), 2u);
    EXPECT_FALSE(peer.requests()[1].answered);
}

TEST(TcpPeer, SeveralClientsOneAfterAnother) {
    ModbusTcpPeer peer;
    for (int i = 0; i < 3; ++i) {
        ModbusClient client(peer.host(), peer.port());
        client.connect();
        // Every client writes a different value to the same register, so the read that follows
        // cannot pass on what the previous client left there.
        EXPECT_TRUE(client.write_single_register(0, i));
        EXPECT_EQ(client.read_holdingregisters(0, 1), std::vector<int>{i});
        client.close();
    }
    EXPECT_EQ(peer.connectionsAccepted(), 3);
}

TEST(TcpPeer, StopAndStartKeepsThePort) {
    ModbusTcpPeer peer;
    const int port = peer.port();
    peer.stop();
    EXPECT_FALSE(peer.running());
    peer.start();
    EXPECT_EQ(peer.port(), port);
    ModbusClient client(peer.host(), peer.port());
    client.connect();
    EXPECT_EQ(client.read_holdingregisters(0, 1).size(), 1u);
}

TEST(TcpClient, RefusedConnectionThrowsAndStaysDisconnected) {
    ModbusClient client("127.0.0.1", freePort());
    EXPECT_THROW(client.connect(), TransportError);
    EXPECT_FALSE(client.is_connected());
    // A read without a connection must also throw TransportError, so a caller that ignores the
    // failed connect still gets an error and no readings.
    EXPECT_THROW(client.read_holdingregisters(0, 1), TransportError);
}

TEST(TcpClient, PortAndAddressSettersApplyAtTheNextConnect) {
    ModbusTcpPeer peer;
    // The client starts with a port nobody listens on, so connect() can succeed only if the setter
    // below replaced it.
    ModbusClient client("127.0.0.1", freePort());
    client.port(peer.port());
    client.ipaddress("127.0.0.1");
    client.connect();
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.read_holdingregisters(0, 1).size(), 1u);
}

// ---------------------------------------------------------------- RTU

// Every case runs on socat's pair of pseudo-terminals and on one pseudo-terminal
// whose other end the peer serves directly (what the serial cycle benchmark uses).
enum class LinhaRtu { Socat, Direta };

// Each TEST_P below runs twice, once per kind of line. Only SetUp knows the difference: it picks
// the peer's end and the client's port name, and the test bodies rely on nothing but peer and
// client.
class RtuPeerTest : public ::testing::TestWithParam<LinhaRtu> {
protected:
    void SetUp() override {
        std::string porta;
        if (GetParam() == LinhaRtu::Socat) {
            pair = std::make_unique<SocatPair>();
            TQ_REQUIRE_SOCAT(*pair);
            peer = std::make_unique<ModbusRtuPeer>(pair->pathB(), 7, MappingSizes{100, 100, 200, 200});
            porta = pair->pathA();
        } else {
            ASSERT_TRUE(pty.available()) << pty.error();
            // Here the peer is given an already open descriptor instead of a path, and the client
            // opens the other end by name.
            peer = std::make_unique<ModbusRtuPeer>(ModbusRtuPeer::LineEnd{pty.peerFd()}, 7,
                                                   MappingSizes{100, 100, 200, 200});
            porta = pty.path();
        }
        ASSERT_TRUE(peer->ok()) << peer->error();
        client = std::make_unique<ModbusClient>(porta);
        client->baudrate(57600);
        client->parity(none);
        // The serial settings are made before connect(), because a changed time-out takes effect
        // only when the port is opened.
        client->timeout(1.0);
        client->unitidentifier(7);
        client->connect();
    }
    // The lines are declared before the peer and the client, so they are destroyed last and
    // neither user outlives the line it works on. With LinhaRtu::Direta, pair stays null.
    PtyLine pty;
    std::unique_ptr<SocatPair> pair;
    std::unique_ptr<ModbusRtuPeer> peer;
    std::unique_ptr<ModbusClient> client;
};

INSTANTIATE_TEST_SUITE_P(Linhas, RtuPeerTest, ::testing::Values(LinhaRtu::Socat, LinhaRtu::Direta),
                         [](const ::testing::TestParamInfo<LinhaRtu>& i) {
                             // The returned text becomes the suffix of the test name, so it must
                             // be unique per value and hold only letters, digits or underscores.
                             return i.param == LinhaRtu::Socat ? "socat" : "direct";
                         });

// SetUp has already opened the port, yet the flag is false: is_connected() says nothing about a
// serial link, and callers must not use it to decide whether the port is open.
TEST_P(RtuPeerTest, ConnectedFlagStaysFalseInSerialMode) { EXPECT_FALSE(client->is_connected()); }

TEST_P(RtuPeerTest, ReadsAndWrites) {
    peer->setHoldingRegisters(0, {100, 200, 65535});
    peer->setInputRegister(5, 55);
    peer->setCoil(2, true);
    peer->setDiscreteInput(8, true);
    EXPECT_EQ(client->read_holdingregisters(0, 3), (std::vector<int>{100, 200, 65535}));
    EXPECT_EQ(client->read_inputregisters(5, 1), std::vector<int>{55});
    EXPECT_EQ(client->read_coils(0, 3), (std::vector<bool>{false, false, true}));
    const auto inputs = client->read_discreteinputs(0, 9);
    ASSERT_EQ(inputs.size(), 9u);
    EXPECT_TRUE(inputs[8]);
    EXPECT_TRUE(client->write_single_register(10, 999));
    EXPECT_TRUE(client->write_multiple_registers(11, {1, 2}));
    EXPECT_TRUE(client->write_single_coil(50, true));
    EXPECT_TRUE(client->write_multiple_coils(60, {false, true}));
    EXPECT_EQ(peer->holdingRegister(10), 999);
    EXPECT_EQ(peer->holdingRegister(12), 2);
    EXPECT_TRUE(peer->coil(50));
    EXPECT_TRUE(peer->coil(61));
    EXPECT_FALSE(peer->coil(60));
}

TEST_P(RtuPeerTest, RealExceptionReply) {
    try {
        // The start address 150 is inside the table, but 150 + 100 = 250 goes beyond its 200
        // registers.
        client->read_holdingregisters(150, 100);
        FAIL() << "no exception";
    } catch (const StartingAddressInvalidException& e) {
        EXPECT_EQ(e.message, "Starting address invalid or starting address + quantity invalid");
    }
    try {
        client->write_single_coil(1000, true);
        FAIL() << "no exception";
    } catch (const StartingAddressInvalidException& e) {
        EXPECT_EQ(e.message, "Address invalid");
    }
    // An exception reply is a complete frame, so the next exchange must work without reopening the
    // port.
    EXPECT_EQ(client->read_holdingregisters(0, 1).size(), 1u);
}

TEST_P(RtuPeerTest, SilentUnitTimesOutAndTheLineRecovers) {
    client->timeout(0.3);
    client->connect();  // the time-out applies from the next connect
    client->unitidentifier(47);
    EXPECT_THROW(client->read_holdingregisters(255, 1), TimeoutError);
    client->unitidentifier(7);
    peer->setHoldingRegister(1, 31);
    EXPECT_EQ(client->read_holdingregisters(1, 1), std::vector<int>{31});
    // The peer records what it hears for other units too, which proves that the request for unit
    // 47 did reach the line and was left unanswered.
    const auto reqs = peer->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].unit, 47);
    EXPECT_EQ(reqs[0].address, 255);
    EXPECT_FALSE(reqs[0].answered);
    EXPECT_TRUE(reqs[1].answered);
}

TEST_P(RtuPeerTest, StoppedPeerTimesOutThenAnswersAgain) {
    client->timeout(0.3);
    client->connect();
    // First the peer listens but keeps silent, then it is stopped altogether. Both must look the
    // same to the client, a time-out on a port that stays open, so it needs no new connect() when
    // answers resume.
    peer->setAnswering(false);
    EXPECT_THROW(client->read_holdingregisters(0, 1), TimeoutError);
    peer->setAnswering(true);
    EXPECT_EQ(client->read_holdingregisters(0, 1).size(), 1u);
    peer->stop();
    EXPECT_THROW(client->read_holdingregisters(0, 1), TimeoutError);
    peer->start();
    ASSERT_TRUE(peer->ok()) << peer->error();
    EXPECT_EQ(client->read_holdingregisters(0, 1).size(), 1u);
}

TEST_P(RtuPeerTest, SeveralUnitsOnOneLine) {
    peer->addUnit(3);
    // Both units hold a value at address 0, so an exchange served by the wrong unit would show.
    // The last argument selects the unit; without it the value goes to unit 7, the one the peer
    // was built with.
    peer->setHoldingRegister(0, 300, 3);
    peer->setHoldingRegister(0, 700);
    client->unitidentifier(3);
    EXPECT_EQ(client->read_holdingregisters(0, 1), std::vector<int>{300});
    client->unitidentifier(7);
    EXPECT_EQ(client->read_holdingregisters(0, 1), std::vector<int>{700});
}

TEST_P(RtuPeerTest, RejectedWrite) {
    peer->setRejectWrites(4);
    try {
        client->write_single_register(0, 1);
        FAIL() << "no exception";
    } catch (const ModbusException& e) {
        // Code 4 gives the general exception, and its text says "reading" even though the request
        // was a write.
        EXPECT_EQ(e.message, "error reading");
    }
    EXPECT_EQ(peer->holdingRegister(0), 0);
}

TEST_P(RtuPeerTest, CloseAndReopenThePort) {
    client->close();
    // A closed port is not reopened by a request: the read fails with its own exception type until
    // connect() is called.
    EXPECT_THROW(client->read_holdingregisters(0, 1), SerialPortNotOpenedException);
    client->connect();
    EXPECT_EQ(client->read_holdingregisters(0, 1).size(), 1u);
}

TEST(RtuClient, VanishedLineClosesThePort) {
    auto pair = std::make_unique<SocatPair>();
    TQ_REQUIRE_SOCAT(*pair);
    auto peer = std::make_unique<ModbusRtuPeer>(pair->pathB(), 1);
    ASSERT_TRUE(peer->ok()) << peer->error();
    ModbusClient client(pair->pathA());
    client.timeout(0.5);
    client.connect();
    ASSERT_EQ(client.read_holdingregisters(0, 1).size(), 1u);
    peer.reset();
    pair.reset();  // socat ends: the pseudo-terminal hangs up
    // The failing port is closed instead of erroring again and again; after at
    // most a couple of failed requests it reports itself not open.
    bool closed = false;
    // Errors of other types are tolerated on the way, but one of three requests must report the
    // port as not open. The specific handler has to come before the one for std::exception, which
    // would otherwise take every failure.
    for (int i = 0; i < 3 && !closed; ++i) {
        try {
            client.read_holdingregisters(0, 1);
            ADD_FAILURE() << "a read succeeded on a vanished line";
        } catch (const SerialPortNotOpenedException&) {
            closed = true;
        } catch (const std::exception&) {
        }
    }
    EXPECT_TRUE(closed);
}

// Parity and stop-bits codes as the settings store them, and the line they give.
struct LineCase {
    int parity;
    int stopbits;
    bool oddParity;    // PARODD expected
    bool twoStopBits;  // CSTOPB expected
};

// The fixture holds no state; it only carries the LineCase parameter, and the test builds its own
// line, peer and client.
class RtuLineCodes : public ::testing::TestWithParam<LineCase> {};

// The settings are read back from the pseudo-terminal itself: a second descriptor,
// opened before the client's (which then takes the line for itself), sees the
// termios that the client applied. A pseudo-terminal always clears PARENB and
// forces CS8, so of the parity only odd against even-or-none can be seen here.
TEST_P(RtuLineCodes, PortOpensWithEveryParityAndStopBitsCode) {
    const LineCase c = GetParam();
    SocatPair pair;
    TQ_REQUIRE_SOCAT(pair);
    ModbusRtuPeer peer(pair.pathB(), 1);
    ASSERT_TRUE(peer.ok()) << peer.error();
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process, and O_NONBLOCK keeps the open from waiting for a carrier.
    const int fd = ::open(pair.pathA().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << pair.pathA();
    ModbusClient client(pair.pathA());
    client.parity(c.parity);
    client.stopbits(c.stopbits);
    client.timeout(1.0);
    ASSERT_NO_THROW(client.connect());
    termios t{};
    // Read after connect(), when the client's settings are in force. The result is kept and
    // checked only after the close, so a failed assertion does not leak the descriptor.
    const int got = ::tcgetattr(fd, &t);
    ::close(fd);
    ASSERT_EQ(got, 0);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.oddParity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << "no software flow control";
    // The test sets no baud rate, so this pins the client's default of 9600.
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(client.read_holdingregisters(0, 1).size(), 1u);
}

// 0 even, 1 odd, 2 none; 0 one stop bit, 1 two, 2 one and a half (two on a
// termios line); codes outside 0 to 2 leave no parity and one stop bit.
INSTANTIATE_TEST_SUITE_P(Codes, RtuLineCodes,
                         ::testing::Values(LineCase{0, 0, false, false}, LineCase{1, 1, true, true},
                                           LineCase{2, 2, false, true}, LineCase{2, 1, false, true},
                                           LineCase{1, 0, true, false}, LineCase{7, 9, false, false},
                                           LineCase{-1, -1, false, false}));

TEST(RtuClient, MissingPortFailsConnect) {
    ModbusClient client("/nonexistent/tq-no-such-port");
    EXPECT_THROW(client.connect(), TransportError);
    EXPECT_FALSE(client.is_connected());
    // After a failed open the read reports a port that is not open, whereas an unconnected TCP
    // client throws TransportError.
    EXPECT_THROW(client.read_holdingregisters(0, 1), SerialPortNotOpenedException);
}

}  // namespace
