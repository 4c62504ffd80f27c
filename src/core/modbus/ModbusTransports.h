#pragma once
// The two real transports of the Modbus master: a serial port (RTU) and a TCP
// socket. Both are used blocking on the thread that calls them; their Qt objects
// are created in open(), so a client may be built on one thread and used on another.

#include "ModbusTransport.h"

#include <memory>
#include <string>

class QSerialPort;
class QTcpSocket;

class SerialTransport : public ModbusTransport {
public:
    explicit SerialTransport(std::string portName);
    ~SerialTransport() override;

    void configureSerial(const SerialSettings& settings) override;
    void open() override;
    void close() override;
    bool isOpen() const override;
    void send(const std::vector<uint8_t>& frame) override;
    std::vector<uint8_t> receive(std::size_t count, double timeoutSec) override;
    void discardInput() override;

private:
    [[noreturn]] void fail();

    SerialSettings settings_;
    std::unique_ptr<QSerialPort> port_;
};

class TcpTransport : public ModbusTransport {
public:
    // Bound on connecting and on waiting for one response.
    static constexpr int kTimeoutMs = 5000;
    // Largest response taken in one piece.
    static constexpr std::size_t kMaxFrame = 256;

    TcpTransport(std::string host, int port);
    ~TcpTransport() override;

    void configureTcp(const std::string& host, int port) override;
    void open() override;
    void close() override;
    bool isOpen() const override;
    void send(const std::vector<uint8_t>& frame) override;
    // Returns one MBAP frame (at most min(count, kMaxFrame) bytes), what arrived of
    // it before the time-out, or nothing; throws TransportError when the server
    // closed the connection.
    std::vector<uint8_t> receive(std::size_t count, double timeoutSec) override;
    void discardInput() override;

private:
    // Where the system's socket calls are used directly: one send, then a wait
    // and one read for most replies, instead of Qt's extra polls per exchange.
    // Bytes read past the frame being returned wait in pending_ for the next one.
    std::vector<uint8_t> receiveDirect(std::size_t count, int totalMs);
    [[noreturn]] void failDirect(const std::string& text);

    std::string host_;
    int port_;
    std::unique_ptr<QTcpSocket> socket_;
    std::vector<uint8_t> pending_;
};
