/*
 * Drives one Modbus client request per input and feeds the client the rest of the input as the
 * line's answer. The first six bytes give the request kind, address, quantity and unit; the
 * transport hands out the remaining bytes in order and counts what is sent. Results and the
 * expected exceptions are folded into one volatile sum, so the calls stay observable. An exception
 * of another type leaves run and ends the fuzz run as a finding.
 */
#pragma once
// Shared body of the Modbus response fuzz targets: the first bytes choose a
// request, the rest is what the line answers.

#include "modbus/ModbusClient.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace fuzzmodbus {

class ScriptedTransport : public ModbusTransport {
public:
    ScriptedTransport(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void send(const std::vector<uint8_t>& frame) override { sentBytes += frame.size(); }
    std::vector<uint8_t> receive(std::size_t count, double) override {
        // Once the script runs short the answer is cut, then empty, without waiting for the
        // timeout.
        const std::size_t n = std::min(count, size_ - pos_);
        std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    std::size_t sentBytes = 0;

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool open_ = true;
};

inline int run(const uint8_t* data, std::size_t size, ModbusClient::Mode mode) {
    if (size < 6)
        return 0;
    const uint8_t kind = data[0] % 8;
    // Bytes FF FF give address -1.
    const int address = static_cast<int16_t>(data[1] << 8 | data[2]);             // negatives too
    // The range is -50 to 2049: bytes 07 D0 are 2000 and give 1950.
    const int quantity = static_cast<int>((data[3] << 8 | data[4]) % 2100) - 50;  // around the limits
    const int unit = data[5];
    auto transport = std::make_unique<ScriptedTransport>(data + 6, size - 6);
    // The client takes ownership of the transport; this pointer stays valid only while client
    // lives, long enough to read sentBytes at the end.
    ScriptedTransport* line = transport.get();
    ModbusClient client(std::move(transport), mode);
    client.unitidentifier(unit);
    client.timeout(0.01);

    volatile long sink = 0;
    try {
        switch (kind) {
        case 0:
            for (bool b : client.read_coils(address, quantity))
                sink = sink + b;
            break;
        case 1:
            for (bool b : client.read_discreteinputs(address, quantity))
                sink = sink + b;
            break;
        case 2:
            for (int v : client.read_holdingregisters(address, quantity))
                sink = sink + v;
            break;
        case 3:
            for (int v : client.read_inputregisters(address, quantity))
                sink = sink + v;
            break;
        case 4:
            sink = sink + client.write_single_coil(address, quantity & 1);
            break;
        case 5:
            sink = sink + client.write_single_register(address, quantity);
            break;
        case 6: {
            // A negative quantity gives an empty list, otherwise 0 to 299 coils.
            std::vector<bool> coils(static_cast<std::size_t>(quantity < 0 ? 0 : quantity % 300));
            for (std::size_t i = 0; i < coils.size(); ++i)
                coils[i] = (i * 7 + unit) % 3 == 0;
            sink = sink + client.write_multiple_coils(address, coils);
            break;
        }
        default: {
            std::vector<int> regs(static_cast<std::size_t>(quantity < 0 ? 0 : quantity % 130));
            for (std::size_t i = 0; i < regs.size(); ++i)
                regs[i] = static_cast<int>(i * 4099 + unit);
            // Values pass 65535 from index 16 on (16 * 4099 = 65584), so registers too large for
            // 16 bits are tried as well.
            sink = sink + client.write_multiple_registers(address, regs);
            break;
        }
        }
    } catch (const ModbusException& e) {
        sink = sink + static_cast<long>(e.message.size());
    } catch (const std::invalid_argument& e) {
        sink = sink + 1;
    } catch (const TransportError&) {
        sink = sink + 2;
    } catch (const std::runtime_error& e) {
        sink = sink + 3;  // "Read Timeout"
    }
    sink = sink + static_cast<long>(line->sentBytes);
    // The mask makes the result 0 for every input, as libFuzzer expects of a normal run, while
    // still reading sink.
    return static_cast<int>(sink & 0);
}

}  // namespace fuzzmodbus
