// Reads of 100 holding registers over loopback Modbus TCP: ModbusClient against
// libmodbus's own client, same server, alternating rounds in one run.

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
    const int perRound = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int quantity = 100;

    ModbusTcpPeer peer(MappingSizes{0, 0, 200, 0});
    for (int i = 0; i < quantity; ++i)
        peer.setHoldingRegister(i, static_cast<uint16_t>(i * 3));

    ModbusClient ours(peer.host(), peer.port());
    ours.connect();
    // libmodbus and the peer share the one-client-at-a-time server, so each side
    // connects for its own rounds.
    using Clock = std::chrono::steady_clock;
    double oursSec = 0, theirsSec = 0;
    std::vector<double> roundRatios;  // ours/libmodbus, round by round
    long checksum = 0;
    uint16_t regs[125];

    for (int r = 0; r < rounds; ++r) {
        ours.connect();
        auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i)
            checksum += ours.read_holdingregisters(0, quantity)[quantity - 1];
        const double oursRound = std::chrono::duration<double>(Clock::now() - t0).count();
        oursSec += oursRound;
        ours.close();

        modbus_t* ctx = modbus_new_tcp(peer.host().c_str(), peer.port());
        if (!ctx || modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "libmodbus connect failed: %s\n", modbus_strerror(errno));
            return 1;
        }
        t0 = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            if (modbus_read_registers(ctx, 0, quantity, regs) != quantity) {
                std::fprintf(stderr, "libmodbus read failed: %s\n", modbus_strerror(errno));
                return 1;
            }
            checksum += regs[quantity - 1];
        }
        const double theirsRound = std::chrono::duration<double>(Clock::now() - t0).count();
        theirsSec += theirsRound;
        roundRatios.push_back(oursRound / theirsRound);
        modbus_close(ctx);
        modbus_free(ctx);
    }

    const double n = static_cast<double>(rounds) * perRound;
    std::printf("requests per side: %.0f (read 100 holding registers, loopback TCP)\n", n);
    std::printf("ModbusClient: %.2f us/request\n", oursSec / n * 1e6);
    std::printf("libmodbus:    %.2f us/request\n", theirsSec / n * 1e6);
    std::printf("checksum %ld\n", checksum);
    Imprime_Razao(roundRatios, oursSec, theirsSec);
    return 0;
}
