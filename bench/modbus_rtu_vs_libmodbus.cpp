// Single-register reads over Modbus RTU on a socat pseudo-terminal pair at
// 57600 baud: ModbusClient against libmodbus's RTU master, same slave,
// alternating rounds in one run.

#include "BenchRatio.h"
#include "ModbusPeers.h"
#include "modbus/ModbusClient.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// Sets up a slave on path B of the pair, then times two masters that take turns on path A. Each
// round opens its own master, starts the clock once the port is open, reads, stops the clock and
// closes the port for the other side. The values read are summed in soma, so both sides should
// reach the same total. A failure on the libmodbus side is thrown to the catch in main, and the
// result of Imprime_Razao decides the exit code.
int main(int argc, char** argv) {
    const int rounds = 10;
    const int perRound = argc > 1 ? std::atoi(argv[1]) : 200;
    const int registers = 10;  // request i reads register i % 10

    SocatPair pair;
    if (!pair.available()) {
        std::fprintf(stderr, "no pseudo-terminal pair: %s\n", pair.error().c_str());
        return 1;
    }
    ModbusRtuPeer peer(pair.pathB(), 1, MappingSizes{0, 0, registers, 0}, 57600);
    if (!peer.ok()) {
        std::fprintf(stderr, "RTU peer: %s\n", peer.error().c_str());
        return 1;
    }
    // Register 0 holds 1234 and register 9 holds 1387, 13105 over all ten, so a correct round of
    // 200 requests sums to 20 * 13105 = 262100.
    for (int i = 0; i < registers; ++i)
        peer.setHoldingRegister(i, static_cast<uint16_t>(1234 + 17 * i));

    using Clock = std::chrono::steady_clock;

    auto oursRound = [&] {
        Lado_Rodada lado;
        ModbusClient ours(pair.pathA());
        // These settings must match the peer's and those given to modbus_new_rtu below, or the two
        // sides no longer measure the same line.
        ours.baudrate(57600);
        ours.parity(none);
        ours.timeout(1.0);
        ours.connect();
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i)
            lado.soma += ours.read_holdingregisters(i % registers, 1)[0];
        lado.segundos = std::chrono::duration<double>(Clock::now() - t0).count();
        ours.close();
        return lado;
    };
    auto theirsRound = [&] {
        Lado_Rodada lado;
        modbus_t* ctx = modbus_new_rtu(pair.pathA().c_str(), 57600, 'N', 8, 1);
        if (!ctx || modbus_connect(ctx) != 0)
            throw std::runtime_error(std::string("libmodbus open failed: ") + modbus_strerror(errno));
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        uint16_t reg = 0;
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            // libmodbus returns the number of registers read, or -1 on an error, so anything but 1
            // ends the benchmark.
            if (modbus_read_registers(ctx, i % registers, 1, &reg) != 1)
                throw std::runtime_error(std::string("libmodbus read failed: ") + modbus_strerror(errno));
            lado.soma += reg;
        }
        lado.segundos = std::chrono::duration<double>(Clock::now() - t0).count();
        modbus_close(ctx);
        modbus_free(ctx);
        return lado;
    };

    Rodadas r;
    try {
        r = Rodadas_Alternadas(rounds, oursRound, theirsRound);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // The times are in seconds over all rounds: 2 s for 10 * 200 requests prints as 1000
    // us/request.
    const double n = static_cast<double>(rounds) * perRound;
    std::printf("requests per side: %.0f (read 1 holding register, RTU over a pseudo-terminal pair, 57600 baud)\n", n);
    std::printf("ModbusClient: %.2f us/request\n", r.nossos / n * 1e6);
    std::printf("libmodbus:    %.2f us/request\n", r.deles / n * 1e6);
    return Imprime_Razao(r) ? 0 : 1;
}
