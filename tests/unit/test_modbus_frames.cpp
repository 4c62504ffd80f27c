// Bytes on the wire and reply checking of the Modbus master, with a scripted
// transport in place of the serial port or socket.

#include "modbus/ModbusClient.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace {

using Bytes = std::vector<uint8_t>;

// What the test and the client's transport both see of the wire: requests recorded in `sent`,
// scripted answers waiting in `replies`, and in `pending` the bytes of the current answer not yet
// received.
struct FakeLine {
    std::vector<Bytes> sent;
    std::deque<Bytes> replies;  // one per request, taken when the request is sent
    std::deque<uint8_t> pending;
    bool open = true;
    // Set by Harness from the client's mode and read back through tcp() to choose how reply()
    // frames a PDU.
    bool tcpFraming = false;  // TCP: one receive() hands over the whole reply (capped)
    int discards = 0;
};

// Stands in for the serial port or socket without any waiting. The client owns the transport,
// while the line is shared, so a test can still look at the traffic and queue answers after
// handing the transport over.
class FakeTransport : public ModbusTransport {
public:
    explicit FakeTransport(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
    void open() override { line_->open = true; }
    void close() override { line_->open = false; }
    bool isOpen() const override { return line_->open; }
    // Sending is what makes an answer arrive: the next scripted reply replaces whatever is
    // pending. With no reply queued nothing arrives, which is how the tests play a silent device.
    void send(const Bytes& frame) override {
        line_->sent.push_back(frame);
        if (!line_->replies.empty()) {
            line_->pending.assign(line_->replies.front().begin(), line_->replies.front().end());
            line_->replies.pop_front();
        }
    }
    // Hands over at most `count` bytes and returns at once with fewer, or none, when the answer
    // runs dry. The timeout is ignored, so the timeout tests take no real time.
    Bytes receive(std::size_t count, double) override {
        Bytes out;
        while (out.size() < count && !line_->pending.empty()) {
            out.push_back(line_->pending.front());
            line_->pending.pop_front();
        }
        return out;
    }
    // Clears only bytes that already arrived. Scripted replies stay in their own queue, so queuing
    // one before the request survives the client's discard ahead of sending.
    void discardInput() override {
        ++line_->discards;
        line_->pending.clear();
    }

private:
    std::shared_ptr<FakeLine> line_;
};

// Modbus RTU sends the CRC low byte first, unlike the registers and addresses: a CRC of 0x0A84
// goes out as 84 0A.
Bytes withCrc(Bytes frame) {
    const uint16_t crc = modbus_crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// A reply frame around `pdu` for the given framing.
Bytes rtuReply(uint8_t unit, const Bytes& pdu) {
    Bytes f{unit};
    f.insert(f.end(), pdu.begin(), pdu.end());
    return withCrc(f);
}

// Builds the Modbus TCP header: transaction identifier, protocol 0, length, unit. The length
// counts the unit and the PDU but not the six bytes before the unit, so a 5-byte PDU gives 6.
// There is no CRC.
Bytes tcpReply(uint16_t tid, uint8_t unit, const Bytes& pdu) {
    const std::size_t len = pdu.size() + 1;
    Bytes f{static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid), 0,   0,
            static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), unit};
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}

// One client over one scripted line. Queue an answer with reply() or raw(), make the request, then
// look at line->sent.
struct Harness {
    explicit Harness(ModbusClient::Mode mode) : line(std::make_shared<FakeLine>()) {
        line->tcpFraming = mode == ModbusClient::Mode::TCP;
        client = std::make_unique<ModbusClient>(std::make_unique<FakeTransport>(line), mode);
    }
    bool tcp() const { return line->tcpFraming; }
    // Queues a normal reply carrying `pdu` for the next request.
    void reply(const Bytes& pdu, uint8_t unit = 1) {
        // The client raises its counter before it sends, so the next request carries the counter
        // plus one. Queue each reply just before its own request: two replies queued together
        // would get the same identifier, and over TCP the second would not match.
        const uint16_t tid = static_cast<uint16_t>(client->transactionCounter() + 1);
        line->replies.push_back(tcp() ? tcpReply(tid, unit, pdu) : rtuReply(unit, pdu));
    }
    // Queues bytes exactly as given, for frames that are cut short, damaged, or carry an
    // identifier of the test's choosing.
    void raw(const Bytes& bytes) { line->replies.push_back(bytes); }
    std::shared_ptr<FakeLine> line;
    std::unique_ptr<ModbusClient> client;
};

const ModbusClient::Mode kModes[] = {ModbusClient::Mode::RTU, ModbusClient::Mode::TCP};

std::string modeName(ModbusClient::Mode m) { return m == ModbusClient::Mode::RTU ? "RTU" : "TCP"; }

// ---------------------------------------------------------------- CRC

