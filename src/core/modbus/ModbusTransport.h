#pragma once
// The byte pipe under the Modbus master. The serial and TCP transports live in
// ModbusTransports.cpp; tests and fuzz targets plug in fakes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SerialSettings {
    std::string portName;
    int baudrate = 9600;
    int parity = 0;        // Parity code: 0 even, 1 odd, 2 none; anything else: no parity
    int stopbits = 0;      // Stopbits code: 0 one, 1 two, 2 one and a half; anything else: one
    double timeout = 5.0;  // seconds, read and write
};

class ModbusTransport {
public:
    virtual ~ModbusTransport() = default;

    // Opens the port or connects the socket; throws TransportError on failure.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Sends all bytes; throws TransportError on failure.
    virtual void send(const std::vector<uint8_t>& frame) = 0;

    // Serial: reads until `count` bytes arrived or `timeoutSec` passed; returns what
    // arrived (possibly fewer). TCP: returns one whole MBAP frame (at most `count`
    // bytes), or what arrived before the time-out; throws TransportError when the
    // peer closed the connection.
    virtual std::vector<uint8_t> receive(std::size_t count, double timeoutSec) = 0;

    // Drops whatever is waiting unread (stale bytes of an earlier exchange). At
    // most kMaxDrainBytes are dropped; a peer that keeps sending past that makes
    // it throw InputFloodException.
    virtual void discardInput() {}

    static constexpr std::size_t kMaxDrainBytes = 4096;
    static constexpr int kMaxDrainMs = 50;

    // Line settings for the next open(); a serial transport uses them, others ignore them.
    virtual void configureSerial(const SerialSettings&) {}
    // Server for the next open(); a TCP transport uses it, others ignore it.
    virtual void configureTcp(const std::string& /*host*/, int /*port*/) {}
};
