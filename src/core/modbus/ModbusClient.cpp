/*
 * Builds Modbus requests, exchanges them over a serial line (RTU) or a TCP connection and returns
 * the checked reply as bits, register values or a success flag. A request method runs
 * beginRequest, startFrame and put16 for its fields, then transact, which goes through troca
 * directly or with the monitor's recording around it. The frame, the reply and the data offset are
 * members that the next request overwrites, and no lock is taken here, so requests on one client
 * must not overlap. connect() must have opened the transport first; failed exchanges leave as
 * exceptions.
 */
#include "ModbusClient.h"

#include "Escuta_Modbus.h"
#include "Transportes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t kRtuHeader = 1;  // unit
constexpr std::size_t kTcpHeader = 7;  // MBAP: transaction, protocol, length, unit
constexpr std::size_t kTcpMaxResponse = 256;
constexpr double kTcpResponseTimeout = 5.0;

constexpr uint8_t kReadCoils = 1;
constexpr uint8_t kReadDiscreteInputs = 2;
constexpr uint8_t kReadHoldingRegisters = 3;
constexpr uint8_t kReadInputRegisters = 4;
constexpr uint8_t kWriteSingleCoil = 5;
constexpr uint8_t kWriteSingleRegister = 6;
constexpr uint8_t kWriteMultipleCoils = 15;
constexpr uint8_t kWriteMultipleRegisters = 16;

// Entry i is the CRC of the single byte i after eight shifts with the reflected polynomial 0xA001,
// so modbus_crc16 needs one lookup per byte. Entry 1, for instance, is 0xC0C1.
struct CrcTable {
    uint16_t v[256];
    constexpr CrcTable() : v() {
        for (int i = 0; i < 256; ++i) {
            uint16_t crc = static_cast<uint16_t>(i);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
            v[i] = crc;
        }
    }
};
// As a constexpr object the table is computed at compile time, so there is no start-up order to
// respect.
constexpr CrcTable kCrcTable;

// Only codes 1 to 4 make a reply an exception reply; with another code it meets the checks for a
// normal reply.
bool isExceptionCode(uint8_t code) { return code >= 1 && code <= 4; }

// Rounds up to whole bytes: 10 bits need 2. A zero or negative quantity gives 0, which also keeps
// a negative number from becoming a huge unsigned size.
std::size_t bitBytes(int quantity) { return quantity > 0 ? (static_cast<std::size_t>(quantity) + 7) / 8 : 0; }

}  // namespace

// Starts from 0xFFFF, which is also the result for no data. The callers put the low byte on the
// line first.
uint16_t modbus_crc16(const uint8_t* data, std::size_t len) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < len; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable.v[(crc ^ data[i]) & 0xFF]);
    return crc;
}

// ---------------------------------------------------------------- construction

ModbusClient::ModbusClient(const std::string& serialPort)
    : mode_(Mode::RTU), transport_(Cria_Transporte_Serial(serialPort)), serialPort_(serialPort) {}

ModbusClient::ModbusClient(const std::string& ipAddress, int port)
    : mode_(Mode::TCP),
      transport_(Cria_Transporte_Tcp(ipAddress, port)),
      ipAddress_(ipAddress),
      tcpPort_(port) {}

// The port text is ignored. A client built this way has no transport: connect() returns without
// doing anything and each request throws in beginRequest().
ModbusClient::ModbusClient(const std::string& ipAddress, const std::string& /*port*/)
    : mode_(Mode::Unbound), ipAddress_(ipAddress) {}

// Without a transport the client becomes Unbound, because the RTU and TCP paths use transport_
// without a null test. The test reads the parameter before the move empties it, which relies on
// mode_ being declared ahead of transport_.
ModbusClient::ModbusClient(std::unique_ptr<ModbusTransport> transport, Mode mode)
    : mode_(transport ? mode : Mode::Unbound), transport_(std::move(transport)) {}

ModbusClient::~ModbusClient() {
    // An exception leaving a destructor would end the program, so an error while closing is
    // dropped.
    try {
        close();
    } catch (...) {
    }
}