TEST(ModbusCrc, KnownValues) {
    const Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    // Besides a real request, the usual "123456789" check string pins the CRC variant, and empty
    // input must leave the starting value 0xFFFF unchanged.
    EXPECT_EQ(modbus_crc16(request.data(), request.size()), 0x0A84);
    const std::string check = "123456789";
    EXPECT_EQ(modbus_crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x4B37);
    EXPECT_EQ(modbus_crc16(nullptr, 0), 0xFFFF);
}

TEST(ModbusFrames, ReadOneRegisterOfUnitOneIsTheTextbookFrame) {
    Harness h(ModbusClient::Mode::RTU);
    h.reply({0x03, 0x02, 0x12, 0x34});
    // Registers travel high byte first, so the data bytes 12 34 are the value 0x1234.
    EXPECT_EQ(h.client->read_holdingregisters(0, 1), std::vector<int>{0x1234});
    ASSERT_EQ(h.line->sent.size(), 1u);
    // Spelled out as literal bytes rather than built with withCrc(), so a mistake shared by the
    // helper and the client would still show.
    EXPECT_EQ(h.line->sent[0], (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

TEST(ModbusFrames, TcpFrameLiteral) {
    Harness h(ModbusClient::Mode::TCP);
    h.client->unitidentifier(0x11);
    h.reply({0x06, 0x00, 0x01, 0x00, 0x03}, 0x11);
    EXPECT_TRUE(h.client->write_single_register(1, 3));
    // Identifier 1 because this is the client's first request; length 6 is the unit 0x11 plus the
    // five PDU bytes.
    EXPECT_EQ(h.line->sent[0], (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x11, 0x06, 0x00, 0x01, 0x00, 0x03}));
}

// ---------------------------------------------------------------- all eight functions

struct FrameCase {
    const char* name;
    std::function<void(ModbusClient&)> call;  // performs the request and checks its result
    Bytes requestPdu;
    Bytes replyPdu;
};

// Rows hold bare PDUs, so one table serves both framings. Addresses and values keep their low 16
// bits: -2 becomes FF FE, 70000 becomes 11 70 and 0x12345 becomes 23 45. Writing no coils still
// sends one data byte, 00, and exactly eight coils take one byte, not two.
std::vector<FrameCase> frameCases() {
    return {
        {"read_coils",
         [](ModbusClient& c) {
             // Coils are packed lowest bit first. 0xCD is 1100 1101, which read from the low end
             // gives the first eight values; the low two bits of 0x01 give the ninth and tenth,
             // and the padding bits are dropped.
             EXPECT_EQ(c.read_coils(0x0013, 10),
                       (std::vector<bool>{true, false, true, true, false, false, true, true, true, false}));
         },
         {0x01, 0x00, 0x13, 0x00, 0x0A},
         {0x01, 0x02, 0xCD, 0x01}},
        {"read_discreteinputs",
         [](ModbusClient& c) {
             // 0x06 is 110 in binary, so from the low bit up the three inputs are off, on, on.
             EXPECT_EQ(c.read_discreteinputs(0x00C4, 3), (std::vector<bool>{false, true, true}));
         },
         {0x02, 0x00, 0xC4, 0x00, 0x03},
         {0x02, 0x01, 0x06}},
        {"read_holdingregisters",
         [](ModbusClient& c) {
             // Registers come back unsigned: FF FF is 65535, not -1.
             EXPECT_EQ(c.read_holdingregisters(0x006B, 3), (std::vector<int>{0x022B, 0x0000, 0xFFFF}));
         },
         {0x03, 0x00, 0x6B, 0x00, 0x03},
         {0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0xFF, 0xFF}},
        {"read_inputregisters",
         [](ModbusClient& c) { EXPECT_EQ(c.read_inputregisters(0xFFFF, 1), std::vector<int>{0x8001}); },
         {0x04, 0xFF, 0xFF, 0x00, 0x01},
         {0x04, 0x02, 0x80, 0x01}},
        {"read_holdingregisters negative address",
         [](ModbusClient& c) { EXPECT_EQ(c.read_holdingregisters(-2, 1), std::vector<int>{7}); },
         {0x03, 0xFF, 0xFE, 0x00, 0x01},
         {0x03, 0x02, 0x00, 0x07}},
        {"write_single_coil on",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_single_coil(0x00AC, true)); },
         {0x05, 0x00, 0xAC, 0xFF, 0x00},
         {0x05, 0x00, 0xAC, 0xFF, 0x00}},
        {"write_single_coil off",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_single_coil(1, false)); },
         {0x05, 0x00, 0x01, 0x00, 0x00},
         {0x05, 0x00, 0x01, 0x00, 0x00}},
        {"write_single_register",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_single_register(0x0001, 0x0003)); },
         {0x06, 0x00, 0x01, 0x00, 0x03},
         {0x06, 0x00, 0x01, 0x00, 0x03}},
        {"write_single_register negative value",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_single_register(2, -2)); },
         {0x06, 0x00, 0x02, 0xFF, 0xFE},
         {0x06, 0x00, 0x02, 0xFF, 0xFE}},
        {"write_single_register value above 16 bits",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_single_register(70000, 0x12345)); },
         {0x06, 0x11, 0x70, 0x23, 0x45},
         {0x06, 0x11, 0x70, 0x23, 0x45}},
        {"write_multiple_coils ten",
         [](ModbusClient& c) {
             // The same ten values as in the read_coils row must pack to the same CD 01, with a
             // byte count of 2.
             EXPECT_TRUE(
                 c.write_multiple_coils(0x0013, {true, false, true, true, false, false, true, true, true, false}));
         },
         {0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01},
         {0x0F, 0x00, 0x13, 0x00, 0x0A}},
        {"write_multiple_coils empty",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_multiple_coils(5, {})); },
         {0x0F, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00},
         {0x0F, 0x00, 0x05, 0x00, 0x00}},
        {"write_multiple_coils eight",
         [](ModbusClient& c) { EXPECT_TRUE(c.write_multiple_coils(0, std::vector<bool>(8, true))); },
         {0x0F, 0x00, 0x00, 0x00, 0x08, 0x01, 0xFF},
         {0x0F, 0x00, 0x00, 0x00, 0x08}},
        {"write_multiple_registers",
         [](ModbusClient& c) {
             // The byte count is twice the register count, 6 for three, and -1 goes out as FF FF.
             EXPECT_TRUE(c.write_multiple_registers(0x0001, {0x000A, 0x0102, -1}));
         },
         {0x10, 0x00, 0x01, 0x00, 0x03, 0x06, 0x00, 0x0A, 0x01, 0x02, 0xFF, 0xFF},
         {0x10, 0x00, 0x01, 0x00, 0x03}},
    };
}

