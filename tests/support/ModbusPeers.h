#pragma once
// Real Modbus peers for tests and benchmarks:
//   SocatPair       - two linked pseudo-terminals made by socat in a temporary folder
//   PtyLine         - one pseudo-terminal: a device path for the client, the other
//                     end a descriptor for the peer (no relay process in between)
//   ModbusTcpPeer   - libmodbus TCP server on 127.0.0.1, free port, own thread
//   ModbusRtuPeer   - libmodbus RTU slave on a device path (one side of a SocatPair)
//
// Both peers serve one register mapping per unit, record every request they see,
// and can be told to stop answering, to answer a register with an exception, or to
// reject writes. All accessors are thread-safe.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;
class ChildProcess;

// ---------------------------------------------------------------- socat pair

class SocatPair {
public:
    // Starts socat and waits (at most `waitSec`) for both links. available() tells
    // whether it worked; error() says why not.
    explicit SocatPair(double waitSec = 5.0);
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    bool available() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& pathA() const { return a_; }  // e.g. the client side
    const std::string& pathB() const { return b_; }  // e.g. the peer side
    const std::string& folder() const { return dir_; }

    static bool socatInstalled();

private:
    std::string dir_, a_, b_, error_;
    std::unique_ptr<ChildProcess> socat_;
    bool ok_ = false;
};

// ---------------------------------------------------------------- direct pseudo-terminal

// A pseudo-terminal whose terminal side (path(), e.g. /dev/pts/7) is opened by the
// client as a serial port, while the peer reads and writes the controlling side
// (peerFd()). Unlike a SocatPair no process relays the bytes: a frame crosses one
// kernel buffer, as on a wire there is no hop between the two UARTs.
class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool available() const { return peerFd_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    int peerFd() const { return peerFd_; }

private:
    std::string path_, error_;
    int peerFd_ = -1;
    int keepOpen_ = -1;  // the terminal side held open, so the peer never sees a hang-up
};

// Inside a TEST: skips when socat is missing or the pair could not be made.
#define TQ_REQUIRE_SOCAT(pair)                                                            \
    do {                                                                                  \
        if (!SocatPair::socatInstalled())                                                 \
            GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh)";           \
        if (!(pair).available())                                                          \
            GTEST_SKIP() << "socat pseudo-terminal pair unavailable: " << (pair).error(); \
    } while (0)

// ---------------------------------------------------------------- common peer

struct MappingSizes {
    int coils = 1000;
    int discreteInputs = 1000;
    int holdingRegisters = 1000;
    int inputRegisters = 1000;
};

struct PeerRequest {
    int unit = 0;
    int function = 0;
    int address = 0;
    int quantity = 0;         // reads and multiple writes; 1 for single writes
    std::vector<int> values;  // written values (registers, or 0/1 for coils)
    bool answered = false;    // the peer sent a reply (normal or exception)
};

class ModbusPeerBase {
public:
    static constexpr int kPrimary = -1;  // "the unit given at construction"

    virtual ~ModbusPeerBase();

    // Adds another unit with its own mapping (RTU: answered on the same line;
    // TCP: only when unit checking is on).
    void addUnit(int unit, MappingSizes sizes = {});
    int unit() const { return unit_; }

    void setHoldingRegister(int address, uint16_t value, int unit = kPrimary);
    uint16_t holdingRegister(int address, int unit = kPrimary) const;
    void setHoldingRegisters(int address, const std::vector<uint16_t>& values, int unit = kPrimary);
    void setInputRegister(int address, uint16_t value, int unit = kPrimary);
    uint16_t inputRegister(int address, int unit = kPrimary) const;
    void setCoil(int address, bool value, int unit = kPrimary);
    bool coil(int address, int unit = kPrimary) const;
    void setDiscreteInput(int address, bool value, int unit = kPrimary);
    bool discreteInput(int address, int unit = kPrimary) const;

    // Requests seen (for any unit), in order.
    std::vector<PeerRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    // Waits until at least `n` requests were seen or `timeoutSec` passed.
    bool waitForRequests(std::size_t n, double timeoutSec) const;

    // Faults.
    // Any request whose address range covers `address` (holding/input registers,
    // functions 3, 4, 6, 16) gets exception `code` (1..4, or any byte) instead.
    void setRegisterException(int address, int code, int unit = kPrimary);
    void clearRegisterExceptions();
    // Writes (functions 5, 6, 15, 16) get exception `code`; 0 accepts them again.
    void setRejectWrites(int code = 4);
    // false: requests are still read and recorded, but nothing is answered.
    void setAnswering(bool answering);
    // Delay before each answer (simulates a slow device).
    void setReplyDelay(double seconds);