// The connection settings are only stored here; they reach the transport at the next connect().
void ModbusClient::port(int port) { tcpPort_ = port; }
void ModbusClient::ipaddress(const std::string& address) { ipAddress_ = address; }
// Read again for each frame, so a new unit applies from the next request without reconnecting.
// Only the low 8 bits are sent.
void ModbusClient::unitidentifier(int unit) { unitIdentifier_ = unit; }
void ModbusClient::baudrate(int baud) { baudrate_ = baud; }
void ModbusClient::parity(int parity) { parity_ = parity; }
void ModbusClient::stopbits(int stopbits) { stopbits_ = stopbits; }
// An RTU exchange waits for openTimeout_, which connect() copies from this value, so a change has
// no effect on a port already open. TCP replies use kTcpResponseTimeout instead.
void ModbusClient::timeout(double seconds) { timeout_ = seconds; }

// A TCP connection the server closed, or one dropped after a transport failure,
// no longer counts as connected: the next exchange may connect again.
bool ModbusClient::is_connected() const { return connected_ && transport_ && transport_->isOpen(); }

// Looks at the transport alone, so it also answers for RTU, where connect() does not set
// connected_.
bool ModbusClient::port_open() const { return transport_ && transport_->isOpen(); }

void ModbusClient::connect() {
    switch (mode_) {
    // There is no transport to touch in this mode, so it must return before the code below.
    case Mode::Unbound:
        return;
    case Mode::RTU: {
        SerialSettings s;
        s.portName = serialPort_;
        s.baudrate = baudrate_;
        s.parity = parity_;
        s.stopbits = stopbits_;
        s.timeout = timeout_;
        // Closed first so that the new settings go to a closed port; calling connect() again
        // therefore reopens it with the current values.
        transport_->close();
        transport_->configureSerial(s);
        transport_->open();
        // Stored after open() succeeded: the exchanges use the time-out the port was opened with.
        openTimeout_ = timeout_;
        return;  // the connected flag is a TCP notion
    }
    case Mode::TCP:
        // Cleared before the attempt, so an open() that throws leaves the client not connected.
        connected_ = false;
        transport_->close();
        transport_->configureTcp(ipAddress_, tcpPort_);
        transport_->open();
        connected_ = true;
        return;
    }
}

void ModbusClient::close() {
    if (transport_)
        transport_->close();
    connected_ = false;
}

// ---------------------------------------------------------------- framing

void ModbusClient::beginRequest() {
    // Advances for each request, even one refused just below, so a TCP reply to an earlier request
    // can be told from the current one. RTU frames do not carry it.
    ++transactionIdentifier_;
    if (mode_ == Mode::Unbound)
        throw ModbusException(
            "Modbus client is not bound to a serial port or a TCP server (invalid connection arguments)");
    // A closed serial port is refused here, before transact(), so the monitor does not record it.
    // A closed TCP connection is found in troca() and is recorded as a link failure.
    if (mode_ == Mode::RTU && !transport_->isOpen())
        throw SerialPortNotOpenedException("serial port not opened");
}

// Leaves the function code at index 1 for RTU and at index 7 for TCP, where troca() looks for it.
// Must come before any put16(), since it empties the frame.
void ModbusClient::startFrame(uint8_t function) {
    frame_.clear();
    if (mode_ == Mode::TCP) {
        frame_.push_back(static_cast<uint8_t>(transactionIdentifier_ >> 8));
        frame_.push_back(static_cast<uint8_t>(transactionIdentifier_));
        // The protocol identifier, zero for Modbus; troca() demands the same zero in the reply.
        frame_.push_back(0);
        frame_.push_back(0);
        frame_.push_back(0);  // length, filled in by transact()
        frame_.push_back(0);
    }
    frame_.push_back(static_cast<uint8_t>(unitIdentifier_));
    frame_.push_back(function);
}

// Appends the low 16 bits, high byte first: 300 becomes 01 2C and -1 becomes FF FF.
void ModbusClient::put16(int value) {
    frame_.push_back(static_cast<uint8_t>(static_cast<unsigned>(value) >> 8));
    frame_.push_back(static_cast<uint8_t>(value));
}

