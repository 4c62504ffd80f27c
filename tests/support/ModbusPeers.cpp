/*
 * Plays the device side of Modbus over TCP or a serial line and provides the pseudo-terminals for
 * it. Each peer has a thread that waits for request frames and passes them to handleRequest, which
 * records the request, applies the configured delays and faults and answers from the unit's
 * mapping. Tests change registers and read the recorded requests from their own threads, with one
 * mutex guarding mappings, requests and exceptions. A pipe wakes the thread for stopping, and it
 * must be drained before the next start.
 */
#include "ModbusPeers.h"

#include "ChildProcess.h"

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

void sleepSeconds(double s) {
    if (s > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// The answer delay stands for the time on the line, counted from the request's
// arrival: the peer's own work is inside it, and the wake-up is at a deadline
// with the smallest timer slack, so the emulated line is not slower than the
// line it stands for.
void sleepUntil(Clock::time_point deadline) {
    // Timer slack belongs to a thread, so the thread_local initializer sets it once in each thread
    // that sleeps here, to 1000 ns.
    thread_local const bool slack = ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0) == 0;
    (void)slack;
    // On Linux steady_clock reads CLOCK_MONOTONIC, so its count can serve as an absolute time for
    // the call below. For example 5250000000 ns becomes 5 s and 250000000 ns.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    // With an absolute deadline an interrupted sleep is simply repeated; a relative one would
    // start over and grow longer.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// The CRC of Modbus RTU: start value 0xFFFF, bits taken from the lowest up, polynomial 0xA001.
// Callers put the low byte on the line first.
uint16_t crc16(const uint8_t* data, std::size_t len) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Handles partial writes by advancing through the data, and returns false on an error other than
// EINTR or EAGAIN.
bool writeAll(int fd, const uint8_t* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                // A non-blocking descriptor with a full buffer: waits up to 100 ms for room, then
                // tries again.
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// Modbus sends the high byte first: 0x12, 0x34 gives 0x1234.
int u16(const uint8_t* p) { return p[0] << 8 | p[1]; }

}  // namespace

// ================================================================= SocatPair

bool SocatPair::socatInstalled() {
    // Walks PATH entry by entry and skips empty ones. "/usr/bin:/bin" is cut at index 8, then the
    // search goes on from 9 and takes the rest as the last entry.
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = paths.find(':', start);
        const std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/socat").c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Usable only when ok_ was set, which happens once both links exist; the other ways out leave a
// reason in error_.
SocatPair::SocatPair(double waitSec) {
    if (!socatInstalled()) {
        error_ = "socat is not installed";
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "tq-socat-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        error_ = std::string("cannot create a temporary folder: ") + std::strerror(errno);
        return;
    }
    dir_ = tmpl;
    a_ = dir_ + "/a";
    b_ = dir_ + "/b";
    const std::string log = dir_ + "/socat.log";
    ChildProcess::Options options;
    // A named output file is not removed by ChildProcess; it goes away with dir_ in the
    // destructor.
    options.outputFile = log;
    socat_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"socat", "-d", "-d", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_},
        options);
    if (!socat_->started()) {
        error_ = socat_->error();
        return;
    }

    const auto deadline = Clock::now() + std::chrono::duration<double>(waitSec);
    struct stat st {};
    while (Clock::now() < deadline) {
        // stat follows links, so it succeeds only when the terminal behind each link exists as
        // well.
        if (::stat(a_.c_str(), &st) == 0 && ::stat(b_.c_str(), &st) == 0) {
            ok_ = true;
            return;
        }
        if (!socat_->running()) {
            error_ = "socat ended before creating the pseudo-terminals (see " + log + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    error_ = "socat did not create the pseudo-terminals in time";
}

// socat is ended before its folder is removed, since its links and its log are in there.
SocatPair::~SocatPair() {
    if (socat_)
        socat_->terminate(1.0);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// ================================================================= PtyLine

PtyLine::PtyLine() {
    // Opens the master side. O_NOCTTY keeps the terminal from becoming the controlling terminal of
    // the test process.
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::string("posix_openpt: ") + std::strerror(errno);
        return;
    }
    char name[128];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        ::close(fd);
        return;
    }
    // The slave side is held open for the lifetime of this object: once its last user closes it,
    // reads on the master fail with EIO until someone opens it again.
    keepOpen_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keepOpen_ < 0) {
        error_ = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    // Raw mode turns off echo and character translation, which would otherwise change binary
    // frames or send them back.
    termios t{};
    if (::tcgetattr(keepOpen_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(keepOpen_, TCSANOW, &t);
    }
    // Set only now that all steps worked; the failure paths above close fd themselves.
    path_ = name;
    peerFd_ = fd;
}

PtyLine::~PtyLine() {
    if (keepOpen_ >= 0)
        ::close(keepOpen_);
    if (peerFd_ >= 0)
        ::close(peerFd_);
}

// ================================================================= peer base

ModbusPeerBase::ModbusPeerBase(int unit, MappingSizes sizes) : unit_(unit) {
    // Non-blocking on both ends: resetWake reads until nothing is left, and wakeStop must not hang
    // on a full pipe.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    addUnit(unit, sizes);
}

ModbusPeerBase::~ModbusPeerBase() {
    // The mappings and the pipe are used by the serving thread, so the derived classes stop it in
    // their destructors, which run before this one.
    for (auto& [u, m] : mappings_)
        modbus_mapping_free(m);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Registers and bits start at zero. Adding a unit again replaces its mapping and frees the old
// one, so a pointer to the old mapping is invalid from then on.
void ModbusPeerBase::addUnit(int unit, MappingSizes sizes) {
    modbus_mapping_t* m =
        modbus_mapping_new(sizes.coils, sizes.discreteInputs, sizes.holdingRegisters, sizes.inputRegisters);
    if (!m)
        throw std::runtime_error("modbus_mapping_new failed");
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = mappings_.find(unit);
    if (it != mappings_.end()) {
        modbus_mapping_free(it->second);
        it->second = m;
    } else {
        mappings_.emplace(unit, m);
    }
}

// The caller must hold mutex_. kPrimary stands for the unit given to the constructor, and an
// unknown unit throws.
modbus_mapping_t* ModbusPeerBase::mapping(int unit) const {
    auto it = mappings_.find(unit == kPrimary ? unit_ : unit);
    if (it == mappings_.end())
        throw std::out_of_range("no mapping for unit " + std::to_string(unit));
    return it->second;
}

namespace {
// Valid addresses run from 0 to size - 1: a table of 10 takes 0 to 9. Test code gets an exception
// here, not a Modbus error.
void checkIndex(int address, int size, const char* what) {
    if (address < 0 || address >= size)
        throw std::out_of_range(std::string(what) + " address " + std::to_string(address) + " outside the mapping");
}
}  // namespace

// Takes the same lock under which replies read the tables, so a register cannot change while a
// reply is being built from it.
void ModbusPeerBase::setHoldingRegister(int address, uint16_t value, int unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_registers, "holding register");
    m->tab_registers[address] = value;
}

uint16_t ModbusPeerBase::holdingRegister(int address, int unit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_registers, "holding register");
    return m->tab_registers[address];
}

// The block is written under one lock, so a reply cannot show half of it. Each address is checked
// just before its write: with 10 registers, three values from address 8 fill 8 and 9, then the
// third throws and those two stay.
void ModbusPeerBase::setHoldingRegisters(int address, const std::vector<uint16_t>& values, int unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    for (std::size_t i = 0; i < values.size(); ++i) {
        checkIndex(address + static_cast<int>(i), m->nb_registers, "holding register");
        m->tab_registers[address + static_cast<int>(i)] = values[i];
    }
}

void ModbusPeerBase::setInputRegister(int address, uint16_t value, int unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_input_registers, "input register");
    m->tab_input_registers[address] = value;
}

uint16_t ModbusPeerBase::inputRegister(int address, int unit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_input_registers, "input register");
    return m->tab_input_registers[address];
}