// Runs each table row twice on one client, in RTU and in TCP, and compares whole frames. The
// second round must differ from the first only in the TCP transaction identifier.
TEST(ModbusFrames, EveryFunctionInBothFramings) {
    for (const auto mode : kModes) {
        for (const auto& fc : frameCases()) {
            SCOPED_TRACE(modeName(mode) + " " + fc.name);
            Harness h(mode);
            // A unit other than the replies' usual 1 shows that the number set here really reaches
            // the frame.
            h.client->unitidentifier(0x21);
            // a later request, to see the transaction identifier move
            h.reply(fc.replyPdu, 0x21);
            fc.call(*h.client);
            // Queued only after the first call, because reply() works out the TCP identifier from
            // the counter as it stands now.
            h.reply(fc.replyPdu, 0x21);
            fc.call(*h.client);
            ASSERT_EQ(h.line->sent.size(), 2u);
            for (int n = 0; n < 2; ++n) {
                Bytes expected;
                if (mode == ModbusClient::Mode::TCP) {
                    const std::size_t len = fc.requestPdu.size() + 1;
                    expected = {0x00, static_cast<uint8_t>(n + 1),    0x00,
                                0x00, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len),
                                0x21};
                    expected.insert(expected.end(), fc.requestPdu.begin(), fc.requestPdu.end());
                } else {
                    // An RTU request has the same layout as a reply, unit then PDU then CRC, so
                    // the reply builder serves for the expected request too.
                    expected = rtuReply(0x21, fc.requestPdu);
                }
                EXPECT_EQ(h.line->sent[n], expected) << "request " << n + 1;
            }
            EXPECT_EQ(h.line->discards, 2) << "stale input is dropped before each request";
        }
    }
}

TEST(ModbusFrames, TcpLengthFieldOfTheWrites) {
    Harness h(ModbusClient::Mode::TCP);
    h.reply({0x10, 0x00, 0x00, 0x00, 0x02});
    h.client->write_multiple_registers(0, {1, 2});
    // Index 5 is the low byte of the TCP length field. The fixed 7 bytes are unit, function, two
    // of address, two of quantity and the byte count; two registers add 4, giving 11.
    EXPECT_EQ(h.line->sent[0][5], 7 + 4);  // unit, function, address, quantity, byte count, 4 bytes
    h.reply({0x0F, 0x00, 0x00, 0x00, 0x0A});
    h.client->write_multiple_coils(0, std::vector<bool>(10));
    // Ten coils need two data bytes, so the length is 9.
    EXPECT_EQ(h.line->sent[1][5], 7 + 2);
}

// ---------------------------------------------------------------- argument checks

struct ArgCase {
    const char* name;
    std::function<void(ModbusClient&)> call;
    const char* error;  // nullptr: the request is sent
};