namespace {

[[noreturn]] void raiseExceptionReply(uint8_t code, int kind) {
    // kind: 0 reads and multiple writes, 1 write single coil, 2 write single register
    switch (code) {
    // The exception type follows from the code; kind only picks the wording and indexes the texts
    // unchecked, so Kind must keep the values 0 to 2 in the order given above.
    case 1:
        throw FunctionCodeNotSupportedException("Function code not supported by master");
    case 2: {
        static const char* const texts[] = {"Starting address invalid or starting address + quantity invalid",
                                            "Address invalid", "Register address invalid"};
        throw StartingAddressInvalidException(texts[kind]);
    }
    case 3: {
        static const char* const texts[] = {"quantity invalid", "Value invalid", "Invalid Register Value"};
        throw QuantityInvalidException(texts[kind]);
    }
    default:
        // Code 4 ends here, as the callers pass on only codes 1 to 4.
        throw ModbusException("error reading");
    }
}

}  // namespace

namespace {

// Shows the low 8 bits as two digits: 131 gives "0x83".
std::string hex2(unsigned v) {
    static const char* const digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(v >> 4) & 0xF] + digits[v & 0xF];
}

// Data byte count of a normal read reply, or -1 for functions without one.
int expectedByteCount(uint8_t function, std::size_t replyPduLength) {
    switch (function) {
    case kReadCoils:
    case kReadDiscreteInputs:
    case kReadHoldingRegisters:
    case kReadInputRegisters:
        // The length includes the function code and the count byte itself: a read of 10 registers
        // has a reply PDU of 22 bytes and a byte count of 20.
        return static_cast<int>(replyPduLength) - 2;
    default:
        return -1;
    }
}

// An earlier request of this client: its reply may still arrive after it timed out.
constexpr unsigned kEarlierTransactions = 255;

}  // namespace

// Needs a complete PDU in frame_. The returned reference is to reply_, so its contents last only
// until the next exchange.
const std::vector<uint8_t>& ModbusClient::transact(std::size_t replyPduLength, Kind kind) {
    // The frame monitor's tap: one relaxed load while no monitor is attached.
    if (Escuta_Modbus* escuta = Escuta_Modbus::Anexada())
        return transactEscutado(replyPduLength, kind, *escuta);
    return troca(replyPduLength, kind);
}

// transact() with the exchange handed to the monitor, whatever its outcome.
const std::vector<uint8_t>& ModbusClient::transactEscutado(std::size_t replyPduLength, Kind kind,
                                                           Escuta_Modbus& escuta) {
    using namespace std::chrono;
    Troca_Modbus t;
    t.tcp = mode_ == Mode::TCP;
    // The wall clock gives the time shown for the request; the duration comes from the steady
    // clock, which does not jump when the system time is set.
    t.envio_ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto t0 = steady_clock::now();
    reply_.clear();  // a request that never went out has no reply
    // Runs after troca() on success and on failure, because only then does frame_ hold the CRC or
    // the length field as sent. The duration is taken before the copies so they do not count, and
    // reply_ is copied, not moved, since the caller still decodes it.
    const auto fim = [&] {
        t.duracao_us = static_cast<int32_t>(duration_cast<microseconds>(steady_clock::now() - t0).count());
        t.pedido = frame_;
        t.resposta = reply_;
        Escuta_Modbus::Le_Pedido(t);
    };
    try {
        const std::vector<uint8_t>& r = troca(replyPduLength, kind);
        fim();
        // An RTU write answered by another unit is not thrown but fails (writeResult).
        if (!t.tcp && !r.empty() && r[0] != t.unidade) {
            // Only the record is changed; the caller still gets the reply, and writeResult() turns
            // it into false.
            t.resultado = Troca_Modbus::Resultado::Recusada;
            t.motivo =
                "Reply from unit " + std::to_string(r[0]) + " to a request for unit " + std::to_string(t.unidade);
        }
        escuta.Registra(std::move(t));
        return r;
    } catch (const std::exception& e) {
        fim();
        // Must follow fim(), because the outcome also depends on the reply bytes copied there.
        Escuta_Modbus::Classifica(e, t);
        escuta.Registra(std::move(t));
        // Rethrows the same exception object, so callers see the same type with or without a
        // monitor.
        throw;
    }
}