void ModbusPeerBase::setCoil(int address, bool value, int unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_bits, "coil");
    // libmodbus keeps each bit in a byte of its own, so the value is stored as 0 or 1.
    m->tab_bits[address] = value ? 1 : 0;
}

bool ModbusPeerBase::coil(int address, int unit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_bits, "coil");
    return m->tab_bits[address] != 0;
}

void ModbusPeerBase::setDiscreteInput(int address, bool value, int unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_input_bits, "discrete input");
    m->tab_input_bits[address] = value ? 1 : 0;
}

bool ModbusPeerBase::discreteInput(int address, int unit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* m = mapping(unit);
    checkIndex(address, m->nb_input_bits, "discrete input");
    return m->tab_input_bits[address] != 0;
}

// Returns a copy, which the caller can walk through while the peer goes on recording.
std::vector<PeerRequest> ModbusPeerBase::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t ModbusPeerBase::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

void ModbusPeerBase::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// Counts the requests since the last clearRequests. The wait releases the mutex, so the serving
// thread can add to the list; false means the time ran out first.
bool ModbusPeerBase::waitForRequests(std::size_t n, double timeoutSec) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return seen_.wait_for(lock, std::chrono::duration<double>(timeoutSec), [&] { return requests_.size() >= n; });
}

// Holding and input registers share these keys: a code for address 100 applies to functions 3 and
// 4 alike, and to writes by 6 and 16. Setting the same address again replaces the code.
void ModbusPeerBase::setRegisterException(int address, int code, int unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    registerExceptions_[{unit == kPrimary ? unit_ : unit, address}] = code;
}