// Only the upper limits of reads are enforced. An address or a quantity of -1 still goes out, and
// so does a write to address 100000. Each limit is tried on both sides, such as 125 and 126
// registers.
TEST(ModbusArguments, ReadLimitsAreCheckedBeforeSending) {
    const char* regs = "Starting address must be 0 - 65535; quantity must be 0 - 125";
    const char* bits = "Starting address must be 0 - 65535; quantity must be 0 - 2000";
    const std::vector<ArgCase> cases = {
        {"126 registers", [](ModbusClient& c) { c.read_holdingregisters(0, 126); }, regs},
        {"125 registers", [](ModbusClient& c) { c.read_holdingregisters(0, 125); }, nullptr},
        {"126 input registers", [](ModbusClient& c) { c.read_inputregisters(0, 126); }, regs},
        {"register address 65536", [](ModbusClient& c) { c.read_holdingregisters(65536, 1); }, regs},
        {"register address 65535", [](ModbusClient& c) { c.read_inputregisters(65535, 1); }, nullptr},
        {"2001 coils", [](ModbusClient& c) { c.read_coils(0, 2001); }, bits},
        {"2000 coils", [](ModbusClient& c) { c.read_coils(0, 2000); }, nullptr},
        {"2001 inputs", [](ModbusClient& c) { c.read_discreteinputs(0, 2001); }, bits},
        {"coil address 65536", [](ModbusClient& c) { c.read_coils(65536, 1); }, bits},
        {"negative address", [](ModbusClient& c) { c.read_holdingregisters(-1, 1); }, nullptr},
        {"negative quantity", [](ModbusClient& c) { c.read_holdingregisters(0, -1); }, nullptr},
        {"quantity 0", [](ModbusClient& c) { c.read_coils(0, 0); }, nullptr},
        {"writes are not checked", [](ModbusClient& c) { c.write_single_register(100000, 1); }, nullptr},
    };
    for (const auto mode : kModes) {
        for (const auto& ac : cases) {
            SCOPED_TRACE(modeName(mode) + " " + ac.name);
            Harness h(mode);
            if (ac.error) {
                try {
                    ac.call(*h.client);
                    ADD_FAILURE() << "no error";
                } catch (const std::invalid_argument& e) {
                    // The whole text is compared because register reads and bit reads differ only
                    // in the limit it names, 125 or 2000.
                    EXPECT_STREQ(e.what(), ac.error);
                }
                EXPECT_TRUE(h.line->sent.empty());
            } else {
                // no reply queued: whatever error follows, the request went out
                EXPECT_ANY_THROW(ac.call(*h.client));
                EXPECT_EQ(h.line->sent.size(), 1u);
            }
            // The counter moves before the arguments are checked, so a refused request uses up a
            // transaction number as well.
            EXPECT_EQ(h.client->transactionCounter(), 1u) << "counted even when rejected";
        }
    }
}

// A reply with byte count 0 is a complete answer to such a request: the client returns an empty
// list in both framings, and raises no timeout or argument error.
TEST(ModbusArguments, NegativeOrZeroQuantityGivesAnEmptyList) {
    for (const auto mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        Harness h(mode);
        h.reply({0x03, 0x00});
        EXPECT_TRUE(h.client->read_holdingregisters(0, -5).empty());
        h.reply({0x01, 0x00});
        EXPECT_TRUE(h.client->read_coils(0, 0).empty());
    }
}

// ---------------------------------------------------------------- exception replies

enum class Op { Read, MultipleWrite, SingleCoil, SingleRegister };

// One request for each family of error texts. The read asks for two registers, which fixes the
// normal RTU reply at 9 bytes, a length the tests below rely on.
void perform(ModbusClient& c, Op op) {
    switch (op) {
    case Op::Read:
        c.read_holdingregisters(0, 2);
        break;
    case Op::MultipleWrite:
        c.write_multiple_registers(0, {1});
        break;
    case Op::SingleCoil:
        c.write_single_coil(0, true);
        break;
    case Op::SingleRegister:
        c.write_single_register(0, 1);
        break;
    }
}

// Must name the function that perform() really sends for the same Op, since the exception replies
// are built from it. The final return is reached only by a value outside the enum.
uint8_t functionOf(Op op) {
    switch (op) {
    case Op::Read:
        return 3;
    case Op::MultipleWrite:
        return 16;
    case Op::SingleCoil:
        return 5;
    case Op::SingleRegister:
        return 6;
    }
    return 0;
}

// std::type_index is used because std::type_info cannot be copied into a table, and it lets the
// test compare the exact class thrown.
struct ExceptionCase {
    uint8_t code;
    Op op;
    std::type_index type;
    const char* text;
};