// Sends frame_ (PDU already in place) and leaves a checked response in reply_.
// replyPduLength counts the function code and what follows it in a normal reply.
const std::vector<uint8_t>& ModbusClient::troca(std::size_t replyPduLength, Kind kind) {
    const uint8_t function = frame_[mode_ == Mode::TCP ? kTcpHeader : kRtuHeader];
    // An exception reply repeats the function code with its top bit set: 0x03 comes back as 0x83.
    const uint8_t exceptionFunction = static_cast<uint8_t>(function | 0x80);
    const int kindIndex = static_cast<int>(kind);
    const int byteCount = expectedByteCount(function, replyPduLength);
    using Clock = std::chrono::steady_clock;

    if (mode_ == Mode::RTU) {
        const uint8_t unit = static_cast<uint8_t>(unitIdentifier_);
        // Covers the unit and the PDU and goes out low byte first: 01 03 00 0A 00 01 is followed
        // by A4 08, the CRC 0x08A4.
        const uint16_t crc = modbus_crc16(frame_.data(), frame_.size());
        frame_.push_back(static_cast<uint8_t>(crc));
        frame_.push_back(static_cast<uint8_t>(crc >> 8));

        // Unit, PDU and two CRC bytes: reading one register expects 1 + 4 + 2 = 7 bytes.
        const std::size_t expected = kRtuHeader + replyPduLength + 2;
        // One deadline for the whole reply, so the second receive() gets only the time the first
        // one left. A negative time-out counts as zero.
        const auto deadline = Clock::now() + std::chrono::duration<double>(std::max(openTimeout_, 0.0));
        // RTU replies carry no transaction number, so bytes left over from a late reply would be
        // read as the start of this one.
        transport_->discardInput();
        transport_->send(frame_);

        // Take the first three bytes alone: an exception reply is shorter than a
        // normal one and must not wait for the whole time-out.
        reply_ = transport_->receive(3, std::max(openTimeout_, 0.0));
        if (reply_.size() >= 3 && reply_[1] == exceptionFunction && isExceptionCode(reply_[2])) {
            // Take the CRC off the line too, so it cannot precede the next reply.
            if (reply_.size() < 5) {
                // The complete exception reply has 5 bytes. The wait for its last two is limited
                // to 0.1 s and does not go past the deadline.
                const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
                const std::vector<uint8_t> crc =
                    transport_->receive(5 - reply_.size(), std::min(std::max(left, 0.0), 0.1));
                reply_.insert(reply_.end(), crc.begin(), crc.end());
            }
            // Otherwise another unit's exception would be reported as the polled unit's.
            if (reply_[0] != unit)
                throw InvalidReplyException("Exception reply from unit " + std::to_string(reply_[0]) +
                                            " to a request for unit " + std::to_string(unit));
            raiseExceptionReply(reply_[2], kindIndex);
        }
        // With fewer than three bytes after the first wait there is no second one; the reply goes
        // straight to the time-out below.
        if (reply_.size() >= 3 && reply_.size() < expected) {
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            std::vector<uint8_t> rest = transport_->receive(expected - reply_.size(), std::max(left, 0.0));
            reply_.insert(reply_.end(), rest.begin(), rest.end());
        }
        if (reply_.size() < expected)
            throw TimeoutError("Read timeout Exception");
        // Drops anything beyond the expected length, so the CRC sits in the last two positions.
        reply_.resize(expected);
        // Checked before function, unit and byte count, so that those errors describe what a unit
        // sent and not a byte damaged on the line.
        const uint16_t got = modbus_crc16(reply_.data(), expected - 2);
        if (reply_[expected - 2] != static_cast<uint8_t>(got) || reply_[expected - 1] != static_cast<uint8_t>(got >> 8))
            throw CRCCheckFailedException("CRC check failed");
        if (reply_[1] != function)
            throw InvalidReplyException("Reply with function code " + hex2(reply_[1]) +
                                        " to a request with function code " + hex2(function));
        // A write answered by another unit reports false; a read from another
        // unit would show that unit's values as the polled relay's.
        if (byteCount >= 0 && reply_[0] != unit)
            throw InvalidReplyException("Reply from unit " + std::to_string(reply_[0]) + " to a request for unit " +
                                        std::to_string(unit));
        // The count must match the quantity asked for, because the readers index the data by that
        // quantity and not by the reply's own count.
        if (byteCount >= 0 && reply_[2] != static_cast<uint8_t>(byteCount))
            throw InvalidReplyException("Reply with byte count " + std::to_string(reply_[2]) + ", " +
                                        std::to_string(byteCount) + " expected");
        // Read data starts at index 3, after unit, function and byte count.
        dataOffset_ = kRtuHeader + 2;
        return reply_;
    }

    // TCP
    const std::size_t length = frame_.size() - 6;
    // The length field counts what follows it, the unit and the PDU: a 12-byte read request
    // carries 6.
    frame_[4] = static_cast<uint8_t>(length >> 8);
    frame_[5] = static_cast<uint8_t>(length);
    if (!transport_->isOpen())
        throw TransportError("Modbus TCP socket is not connected");
    transport_->discardInput();
    transport_->send(frame_);

    // Replies of earlier requests that timed out are skipped until the one of
    // this request comes, within the one response time-out and a bounded number
    // of bytes; anything that cannot be a reply fails at once.
    const uint16_t transaction = static_cast<uint16_t>(transactionIdentifier_);
    // Fixed at kTcpResponseTimeout; the value set with timeout() plays no part here.
    const auto deadline = Clock::now() + std::chrono::duration<double>(kTcpResponseTimeout);
    std::size_t skipped = 0;
    for (;;) {
        // Worked out again on each pass, so skipped replies use up the same time-out and do not
        // extend it.
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0)
            throw std::runtime_error("Read Timeout");
        // Each pass takes the bytes of one receive() as one reply that starts with its header.
        reply_ = transport_->receive(kTcpMaxResponse, left);
        if (reply_.empty())
            throw std::runtime_error("Read Timeout");
        if (reply_.size() > kTcpMaxResponse)
            reply_.resize(kTcpMaxResponse);
        if (reply_.size() < kTcpHeader)
            throw ModbusException("Incomplete Modbus TCP response: " + std::to_string(reply_.size()) +
                                  " bytes received, header needs " + std::to_string(kTcpHeader));
        const unsigned protocol = static_cast<unsigned>(reply_[2]) << 8 | reply_[3];
        if (protocol != 0)
            throw InvalidReplyException("Modbus TCP reply with protocol identifier " + std::to_string(protocol));
        const std::size_t mbapLength = static_cast<std::size_t>(reply_[4]) << 8 | reply_[5];
        // At least unit and function code, at most the unit and a PDU of 253 bytes.
        if (mbapLength < 2 || mbapLength > 254)
            throw InvalidReplyException("Modbus TCP reply with length field " + std::to_string(mbapLength));
        const uint16_t got = static_cast<uint16_t>(reply_[0] << 8 | reply_[1]);
        if (got != transaction) {
            // The 16-bit difference survives the counter's wrap: for request 2, a reply numbered
            // 65535 has age 3 and is skipped, while one numbered 5 gives 65533 and is refused as
            // not yet sent.
            const unsigned age = static_cast<uint16_t>(transaction - got);
            if (age >= 1 && age <= kEarlierTransactions) {
                // Counted so that a peer sending stale replies without pause is stopped by volume
                // as well as by time.
                skipped += reply_.size();
                if (skipped > ModbusTransport::kMaxDrainBytes)
                    throw InputFloodException("Modbus TCP peer floods the connection: more than " +
                                              std::to_string(ModbusTransport::kMaxDrainBytes) +
                                              " bytes of stale replies");
                continue;
            }
            throw InvalidReplyException("Modbus TCP reply for transaction " + std::to_string(got) + ", request was " +
                                        std::to_string(transaction));
        }
        // The six bytes up to and including the length field are not part of its count: a length
        // of 7 needs 13 bytes in all.
        if (reply_.size() < kTcpHeader - 1 + mbapLength)
            throw ModbusException("Incomplete Modbus TCP response: " + std::to_string(reply_.size()) +
                                  " bytes received, " + std::to_string(kTcpHeader - 1 + mbapLength) + " announced");
        break;
    }
    const std::size_t mbapLength = static_cast<std::size_t>(reply_[4]) << 8 | reply_[5];
    // An exception reply is exactly unit, function and code, hence length 3. It must be recognised
    // before the next test, which would refuse its changed function code.
    if (reply_[kTcpHeader] == exceptionFunction && mbapLength == 3 && isExceptionCode(reply_[kTcpHeader + 1]))
        raiseExceptionReply(reply_[kTcpHeader + 1], kindIndex);
    if (reply_[kTcpHeader] != function)
        throw InvalidReplyException("Reply with function code " + hex2(reply_[kTcpHeader]) +
                                    " to a request with function code " + hex2(function));
    const std::size_t needed = kTcpHeader + replyPduLength;
    // The length counts the unit as well: reading 2 registers gives a reply PDU of 6 bytes and a
    // length of 7.
    if (mbapLength != 1 + replyPduLength)
        throw InvalidReplyException("Modbus TCP reply with length field " + std::to_string(mbapLength) + ", " +
                                    std::to_string(1 + replyPduLength) + " expected");
    if (reply_.size() < needed)
        throw ModbusException("Incomplete Modbus TCP response: " + std::to_string(reply_.size()) + " bytes received, " +
                              std::to_string(needed) + " needed");
    if (byteCount >= 0 && reply_[kTcpHeader + 1] != static_cast<uint8_t>(byteCount))
        throw InvalidReplyException("Reply with byte count " + std::to_string(reply_[kTcpHeader + 1]) + ", " +
                                    std::to_string(byteCount) + " expected");
    // Read data starts at index 9, after the header, function and byte count.
    dataOffset_ = kTcpHeader + 2;
    return reply_;
}