void ModbusPeerBase::clearRegisterExceptions() {
    std::lock_guard<std::mutex> lock(mutex_);
    registerExceptions_.clear();
}

// 0 accepts writes again.
void ModbusPeerBase::setRejectWrites(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    rejectWrites_ = code;
}

// While this is off, requests are still recorded, with answered false.
void ModbusPeerBase::setAnswering(bool answering) { answering_ = answering; }
void ModbusPeerBase::setReplyDelay(double seconds) { replyDelay_ = seconds; }

// ---------------------------------------------------------------- fault modes

void ModbusPeerBase::setReplyFault(ReplyFault fault, int parameter) {
    // The parameter is stored before the fault, so the serving thread that sees the new fault also
    // finds its parameter.
    faultParameter_ = parameter;
    fault_ = static_cast<int>(fault);
}

// Applies to a single request: handleRequest takes the value and puts 0 back in one step.
void ModbusPeerBase::setLateReplyOnce(double seconds) { lateOnce_ = seconds; }

void ModbusPeerBase::setFlood(bool on, int bytesPerMs) {
    if (!on) {
        stopFlood();
        return;
    }
    // At least one byte per round, so a rate of 0 or less still sends.
    floodRate_ = std::max(1, bytesPerMs);
    // When the flood is already on, the call only changes the rate, which the running thread reads
    // anew each round.
    if (flood_.exchange(true))
        return;
    floodThread_ = std::thread([this] {
        // The fixed start value makes the junk bytes the same in every flood.
        uint32_t estado = 0x2545F491u;
        std::vector<uint8_t> junk;
        while (flood_) {
            const int fd = floodFd();
            // No descriptor to write to at the moment; looks again after 5 ms.
            if (fd < 0) {
                sleepSeconds(0.005);
                continue;
            }
            junk.resize(static_cast<std::size_t>(floodRate_.load()));
            for (auto& b : junk) {
                estado = estado * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(estado >> 24);
            }
            // Non-blocking and best effort: a full buffer only slows the flood.
            const ssize_t n = ::send(fd, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            // send works on sockets only. For a terminal it fails with ENOTSOCK, and the same
            // bytes go out through write instead.
            if (n < 0 && errno == ENOTSOCK) {
                const ssize_t w = ::write(fd, junk.data(), junk.size());
                if (w > 0)
                    floodSent_ += static_cast<std::size_t>(w);
            } else if (n > 0) {
                // Counts the bytes the kernel accepted, which can be fewer than were offered.
                floodSent_ += static_cast<std::size_t>(n);
            }
            sleepSeconds(0.001);
        }
    });
}

void ModbusPeerBase::stopFlood() {
    // The flag ends the loop and the join waits for its last round. Without a running flood
    // nothing happens, so repeated calls do no harm.
    flood_ = false;
    if (floodThread_.joinable())
        floodThread_.join();
}

// Builds the reply by hand, since modbus_reply would produce a correct one. False means that the
// fault does not fit this request and nothing was sent, so handleRequest goes on to the normal
// answer.
bool ModbusPeerBase::sendFaultyReply(modbus_t* ctx, const uint8_t* frame, int frameLength, int headerLength,
                                     modbus_mapping_t* target, const PeerRequest& req) {
    const auto fault = static_cast<ReplyFault>(fault_.load());
    // The smallest request handled here has five bytes after the header: the function, the address
    // and the value or quantity.
    if (fault == ReplyFault::None || frameLength < headerLength + 5)
        return false;
    if (req.function != 3 && req.function != 4 && req.function != 6)
        return false;
    const int parameter = faultParameter_.load();
    std::vector<uint8_t> pdu;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (req.function == 6) {
            // The write takes effect even though its answer will be faulty, as with a device whose
            // reply is damaged on the way.
            if (req.address >= 0 && req.address < target->nb_registers && !req.values.empty())
                target->tab_registers[req.address] = static_cast<uint16_t>(req.values[0]);
            pdu.assign(frame + headerLength, frame + headerLength + 5);  // the echo
        } else {
            const bool holding = req.function == 3;
            const int size = holding ? target->nb_registers : target->nb_input_registers;
            const uint16_t* table = holding ? target->tab_registers : target->tab_input_registers;
            // A range outside the table is left to modbus_reply. The limit of 125 registers is 250
            // bytes, which fits the one-byte count.
            if (req.quantity < 1 || req.quantity > 125 || req.address < 0 || req.address + req.quantity > size)
                return false;
            pdu.push_back(static_cast<uint8_t>(req.function));
            pdu.push_back(static_cast<uint8_t>(2 * req.quantity));
            // High byte first. Two registers holding 0x0102 and 0x0304 give the PDU 03 04 01 02 03
            // 04 for function 3.
            for (int i = 0; i < req.quantity; ++i) {
                pdu.push_back(static_cast<uint8_t>(table[req.address + i] >> 8));
                pdu.push_back(static_cast<uint8_t>(table[req.address + i]));
            }
        }
    }
    int unit = req.unit;
    switch (fault) {
    case ReplyFault::WrongFunction:
        // Reads of holding registers are answered as function 4, the other two functions as 3, so
        // the code never matches the request.
        pdu[0] = req.function == 3 ? 4 : 3;
        break;
    case ReplyFault::WrongByteCount:
        // The echo of a single write has no byte count to falsify.
        if (req.function == 6)
            return false;
        // Only the count changes: two registers announce 5 bytes but still carry 4.
        pdu[1] = static_cast<uint8_t>(pdu[1] + 1);
        break;
    case ReplyFault::OtherUnit:
        unit = parameter;
        break;
    default:
        break;
    }
    std::vector<uint8_t> rsp;
    // A header of 7 bytes means TCP. Six of them are built here, and the seventh, the unit, is
    // added below for both kinds of line.
    if (headerLength == 7) {
        uint16_t transaction = static_cast<uint16_t>(u16(frame));
        if (fault == ReplyFault::WrongTransaction)
            transaction = static_cast<uint16_t>(transaction + 1);
        // The length field counts the unit and the PDU: a read of two registers has a PDU of 6
        // bytes and a length of 7.
        const int length = fault == ReplyFault::BadLength ? parameter : static_cast<int>(pdu.size()) + 1;
        rsp = {static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0,
               static_cast<uint8_t>(length >> 8),      static_cast<uint8_t>(length)};
    } else if (fault == ReplyFault::WrongTransaction || fault == ReplyFault::BadLength ||
               fault == ReplyFault::StaleFirst) {
        return false;  // TCP only
    }
    rsp.push_back(static_cast<uint8_t>(unit));
    rsp.insert(rsp.end(), pdu.begin(), pdu.end());
    // The CRC is computed over the altered bytes, so the client meets the intended fault and not a
    // checksum error.
    if (headerLength == 1) {
        const uint16_t crc = crc16(rsp.data(), rsp.size());
        rsp.push_back(static_cast<uint8_t>(crc));
        rsp.push_back(static_cast<uint8_t>(crc >> 8));
    }
    // Sends two complete replies in one write, the first with the previous transaction number. The
    // client has to discard it and go on to the second.
    if (fault == ReplyFault::StaleFirst) {
        std::vector<uint8_t> stale = rsp;
        // The cast wraps the number, so transaction 0 gets 65535 as its predecessor.
        const uint16_t earlier = static_cast<uint16_t>(u16(frame) - 1);
        stale[0] = static_cast<uint8_t>(earlier >> 8);
        stale[1] = static_cast<uint8_t>(earlier);
        rsp.insert(rsp.begin(), stale.begin(), stale.end());
    }
    writeAll(modbus_get_socket(ctx), rsp.data(), rsp.size());
    return true;
}