// The same code gives different texts depending on the request. Code 2, for one, reads "Address
// invalid" for a single coil, "Register address invalid" for a single register, and a longer text
// for reads and multiple writes.
TEST(ModbusExceptions, TableForBothFramings) {
    const std::vector<ExceptionCase> cases = {
        {1, Op::Read, typeid(FunctionCodeNotSupportedException), "Function code not supported by master"},
        {1, Op::SingleCoil, typeid(FunctionCodeNotSupportedException), "Function code not supported by master"},
        {1, Op::SingleRegister, typeid(FunctionCodeNotSupportedException), "Function code not supported by master"},
        {2, Op::Read, typeid(StartingAddressInvalidException),
         "Starting address invalid or starting address + quantity invalid"},
        {2, Op::MultipleWrite, typeid(StartingAddressInvalidException),
         "Starting address invalid or starting address + quantity invalid"},
        {2, Op::SingleCoil, typeid(StartingAddressInvalidException), "Address invalid"},
        {2, Op::SingleRegister, typeid(StartingAddressInvalidException), "Register address invalid"},
        {3, Op::Read, typeid(QuantityInvalidException), "quantity invalid"},
        {3, Op::MultipleWrite, typeid(QuantityInvalidException), "quantity invalid"},
        {3, Op::SingleCoil, typeid(QuantityInvalidException), "Value invalid"},
        {3, Op::SingleRegister, typeid(QuantityInvalidException), "Invalid Register Value"},
        {4, Op::Read, typeid(ModbusException), "error reading"},
        {4, Op::SingleCoil, typeid(ModbusException), "error reading"},
        {4, Op::SingleRegister, typeid(ModbusException), "error reading"},
    };
    for (const auto mode : kModes) {
        for (const auto& ec : cases) {
            SCOPED_TRACE(modeName(mode) + " code " + std::to_string(ec.code) + " function " +
                         std::to_string(functionOf(ec.op)));
            Harness h(mode);
            // An exception reply repeats the function code with the top bit set, followed by the
            // code: 3 becomes 0x83 and 16 becomes 0x90.
            h.reply({static_cast<uint8_t>(functionOf(ec.op) | 0x80), ec.code});
            try {
                perform(*h.client, ec.op);
                ADD_FAILURE() << "no exception";
            } catch (const ModbusException& e) {
                // Catching by reference keeps the real class visible to typeid. An exact match
                // matters for code 4, where the base ModbusException itself is expected and a
                // derived class would be wrong.
                EXPECT_EQ(std::type_index(typeid(e)), ec.type);
                EXPECT_EQ(e.message, ec.text);
                EXPECT_STREQ(e.what(), ec.text);
            }
        }
    }
}

TEST(ModbusExceptions, CodeOutsideOneToFourIsNotAnExceptionReply) {
    // 0 and 5 lie just outside the range on either side; 11 and 255 are further away.
    for (const uint8_t code : {0, 5, 11, 255}) {
        SCOPED_TRACE(int(code));
        Harness rtu(ModbusClient::Mode::RTU);
        rtu.reply({0x83, code});  // 5 bytes where 9 are expected for two registers
        // Over RTU the reply merely counts as too short, so the result is a timeout, while the TCP
        // client below rejects the same PDU as invalid.
        EXPECT_THROW(perform(*rtu.client, Op::Read), TimeoutError);
        Harness tcp(ModbusClient::Mode::TCP);
        tcp.reply({0x83, code});
        try {
            perform(*tcp.client, Op::Read);
            ADD_FAILURE() << "no error";
        } catch (const ModbusException& e) {
            // 0x83 with a code outside 1..4 is no exception reply, and no reply
            // to function 3 either.
            EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(InvalidReplyException)));
            EXPECT_NE(e.message, "error reading");
        }
    }
}

TEST(ModbusExceptions, ExceptionForAnotherFunctionIsNotRecognised) {
    Harness h(ModbusClient::Mode::RTU);
    h.reply({0x86, 0x02});  // answer to a write while a read was sent
    // 0x86 belongs to function 6, but the read would be refused with 0x83. The five bytes are then
    // just an incomplete answer to the read.
    EXPECT_THROW(perform(*h.client, Op::Read), TimeoutError);
}

TEST(ModbusExceptions, ShortRtuExceptionReplyIsRecognisedEarly) {
    // three bytes are enough, even without the CRC
    Harness h(ModbusClient::Mode::RTU);
    // Sent through raw() so that no CRC is added: unit, function and code are all the client gets.
    h.raw({0x01, 0x83, 0x02});
    EXPECT_THROW(h.client->read_holdingregisters(0, 10), StartingAddressInvalidException);
    // two bytes are not
    h.raw({0x01, 0x83});
    // With the code itself missing there is nothing to recognise, so the client reports a timeout.
    EXPECT_THROW(h.client->read_holdingregisters(0, 10), TimeoutError);
}

// ---------------------------------------------------------------- RTU reply checks

TEST(ModbusRtuReplies, CrcWrongInEitherByteIsRejected) {
    // The good frame is 7 bytes: unit, function, byte count, two data bytes and two CRC bytes.
    const Bytes good = rtuReply(1, {0x03, 0x02, 0x00, 0x2A});
    // Starts after the unit and function bytes, so the byte count, the data and both CRC bytes are
    // damaged in turn.
    for (std::size_t at = 2; at < good.size(); ++at) {
        // Flips the lowest and then the highest bit, one at a time, so each damaged frame differs
        // from the good one in a single bit.
        for (const uint8_t flip : {0x01, 0x80}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " flip " + std::to_string(flip));
            Harness h(ModbusClient::Mode::RTU);
            Bytes bad = good;
            bad[at] ^= flip;
            h.raw(bad);
            try {
                h.client->read_holdingregisters(0, 1);
                ADD_FAILURE() << "accepted";
            } catch (const CRCCheckFailedException& e) {
                EXPECT_EQ(e.message, "CRC check failed");
            }
        }
    }
    // The undamaged frame must pass on a fresh client, otherwise the rejections above would prove
    // nothing. 0x2A is 42.
    Harness h(ModbusClient::Mode::RTU);
    h.raw(good);
    EXPECT_EQ(h.client->read_holdingregisters(0, 1), std::vector<int>{42});
}

