// Single-register reads over Modbus RTU on a socat pseudo-terminal pair at
// 57600 baud: ModbusClient against libmodbus's RTU master, same slave,
// alternating rounds in one run.

#include "BenchRatio.h"
#include "ModbusPeers.h"
#include "modbus/ModbusClient.h"

#include <modbus/modbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = 10;
    const int perRound = argc > 1 ? std::atoi(argv[1]) : 200;

    SocatPair pair;
    if (!pair.available()) {
        std::fprintf(stderr, "no pseudo-terminal pair: %s\n", pair.error().c_str());
        return 1;
    }
    ModbusRtuPeer peer(pair.pathB(), 1, MappingSizes{0, 0, 10, 0}, 57600);
    if (!peer.ok()) {
        std::fprintf(stderr, "RTU peer: %s\n", peer.error().c_str());
        return 1;
    }
    peer.setHoldingRegister(0, 1234);

    using Clock = std::chrono::steady_clock;
    double oursSec = 0, theirsSec = 0;
    std::vector<double> roundRatios;  // ours/libmodbus, round by round
    long checksum = 0;

    for (int r = 0; r < rounds; ++r) {
        ModbusClient ours(pair.pathA());
        ours.baudrate(57600);
        ours.parity(none);
        ours.timeout(1.0);
        ours.connect();
        auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i)
            checksum += ours.read_holdingregisters(0, 1)[0];
        const double oursRound = std::chrono::duration<double>(Clock::now() - t0).count();
        oursSec += oursRound;
        ours.close();

        modbus_t* ctx = modbus_new_rtu(pair.pathA().c_str(), 57600, 'N', 8, 1);
        if (!ctx || modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "libmodbus open failed: %s\n", modbus_strerror(errno));
            return 1;
        }
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        uint16_t reg = 0;
        t0 = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            if (modbus_read_registers(ctx, 0, 1, &reg) != 1) {
                std::fprintf(stderr, "libmodbus read failed: %s\n", modbus_strerror(errno));
                return 1;
            }
            checksum += reg;
        }
        const double theirsRound = std::chrono::duration<double>(Clock::now() - t0).count();
        theirsSec += theirsRound;
        roundRatios.push_back(oursRound / theirsRound);
        modbus_close(ctx);
        modbus_free(ctx);
    }

    const double n = static_cast<double>(rounds) * perRound;
    std::printf("requests per side: %.0f (read 1 holding register, RTU over a pseudo-terminal pair, 57600 baud)\n", n);
    std::printf("ModbusClient: %.2f us/request\n", oursSec / n * 1e6);
    std::printf("libmodbus:    %.2f us/request\n", theirsSec / n * 1e6);
    std::printf("checksum %ld\n", checksum);
    Imprime_Razao(roundRatios, oursSec, theirsSec);
    return 0;
}
