#pragma once
// Modbus master for RTU over a serial line and for Modbus TCP.
//
// One object talks one transport, fixed at construction. Requests throw the
// errors of ModbusException.h; see ModbusClient.cpp for the exact rules.

#include "ModbusException.h"
#include "ModbusTransport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Escuta_Modbus;

enum Parity { even = 0, odd = 1, none = 2 };
enum Stopbits { one = 0, two = 1, onePointFive = 2 };

class ModbusClient {
public:
    enum class Mode { RTU, TCP, Unbound };

    // RTU client on the named serial port (9600 baud, even parity, one stop bit,
    // time-out 5 s, unit 1); the port is opened by connect().
    explicit ModbusClient(const std::string& serialPort);
    // TCP client for a server; the socket connects in connect().
    ModbusClient(const std::string& ipAddress, int port);
    // Arguments of no known form (a port given as text): bound to no transport;
    // connect() does nothing and every request fails.
    ModbusClient(const std::string& ipAddress, const std::string& port);
    // Test and fuzz seam: any transport, in RTU or TCP framing.
    ModbusClient(std::unique_ptr<ModbusTransport> transport, Mode mode);
    ~ModbusClient();

    ModbusClient(const ModbusClient&) = delete;
    ModbusClient& operator=(const ModbusClient&) = delete;

    // Setters (no getters besides is_connected()).
    void port(int port);
    void ipaddress(const std::string& address);
    void unitidentifier(int unit);
    void baudrate(int baud);
    void parity(int parity);
    void stopbits(int stopbits);
    void timeout(double seconds);

    bool is_connected() const;
    // The serial port is open or the TCP socket connected (either mode).
    bool port_open() const;
    void connect();
    void close();

    std::vector<bool> read_coils(int startingAddress, int quantity);
    std::vector<bool> read_discreteinputs(int startingAddress, int quantity);
    std::vector<int> read_holdingregisters(int startingAddress, int quantity);
    std::vector<int> read_inputregisters(int startingAddress, int quantity);
    bool write_single_coil(int address, bool value);
    bool write_single_register(int address, int value);
    bool write_multiple_coils(int startingAddress, const std::vector<bool>& values);
    bool write_multiple_registers(int startingAddress, const std::vector<int>& values);

    Mode mode() const { return mode_; }
    uint32_t transactionCounter() const { return transactionIdentifier_; }

private:
    enum class Kind { Read, SingleCoil, SingleRegister };

    void beginRequest();
    void startFrame(uint8_t function);
    void put16(int value);
    const std::vector<uint8_t>& transact(std::size_t replyPduLength, Kind kind);
    const std::vector<uint8_t>& transactEscutado(std::size_t replyPduLength, Kind kind, Escuta_Modbus& escuta);
    const std::vector<uint8_t>& troca(std::size_t replyPduLength, Kind kind);
    std::vector<bool> readBits(uint8_t function, int startingAddress, int quantity);
    std::vector<int> readRegisters(uint8_t function, int startingAddress, int quantity);
    bool writeResult() const;

    Mode mode_;
    std::unique_ptr<ModbusTransport> transport_;
    std::string serialPort_;
    std::string ipAddress_;
    int tcpPort_ = 502;
    int unitIdentifier_ = 1;
    int baudrate_ = 9600;
    int parity_ = even;
    int stopbits_ = one;
    double timeout_ = 5.0;
    double openTimeout_ = 5.0;  // serial time-out in force since the last connect()
    uint32_t transactionIdentifier_ = 0;
    bool connected_ = false;
    std::vector<uint8_t> frame_;  // request being built, reused between requests
    std::vector<uint8_t> reply_;  // last response, reused between requests
    std::size_t dataOffset_ = 0;  // first data byte of reply_ (3 RTU, 9 TCP)
};

// Register pairs are low word first.
std::array<int, 2> convert_double_to_two_registers(int32_t value);
std::array<int, 2> convert_float_to_two_registers(float value);
int32_t convert_registers_to_double(const std::vector<int>& registers);
std::vector<float> convert_registers_to_float(const std::vector<int>& registers);

// CRC-16/MODBUS over `len` bytes (initial 0xFFFF, reflected polynomial 0xA001).
uint16_t modbus_crc16(const uint8_t* data, std::size_t len);