// The flag alone would not end a poll without a timeout; the byte in the pipe does. The flag comes
// first so that the woken thread already sees it.
void ModbusPeerBase::wakeStop() {
    stop_ = true;
    const uint8_t b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
}

// Called before a thread is started: a byte left from the last stop would make the new run()
// return at once.
void ModbusPeerBase::resetWake() {
    uint8_t buf[64];
    while (::read(wake_[0], buf, sizeof buf) > 0) {
    }
    stop_ = false;
}

// For requests whose connection is then closed without an answer. They still count for
// waitForRequests.
void ModbusPeerBase::recordOnly(const uint8_t* frame, int frameLength, int headerLength) {
    if (frameLength < headerLength + 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(parseRequest(frame, frameLength, headerLength));
    }
    seen_.notify_all();
}

// headerLength is 7 for TCP and 1 for RTU. The unit is the last header byte in both, so it is
// frame[6] or frame[0].
PeerRequest ModbusPeerBase::parseRequest(const uint8_t* frame, int frameLength, int headerLength) {
    const uint8_t* pdu = frame + headerLength;
    const int pduLength = frameLength - headerLength - (headerLength == 1 ? 2 : 0);  // RTU: minus CRC
    PeerRequest req;
    req.unit = frame[headerLength - 1];
    req.function = pdu[0];
    // A shorter PDU has no room for both fields, so address, quantity and values keep their
    // defaults.
    if (pduLength >= 5) {
        req.address = u16(pdu + 1);
        switch (req.function) {
        case 5:
            req.quantity = 1;
            // Modbus writes a coil as 0xFF00 for on; other values are recorded as off here.
            req.values.push_back(u16(pdu + 3) == 0xFF00 ? 1 : 0);
            break;
        case 6:
            req.quantity = 1;
            req.values.push_back(u16(pdu + 3));
            break;
        case 15: {
            req.quantity = u16(pdu + 3);
            // pdu[5] is the byte count, so the bits start at pdu[6], lowest first: coil 10 is bit
            // 2 of pdu[7]. The second condition stops at the bytes that arrived, so values can be
            // shorter than quantity.
            for (int i = 0; i < req.quantity && 6 + i / 8 < pduLength; ++i)
                req.values.push_back((pdu[6 + i / 8] >> (i % 8)) & 1);
            break;
        }
        case 16:
            req.quantity = u16(pdu + 3);
            // Register i takes two bytes from 6 + 2 * i, so register 1 is at pdu[8] and pdu[9]. A
            // register whose second byte is missing is not recorded.
            for (int i = 0; i < req.quantity && 6 + 2 * i + 1 < pduLength; ++i)
                req.values.push_back(u16(pdu + 6 + 2 * i));
            break;
        default:
            // The read functions have their quantity in this place.
            req.quantity = u16(pdu + 3);
        }
    }
    return req;
}