TEST(ModbusRtuReplies, ShortReplyIsATimeout) {
    struct Case {
        const char* name;
        std::function<void(ModbusClient&)> call;
        Bytes reply;
    };
    const std::vector<Case> cases = {
        {"registers", [](ModbusClient& c) { c.read_holdingregisters(0, 3); },
         rtuReply(1, {0x03, 0x06, 1, 2, 3, 4, 5, 6})},
        {"coils", [](ModbusClient& c) { c.read_coils(0, 9); }, rtuReply(1, {0x01, 0x02, 0xFF, 0x01})},
        {"write", [](ModbusClient& c) { c.write_single_register(1, 1); }, rtuReply(1, {0x06, 0x00, 0x01, 0x00, 0x01})},
    };
    for (const auto& cs : cases) {
        // Tries every cut from an empty reply up to one byte short. The register reply, for
        // example, has 11 bytes, so 0 to 10 are kept.
        for (std::size_t keep = 0; keep < cs.reply.size(); ++keep) {
            SCOPED_TRACE(std::string(cs.name) + " keeps " + std::to_string(keep));
            Harness h(ModbusClient::Mode::RTU);
            h.raw(Bytes(cs.reply.begin(), cs.reply.begin() + static_cast<long>(keep)));
            try {
                cs.call(*h.client);
                ADD_FAILURE() << "accepted";
            } catch (const TimeoutError& e) {
                EXPECT_EQ(e.message, "Read timeout Exception");
            }
        }
    }
}

// For one register the client takes the 7 bytes it expects and no more. The stray byte stays
// pending and neither spoils the CRC nor alters the value.
TEST(ModbusRtuReplies, ExtraBytesAfterTheReplyAreNotRead) {
    Harness h(ModbusClient::Mode::RTU);
    Bytes reply = rtuReply(1, {0x03, 0x02, 0x00, 0x05});
    reply.push_back(0xEE);
    h.raw(reply);
    EXPECT_EQ(h.client->read_holdingregisters(0, 1), std::vector<int>{5});
}

// Over RTU a write confirmed by the wrong unit is reported through the return value, not an
// exception, so callers have to look at the result.
TEST(ModbusRtuReplies, WriteAnsweredByAnotherUnitReturnsFalse) {
    struct Case {
        const char* name;
        std::function<bool(ModbusClient&)> call;
        Bytes pdu;
    };
    const std::vector<Case> cases = {
        {"single register", [](ModbusClient& c) { return c.write_single_register(1, 1); }, {0x06, 0, 1, 0, 1}},
        {"single coil", [](ModbusClient& c) { return c.write_single_coil(1, true); }, {0x05, 0, 1, 0xFF, 0}},
        {"multiple registers", [](ModbusClient& c) { return c.write_multiple_registers(1, {1}); }, {0x10, 0, 1, 0, 1}},
        {"multiple coils", [](ModbusClient& c) { return c.write_multiple_coils(1, {true}); }, {0x0F, 0, 1, 0, 1}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Harness rtu(ModbusClient::Mode::RTU);
        rtu.client->unitidentifier(5);
        rtu.reply(cs.pdu, 6);
        EXPECT_FALSE(cs.call(*rtu.client));
        // The same client then gets the right unit, showing that the earlier mismatch left nothing
        // behind that affects the next request.
        rtu.reply(cs.pdu, 5);
        EXPECT_TRUE(cs.call(*rtu.client));
        Harness tcp(ModbusClient::Mode::TCP);
        tcp.client->unitidentifier(5);
        tcp.reply(cs.pdu, 6);
        EXPECT_TRUE(cs.call(*tcp.client)) << "TCP does not look at the unit";
    }
}

TEST(ModbusRtuReplies, PortNotOpen) {
    Harness h(ModbusClient::Mode::RTU);
    h.client->close();
    try {
        h.client->read_holdingregisters(0, 1);
        ADD_FAILURE() << "no error";
    } catch (const SerialPortNotOpenedException& e) {
        EXPECT_EQ(e.message, "serial port not opened");
    }
    // Writes meet the same check as reads. Both attempts are counted although nothing was sent,
    // hence the counter of 2 below.
    EXPECT_THROW(h.client->write_single_register(0, 1), SerialPortNotOpenedException);
    EXPECT_TRUE(h.line->sent.empty());
    EXPECT_EQ(h.client->transactionCounter(), 2u);
    h.client->connect();
    EXPECT_FALSE(h.client->is_connected()) << "the flag stays false in serial mode";
}

// ---------------------------------------------------------------- TCP reply checks

TEST(ModbusTcpReplies, NoReplyIsAPlainReadTimeout) {
    Harness h(ModbusClient::Mode::TCP);
    try {
        h.client->read_holdingregisters(0, 1);
        // This handler comes first so that a ModbusException is reported as a failure even if it
        // could also be caught as a runtime_error. Complete silence over TCP must raise the plain
        // error, with its own text.
        ADD_FAILURE() << "no error";
    } catch (const ModbusException&) {
        ADD_FAILURE() << "not a plain error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Read Timeout");
    }
}