    // Reply faults of a misbehaving peer (see ReplyFault); one at a time, applied
    // to every normal reply of functions 3, 4 and 6 until set back to None.
    enum class ReplyFault {
        None,
        WrongTransaction,  // TCP: transaction identifier of the request + 1
        WrongFunction,     // function code 4 for 3, 3 for 4 and 6
        WrongByteCount,    // reads: byte count one more than the data sent
        BadLength,         // TCP: MBAP length field = parameter (0, 1, 255, 65535 ...)
        OtherUnit,         // the reply names unit = parameter (RTU: with a valid CRC)
        StaleFirst,        // TCP: the reply of the request before, then this one, in one write
    };
    void setReplyFault(ReplyFault fault, int parameter = 0);
    // The next answer goes out `seconds` late (after the client gave up); the
    // requests behind it are answered after it, in order.
    void setLateReplyOnce(double seconds);
    // true: unsolicited random bytes are sent to the client without pause
    // (at most `bytesPerMs` per millisecond) besides the answers.
    void setFlood(bool on, int bytesPerMs = 256);
    std::size_t floodBytesSent() const { return floodSent_.load(); }

protected:
    ModbusPeerBase(int unit, MappingSizes sizes);
    // Decides how to answer one request frame (PDU starting at `pdu`, the unit
    // byte right before it) and sends the answer through ctx. Returns true when
    // something was sent.
    bool handleRequest(_modbus* ctx, const uint8_t* frame, int frameLength, int headerLength, bool checkUnit);
    void recordOnly(const uint8_t* frame, int frameLength, int headerLength);
    static PeerRequest parseRequest(const uint8_t* frame, int frameLength, int headerLength);
    // The descriptor a flood goes to (the client's connection or the line); -1: none.
    virtual int floodFd() const = 0;
    void stopFlood();
    // Sends a normal reply bent by the current ReplyFault; false when the fault
    // does not apply to this request (then the caller answers normally).
    bool sendFaultyReply(_modbus* ctx, const uint8_t* frame, int frameLength, int headerLength,
                         _modbus_mapping_t* target, const PeerRequest& req);
    void wakeStop();
    int wakeFd() const { return wake_[0]; }
    void resetWake();

    int unit_;
    mutable std::mutex mutex_;
    mutable std::condition_variable seen_;
    std::map<int, _modbus_mapping_t*> mappings_;
    std::vector<PeerRequest> requests_;
    std::map<std::pair<int, int>, int> registerExceptions_;  // (unit, address) -> code
    int rejectWrites_ = 0;
    std::atomic<bool> answering_{true};
    std::atomic<double> replyDelay_{0.0};
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1};
    std::atomic<int> fault_{0};
    std::atomic<int> faultParameter_{0};
    std::atomic<double> lateOnce_{0.0};
    std::atomic<bool> flood_{false};
    std::atomic<int> floodRate_{256};
    std::atomic<std::size_t> floodSent_{0};
    std::thread floodThread_;

private:
    _modbus_mapping_t* mapping(int unit) const;
};

// ---------------------------------------------------------------- TCP

class ModbusTcpPeer : public ModbusPeerBase {
public:
    // Serves on 127.0.0.1 at a free port (or `port` when not 0). With checkUnit,
    // only requests for the constructor's unit (and addUnit() units) are answered;
    // without it every unit identifier reads the primary mapping.
    explicit ModbusTcpPeer(MappingSizes sizes = {}, int unit = 1, bool checkUnit = false, int port = 0);
    ~ModbusTcpPeer() override;

    // start() is called by the constructor; stop() ends the thread, drops the
    // client and closes the listening socket; start() again listens on the same port.
    void start();
    void stop();
    bool running() const { return thread_.joinable(); }
    int port() const { return port_; }
    const std::string& host() const { return host_; }

    // Closes the current client connection (the server keeps listening).
    void dropClient();
    // true: a request is read, recorded, then the connection is closed unanswered.
    void setCloseOnRequest(bool close);
    // Number of client connections accepted so far.
    int connectionsAccepted() const { return accepted_.load(); }
    // The next request is read and recorded, then the connection is closed
    // unanswered; later requests (on a new connection) are answered again.
    void dropConnectionOnce();

private:
    void run();
    int floodFd() const override { return clientFd_.load(); }
    std::atomic<bool> dropOnce_{false};

    std::string host_ = "127.0.0.1";
    int port_;
    bool checkUnit_;
    int listenFd_ = -1;
    std::atomic<int> clientFd_{-1};
    std::atomic<bool> closeOnRequest_{false};
    std::atomic<int> accepted_{0};
    _modbus* ctx_ = nullptr;
    std::thread thread_;
};

// ---------------------------------------------------------------- RTU

class ModbusRtuPeer : public ModbusPeerBase {
public:
    // Slave `unit` on `device` (e.g. SocatPair::pathB()). Frames the requests
    // itself, so requests for other units (and their missing answers) never
    // confuse it. start() is called by the constructor; ok() says whether the
    // device could be opened.
    ModbusRtuPeer(std::string device, int unit = 1, MappingSizes sizes = {}, int baud = 57600);
    // Slave `unit` on a line end that is already open (PtyLine::peerFd()); the
    // descriptor stays the caller's.
    struct LineEnd {
        int fd;
    };
    ModbusRtuPeer(LineEnd line, int unit = 1, MappingSizes sizes = {});
    ~ModbusRtuPeer() override;

    void start();
    void stop();
    bool ok() const { return ctx_ != nullptr; }
    bool running() const { return thread_.joinable(); }
    const std::string& error() const { return error_; }
    // Frames dropped for a CRC error or an unknown function code.
    int badFrames() const { return badFrames_.load(); }

private:
    void run();
    int floodFd() const override { return lineFd_.load(); }
    std::atomic<int> lineFd_{-1};

    std::string device_;
    int baud_;
    int lineEnd_ = -1;  // >= 0: serve this descriptor (a dup of it) instead of opening device_
    std::string error_;
    _modbus* ctx_ = nullptr;
    std::atomic<int> badFrames_{0};
    std::thread thread_;
};