// Decides under the lock what the answer will be, records the request, and only then waits and
// answers. The lock is not held during the delays, so tests can go on reading and changing the
// peer meanwhile.
bool ModbusPeerBase::handleRequest(modbus_t* ctx, const uint8_t* frame, int frameLength, int headerLength,
                                   bool checkUnit) {
    if (frameLength < headerLength + 1)
        return false;
    const Clock::time_point arrival = Clock::now();
    PeerRequest req = parseRequest(frame, frameLength, headerLength);
    int exceptionCode = 0;
    modbus_mapping_t* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without checkUnit every request is served from the primary unit's mapping, while
        // req.unit keeps the number that was received.
        auto it = mappings_.find(checkUnit ? req.unit : unit_);
        if (it != mappings_.end())
            target = it->second;
        const bool isWrite = req.function == 5 || req.function == 6 || req.function == 15 || req.function == 16;
        // A general write rejection takes precedence over the exceptions set for single registers.
        if (isWrite && rejectWrites_ != 0)
            exceptionCode = rejectWrites_;
        const bool touchesRegisters = req.function == 3 || req.function == 4 || req.function == 6 || req.function == 16;
        if (exceptionCode == 0 && touchesRegisters && target) {
            const int unitKey = checkUnit ? req.unit : unit_;
            // A request touches address to address + span - 1: quantity 3 at 100 is hit by an
            // exception on 100, 101 or 102. At least one register is assumed, also for a quantity
            // of 0.
            const int span = std::max(req.quantity, 1);
            for (const auto& [key, code] : registerExceptions_)
                if (key.first == unitKey && key.second >= req.address && key.second < req.address + span) {
                    exceptionCode = code;
                    break;
                }
        }
        // An unknown unit gets silence and not an exception, like an address on the line where no
        // device listens.
        req.answered = target != nullptr && answering_.load();
    }
    const bool answer = req.answered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the delay, so waitForRequests can return while the answer is still to
        // come.
        requests_.push_back(req);
    }
    seen_.notify_all();
    if (!answer)
        return false;

    if (const double delay = replyDelay_.load(); delay > 0)
        sleepUntil(arrival + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)));
    // Comes on top of the regular delay. The exchange clears it, so the next request is not late.
    sleepSeconds(lateOnce_.exchange(0.0));
    // A configured exception wins over a reply fault. If the fault does not apply, the normal
    // reply follows below.
    if (exceptionCode == 0 && sendFaultyReply(ctx, frame, frameLength, headerLength, target, req))
        return true;
    if (exceptionCode != 0) {
        uint8_t rsp[16];
        std::size_t n = 0;
        if (headerLength == 7) {
            std::memcpy(rsp, frame, 4);  // transaction and protocol identifiers
            rsp[4] = 0;
            // Three bytes follow the length field: unit, function and exception code.
            rsp[5] = 3;
            n = 6;
        }
        rsp[n++] = static_cast<uint8_t>(req.unit);
        // The high bit marks an exception: function 3 comes back as 0x83.
        rsp[n++] = static_cast<uint8_t>(req.function | 0x80);
        rsp[n++] = static_cast<uint8_t>(exceptionCode);
        if (headerLength == 1) {
            const uint16_t crc = crc16(rsp, n);
            rsp[n++] = static_cast<uint8_t>(crc);
            rsp[n++] = static_cast<uint8_t>(crc >> 8);
        }
        return writeAll(modbus_get_socket(ctx), rsp, n);
    }
    // modbus_reply reads or writes the tables itself, so it needs the same lock as the setters.
    std::lock_guard<std::mutex> lock(mutex_);
    return modbus_reply(ctx, frame, frameLength, target) > 0;
}