bool ModbusClient::writeResult() const {
    // Valid only after transact() has returned, when reply_ holds a full reply. An RTU write
    // succeeds only if the addressed unit answered; TCP replies were already matched by
    // transaction number.
    if (mode_ == Mode::RTU)
        return reply_[0] == static_cast<uint8_t>(unitIdentifier_);
    return true;
}

// ---------------------------------------------------------------- requests

std::vector<bool> ModbusClient::readBits(uint8_t function, int startingAddress, int quantity) {
    // Runs before the range test, so an unbound client or a closed serial port is reported ahead
    // of a bad argument. Either way nothing is sent.
    beginRequest();
    if (startingAddress > 65535 || quantity > 2000)
        throw std::invalid_argument("Starting address must be 0 - 65535; quantity must be 0 - 2000");
    startFrame(function);
    put16(startingAddress);
    put16(quantity);
    const std::size_t bytes = bitBytes(quantity);
    // Function code and count byte precede the packed bits: 10 coils expect a PDU of 2 + 2 = 4
    // bytes.
    const auto& r = transact(2 + bytes, Kind::Read);
    // Sized by the quantity asked for, so the padding bits in the last byte are not returned.
    std::vector<bool> out(quantity > 0 ? static_cast<std::size_t>(quantity) : 0);
    // The lowest bit comes first: item 10 is bit 2 of the second data byte.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (r[dataOffset_ + i / 8] >> (i % 8)) & 1;
    return out;
}