TEST(ModbusTcpReplies, TruncatedReplyIsAnError) {
    struct Case {
        const char* name;
        std::function<void(ModbusClient&)> call;
        Bytes pdu;
    };
    const std::vector<Case> cases = {
        {"registers", [](ModbusClient& c) { c.read_holdingregisters(0, 3); }, {0x03, 0x06, 1, 2, 3, 4, 5, 6}},
        {"coils", [](ModbusClient& c) { c.read_coils(0, 17); }, {0x01, 0x03, 1, 2, 3}},
        {"write", [](ModbusClient& c) { c.write_single_coil(0, true); }, {0x05, 0, 0, 0xFF, 0}},
    };
    for (const auto& cs : cases) {
        const Bytes full = tcpReply(1, 1, cs.pdu);
        // Starts at 1 because no bytes at all is the separate case tested above, with a different
        // kind of error. Identifier 1 in the reply fits, as each cut uses a fresh client.
        for (std::size_t keep = 1; keep < full.size(); ++keep) {
            SCOPED_TRACE(std::string(cs.name) + " keeps " + std::to_string(keep));
            Harness h(ModbusClient::Mode::TCP);
            h.raw(Bytes(full.begin(), full.begin() + static_cast<long>(keep)));
            EXPECT_THROW(cs.call(*h.client), ModbusException);
        }
        Harness h(ModbusClient::Mode::TCP);
        // The uncut reply must be accepted, which shows that the cut alone caused the errors.
        h.raw(full);
        EXPECT_NO_THROW(cs.call(*h.client)) << cs.name;
    }
}

TEST(ModbusTcpReplies, ReplyLongerThanOneChunkCannotBeRead) {
    // 124 registers need 257 bytes; a response is taken in one piece of at most 256.
    Harness h(ModbusClient::Mode::TCP);
    // 248 is 124 registers of two bytes. With the 7-byte header, the function and the byte count,
    // that makes the 257 bytes.
    Bytes pdu{0x03, 248};
    pdu.resize(2 + 248, 0x11);
    h.reply(pdu);
    EXPECT_THROW(h.client->read_holdingregisters(0, 124), ModbusException);
    // One register fewer gives 7 + 2 + 246 = 255 bytes, within the limit. It is sent on the same
    // client, so the byte left over from the failed reply must not get in the way.
    Bytes fits{0x03, 246};
    fits.resize(2 + 246, 0x11);
    h.reply(fits);
    EXPECT_EQ(h.client->read_holdingregisters(0, 123).size(), 123u);
}

TEST(ModbusTcpReplies, ReplyForAnotherTransactionIsNoAnswer) {
    // 999 was never sent: the reply cannot be right and fails at once.
    Harness h(ModbusClient::Mode::TCP);
    // The first request carries identifier 1. The rest of the reply is a proper answer to the
    // read, so only the identifier can be the reason for refusing it.
    h.raw(tcpReply(999, 1, {0x03, 0x02, 0x00, 0x09}));
    EXPECT_THROW(h.client->read_holdingregisters(0, 1), InvalidReplyException);
}

TEST(ModbusTcpReplies, ReplyShorterThanItsFunctionNeedsIsRejectedWithoutReadingPastIt) {
    // A length field of 2 announces only the unit and the function code.
    for (const Bytes& pdu : {Bytes{0x01}, Bytes{0x03}, Bytes{0x03, 0x02}}) {
        Harness h(ModbusClient::Mode::TCP);
        h.reply(pdu);
        EXPECT_THROW(h.client->read_holdingregisters(0, 1), ModbusException);
    }
}

// The counter is wider than the 16-bit field on the wire. Request 65536 is sent with identifier 0
// and request 65537 with 1, while transactionCounter() goes on to 65537.
TEST(ModbusTcpReplies, TransactionIdentifierWrapsAfter65535) {
    Harness h(ModbusClient::Mode::TCP);
    std::vector<uint16_t> seen;
    for (int i = 1; i <= 65537; ++i) {
        // The reply's identifier is cut to 16 bits the same way, so it matches the request on both
        // sides of the wrap.
        h.raw(tcpReply(static_cast<uint16_t>(i), 1, {0x06, 0, 0, 0, 0}));
        h.client->write_single_register(0, 0);
        if (i == 1 || i == 65535 || i == 65536 || i == 65537)
            seen.push_back(static_cast<uint16_t>(h.line->sent.back()[0] << 8 | h.line->sent.back()[1]));
        // Drops the recorded frame, so 65537 rounds do not pile up in memory.
        h.line->sent.clear();
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 65535, 0, 1}));
    EXPECT_EQ(h.client->transactionCounter(), 65537u);
}