// ================================================================= TCP

ModbusTcpPeer::ModbusTcpPeer(MappingSizes sizes, int unit, bool checkUnit, int port)
    : ModbusPeerBase(unit, sizes), port_(port), checkUnit_(checkUnit) {
    // Listens as soon as it is constructed, and a failure throws.
    start();
}

// Must stop the thread here: the base destructor frees the mappings and the pipe that run() uses.
ModbusTcpPeer::~ModbusTcpPeer() { stop(); }

void ModbusTcpPeer::start() {
    if (running())
        return;
    resetWake();
    ctx_ = modbus_new_tcp(host_.c_str(), port_);
    if (!ctx_)
        throw std::runtime_error("modbus_new_tcp failed");
    listenFd_ = modbus_tcp_listen(ctx_, 8);
    if (listenFd_ < 0) {
        // The text is taken before modbus_free, which may change errno.
        const std::string text = modbus_strerror(errno);
        modbus_free(ctx_);
        ctx_ = nullptr;
        throw std::runtime_error("cannot listen on " + host_ + ":" + std::to_string(port_) + ": " + text);
    }
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the kernel chose one. Keeping it in port_ makes a later start() listen on the
    // same port again, so clients can reconnect.
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

// The descriptor and the context are released only after the join, because run() uses both until
// it returns.
void ModbusTcpPeer::stop() {
    stopFlood();
    if (!running())
        return;
    wakeStop();
    thread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    modbus_free(ctx_);
    ctx_ = nullptr;
}

void ModbusTcpPeer::dropClient() {
    const int fd = clientFd_.load();
    // Shuts the connection down without closing it: the descriptor belongs to run(), which notices
    // the end and closes it itself.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// Stays in force for each request until it is turned off.
void ModbusTcpPeer::setCloseOnRequest(bool close) { closeOnRequest_ = close; }

// Used up by the next request that reaches it.
void ModbusTcpPeer::dropConnectionOnce() { dropOnce_ = true; }

// Serves one client at a time; others wait in the listen queue until the current connection ends.
void ModbusTcpPeer::run() {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stop_) {
        // Waits without a timeout on the listening socket and the wake pipe together, so an idle
        // peer uses no processor time and still stops promptly.
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Sends small replies at once instead of letting the kernel gather them, which would
        // distort the emulated delays.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        modbus_set_socket(ctx_, fd);
        clientFd_ = fd;
        ++accepted_;
        while (!stop_) {
            pollfd q[2] = {{fd, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
            if (::poll(q, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (q[1].revents)
                break;
            const int rc = modbus_receive(ctx_, query);
            if (rc < 0)
                break;  // client gone or garbage: wait for the next client
            if (rc == 0)
                continue;
            // While closeOnRequest_ is set, the second test is not evaluated, so a pending single
            // drop is kept for later.
            if (closeOnRequest_ || dropOnce_.exchange(false)) {
                recordOnly(query, rc, 7);
                break;
            }
            handleRequest(ctx_, query, rc, 7, checkUnit_);
        }
        // Withdrawn before the close, so that a later dropClient does not reach a descriptor
        // number already used for something else.
        clientFd_ = -1;
        modbus_set_socket(ctx_, -1);
        ::close(fd);
    }
}

// ================================================================= RTU

ModbusRtuPeer::ModbusRtuPeer(std::string device, int unit, MappingSizes sizes, int baud)
    : ModbusPeerBase(unit, sizes), device_(std::move(device)), baud_(baud) {
    // Unlike the TCP peer, a failed start leaves its reason in error_ instead of throwing.
    start();
}

ModbusRtuPeer::ModbusRtuPeer(LineEnd line, int unit, MappingSizes sizes)
    : ModbusPeerBase(unit, sizes), device_("line"), baud_(57600), lineEnd_(line.fd) {
    // The device name is not opened in this case: start() uses the given descriptor, and the name
    // and baud rate only fill the context.
    start();
}

// Ends the thread before the base class releases what it uses.
ModbusRtuPeer::~ModbusRtuPeer() { stop(); }

void ModbusRtuPeer::start() {
    if (running())
        return;
    resetWake();
    ctx_ = modbus_new_rtu(device_.c_str(), baud_, 'N', 8, 1);
    if (!ctx_) {
        error_ = "modbus_new_rtu failed";
        return;
    }
    modbus_set_slave(ctx_, unit_);
    if (lineEnd_ >= 0) {
        // Works on a duplicate, so stop() can close its own descriptor while the caller's stays
        // open for another start().
        const int fd = ::fcntl(lineEnd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            error_ = std::string("cannot use the line: ") + std::strerror(errno);
            modbus_free(ctx_);
            ctx_ = nullptr;
            return;
        }
        modbus_set_socket(ctx_, fd);
    } else if (modbus_connect(ctx_) != 0) {
        error_ = std::string("cannot open ") + device_ + ": " + modbus_strerror(errno);
        modbus_free(ctx_);
        ctx_ = nullptr;
        return;
    }
    // Clears the reason left by an earlier failed start.
    error_.clear();
    lineFd_ = modbus_get_socket(ctx_);
    thread_ = std::thread([this] { run(); });
}

void ModbusRtuPeer::stop() {
    stopFlood();
    lineFd_ = -1;
    if (running()) {
        wakeStop();
        // The thread must be finished before the context and its descriptor are released below.
        thread_.join();
    }
    if (ctx_) {
        if (lineEnd_ >= 0) {
            // Not modbus_close(): it would put back terminal settings it never read.
            ::close(modbus_get_socket(ctx_));
            modbus_set_socket(ctx_, -1);
        } else {
            modbus_close(ctx_);
        }
        modbus_free(ctx_);
        ctx_ = nullptr;
    }
}

namespace {
// Length of the request frame at the start of buf: >0 known, 0 need more bytes,
// -1 not a request this peer can frame.
int requestLength(const std::vector<uint8_t>& buf) {
    if (buf.size() < 2)
        return 0;
    switch (buf[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // These requests have a fixed size: unit, function, four data bytes and two CRC bytes.
        return 8;
    case 15:
    case 16:
        // Seven bytes up to and including the byte count, then the data and two CRC bytes. Writing
        // two registers has a count of 4 and so a length of 13; before the count has arrived the
        // length is unknown.
        return buf.size() < 7 ? 0 : 9 + buf[6];
    default:
        return -1;
    }
}
}  // namespace

// A serial line has no message borders, so bytes are gathered in buf and cut into frames by their
// computed length.
void ModbusRtuPeer::run() {
    const int fd = modbus_get_socket(ctx_);
    std::vector<uint8_t> buf;
    buf.reserve(512);
    uint8_t chunk[512];
    while (!stop_) {
        // A frame that stops halfway is dropped after a quiet gap.
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
        // The 50 ms limit applies only while part of a frame is waiting. With an empty buffer poll
        // waits without end, so a result of 0 means an unfinished frame.
        const int rc = ::poll(p, 2, buf.empty() ? -1 : 50);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        if (rc == 0) {
            ++badFrames_;
            buf.clear();
            continue;
        }
        // POLLHUP is not among these: it can mean that the other side is closed for now, and the
        // peer keeps waiting for it.
        if (p[0].revents & (POLLERR | POLLNVAL))
            return;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The other side is not open (EIO on a pseudo-terminal): wait a little.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        buf.insert(buf.end(), chunk, chunk + n);
        // One read can bring several frames or the start of the next; complete ones are handled in
        // turn and the rest stays in buf.
        while (!buf.empty()) {
            const int len = requestLength(buf);
            // Without a known length the start of the next frame cannot be found, so the whole
            // buffer is dropped.
            if (len < 0) {
                ++badFrames_;
                buf.clear();
                break;
            }
            if (len == 0 || buf.size() < static_cast<std::size_t>(len))
                break;
            // Covers everything but the two CRC bytes, which arrive low byte first. A mismatch
            // also drops what follows, as the length may itself be damaged.
            const uint16_t crc = crc16(buf.data(), static_cast<std::size_t>(len) - 2);
            if (buf[len - 2] != static_cast<uint8_t>(crc) || buf[len - 1] != static_cast<uint8_t>(crc >> 8)) {
                ++badFrames_;
                buf.clear();
                break;
            }
            // Unit 0 does not reach handleRequest at all, so such a frame is neither recorded nor
            // applied.
            if (buf[0] != 0)  // broadcasts are not answered
                handleRequest(ctx_, buf.data(), len, 1, true);
            buf.erase(buf.begin(), buf.begin() + len);
        }
    }
}