std::vector<int> ModbusClient::readRegisters(uint8_t function, int startingAddress, int quantity) {
    beginRequest();
    if (startingAddress > 65535 || quantity > 125)
        throw std::invalid_argument("Starting address must be 0 - 65535; quantity must be 0 - 125");
    startFrame(function);
    put16(startingAddress);
    put16(quantity);
    const std::size_t count = quantity > 0 ? static_cast<std::size_t>(quantity) : 0;
    // Two bytes per register after function code and count: 2 registers expect 6.
    const auto& r = transact(2 + 2 * count, Kind::Read);
    std::vector<int> out(count);
    // High byte first and unsigned: 01 2C gives 300, and the results lie between 0 and 65535.
    // dataOffset_ differs between RTU and TCP and is set by the exchange just made.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = r[dataOffset_ + 2 * i] * 256 + r[dataOffset_ + 2 * i + 1];
    return out;
}

std::vector<bool> ModbusClient::read_coils(int startingAddress, int quantity) {
    return readBits(kReadCoils, startingAddress, quantity);
}

std::vector<bool> ModbusClient::read_discreteinputs(int startingAddress, int quantity) {
    return readBits(kReadDiscreteInputs, startingAddress, quantity);
}

std::vector<int> ModbusClient::read_holdingregisters(int startingAddress, int quantity) {
    return readRegisters(kReadHoldingRegisters, startingAddress, quantity);
}