// Over TCP a closed line gives a TransportError, where RTU gives SerialPortNotOpenedException.
// Unlike in RTU mode, is_connected() follows connect() and close() here.
TEST(ModbusTcpReplies, NotConnectedFailsWithoutSending) {
    Harness h(ModbusClient::Mode::TCP);
    h.client->close();
    EXPECT_FALSE(h.client->is_connected());
    EXPECT_THROW(h.client->read_holdingregisters(0, 1), TransportError);
    EXPECT_TRUE(h.line->sent.empty());
    h.client->connect();
    EXPECT_TRUE(h.client->is_connected());
}

// ---------------------------------------------------------------- unbound client

TEST(ModbusUnbound, PortGivenAsTextConnectsNowhere) {
    // Passing the port as a std::string selects the constructor that leaves the client Unbound,
    // with no transport chosen.
    ModbusClient client("127.0.0.1", std::string("502"));
    EXPECT_EQ(client.mode(), ModbusClient::Mode::Unbound);
    EXPECT_NO_THROW(client.connect());
    EXPECT_FALSE(client.is_connected());
    // Covers all eight functions, since each must refuse with an error when there is nothing to
    // send on.
    const std::vector<std::function<void()>> requests = {
        [&] { client.read_coils(0, 1); },
        [&] { client.read_discreteinputs(0, 1); },
        [&] { client.read_holdingregisters(0, 1); },
        [&] { client.read_inputregisters(0, 1); },
        [&] { client.write_single_coil(0, true); },
        [&] { client.write_single_register(0, 1); },
        [&] { client.write_multiple_coils(0, {true}); },
        [&] { client.write_multiple_registers(0, {1}); },
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            requests[i]();
            ADD_FAILURE() << "no error";
        } catch (const ModbusException& e) {
            // Only the class and the presence of some text are required; the wording is left open.
            EXPECT_FALSE(e.message.empty());
        }
    }
    EXPECT_NO_THROW(client.close());
}

// ---------------------------------------------------------------- converters

TEST(ModbusConverters, IntegerPairs) {
    struct Case {
        int32_t value;
        std::array<int, 2> regs;
    };
    // The low word comes first: 0x12345678 becomes {0x5678, 0x1234}, and 65536 becomes {0, 1}. The
    // extremes and -1 check that the sign survives the split.
    const std::vector<Case> cases = {
        {0, {0, 0}},
        {1, {1, 0}},
        {0x12345678, {0x5678, 0x1234}},
        {-1, {0xFFFF, 0xFFFF}},
        {INT32_MIN, {0, 0x8000}},
        {INT32_MAX, {0xFFFF, 0x7FFF}},
        {65536, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(convert_double_to_two_registers(c.value), c.regs);
        // Each pair is also converted back, so the two functions must agree on the word order and
        // give the signed value again.
        EXPECT_EQ(convert_registers_to_double({c.regs[0], c.regs[1]}), c.value);
    }
    // only the low 16 bits of each register count
    EXPECT_EQ(convert_registers_to_double({0x15678, -0xEDCC}), 0x12345678);
}

TEST(ModbusConverters, FloatPairs) {
    struct Case {
        float value;
        std::array<int, 2> regs;
    };
    // The IEEE 754 bits are split low word first, as with integers. 1.0f is 0x3F800000, hence
    // {0x0000, 0x3F80}, and -2.5f is 0xC0200000.
    const std::vector<Case> cases = {
        {0.0f, {0, 0}},
        {1.0f, {0x0000, 0x3F80}},
        {-2.5f, {0x0000, 0xC020}},
        {3.14159274f, {0x0FDB, 0x4049}},
        {123.456f, {0xE979, 0x42F6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(convert_float_to_two_registers(c.value), c.regs);
        const auto back = convert_registers_to_float({c.regs[0], c.regs[1]});
        // The result is a list, so its size is asserted before the first element is read.
        ASSERT_EQ(back.size(), 1u);
        // Exact equality is right here: the bits are only split and joined again, with no
        // arithmetic that could round.
        EXPECT_EQ(back[0], c.value);
    }
}

// A pair is needed for one value. One register or none must be refused with an argument error
// rather than filled up with zeros.
TEST(ModbusConverters, FewerThanTwoRegistersIsAnArgumentError) {
    EXPECT_THROW(convert_registers_to_double({1}), std::invalid_argument);
    EXPECT_THROW(convert_registers_to_float({}), std::invalid_argument);
}

}  // namespace