std::vector<int> ModbusClient::read_inputregisters(int startingAddress, int quantity) {
    return readRegisters(kReadInputRegisters, startingAddress, quantity);
}

bool ModbusClient::write_single_coil(int address, bool value) {
    beginRequest();
    startFrame(kWriteSingleCoil);
    put16(address);
    // Modbus allows only these two values for a single coil: FF00 for on, 0000 for off.
    put16(value ? 0xFF00 : 0x0000);
    // The normal reply has the function code, the address and the value: 5 bytes.
    transact(5, Kind::SingleCoil);
    return writeResult();
}

bool ModbusClient::write_single_register(int address, int value) {
    beginRequest();
    startFrame(kWriteSingleRegister);
    put16(address);
    // Only the low 16 bits are sent, so -1 and 65535 write the same register contents.
    put16(value);
    transact(5, Kind::SingleRegister);
    return writeResult();
}

bool ModbusClient::write_multiple_coils(int startingAddress, const std::vector<bool>& values) {
    beginRequest();
    startFrame(kWriteMultipleCoils);
    put16(startingAddress);
    put16(static_cast<int>(values.size()));
    // An empty list still sends one (zero) coil byte.
    const std::size_t bytes = std::max<std::size_t>(1, (values.size() + 7) / 8);
    frame_.push_back(static_cast<uint8_t>(bytes));
    const std::size_t first = frame_.size();
    // The new bytes start at zero, so only the true values need setting and the padding bits stay
    // 0.
    frame_.resize(first + bytes, 0);
    // Packed lowest bit first, as readBits() unpacks: values[9] becomes bit 1 of the second byte.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            frame_[first + i / 8] = static_cast<uint8_t>(frame_[first + i / 8] | (1u << (i % 8)));
    // The reply holds only function, start address and quantity, 5 bytes for a list of any length.
    // Kind::Read selects the exception texts shared with the reads.
    transact(5, Kind::Read);
    return writeResult();
}

bool ModbusClient::write_multiple_registers(int startingAddress, const std::vector<int>& values) {
    beginRequest();
    startFrame(kWriteMultipleRegisters);
    put16(startingAddress);
    put16(static_cast<int>(values.size()));
    // The byte count precedes the values, two bytes each: 3 registers give 6.
    frame_.push_back(static_cast<uint8_t>(2 * values.size()));
    for (int v : values)
        put16(v);
    transact(5, Kind::Read);
    return writeResult();
}

// ---------------------------------------------------------------- converters

std::array<int, 2> convert_double_to_two_registers(int32_t value) {
    // Splits a 32-bit integer, low word first: 65538 (0x00010002) gives {2, 1}. A negative value
    // is split as its two's complement bits.
    const uint32_t u = static_cast<uint32_t>(value);
    return {static_cast<int>(u & 0xFFFF), static_cast<int>(u >> 16)};
}

std::array<int, 2> convert_float_to_two_registers(float value) {
    uint32_t u;
    // Copies the bit pattern instead of converting the number: 1.0 is 0x3F800000 and gives {0,
    // 16256}.
    std::memcpy(&u, &value, sizeof u);
    return {static_cast<int>(u & 0xFFFF), static_cast<int>(u >> 16)};
}

namespace {
// Joins two registers into 32 bits, low word first: {2, 1} gives 65538. Fewer than two throw,
// further ones are ignored, and the masks keep a negative or oversized entry from spilling into
// the other word.
uint32_t pairToBits(const std::vector<int>& registers) {
    if (registers.size() < 2)
        throw std::invalid_argument("Two registers are needed, low word first");
    return (static_cast<uint32_t>(registers[0]) & 0xFFFF) | ((static_cast<uint32_t>(registers[1]) & 0xFFFF) << 16);
}
}  // namespace

// Reverses convert_double_to_two_registers(): {65535, 65535} gives -1.
int32_t convert_registers_to_double(const std::vector<int>& registers) {
    return static_cast<int32_t>(pairToBits(registers));
}

std::vector<float> convert_registers_to_float(const std::vector<int>& registers) {
    const uint32_t u = pairToBits(registers);
    float f;
    // The bits are taken as a float unchanged, so {0, 16256} gives 1.0 again. The result is a list
    // with that one value, even when more registers are passed.
    std::memcpy(&f, &u, sizeof f);
    return {f};
}
