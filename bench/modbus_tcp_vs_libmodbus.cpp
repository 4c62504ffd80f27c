// Reads of 100 holding registers over loopback Modbus TCP: ModbusClient against
// libmodbus's own client, same server, alternating rounds in one run.

#include "BenchRatio.h"
#include "ModbusPeers.h"
#include "modbus/ModbusClient.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

// Serves a block of known registers from a local peer and times how long each client takes to read
// it whole, over and over. Our client object is reused and reconnected each round, while the
// libmodbus context is made and freed each round. Connecting stays outside the timed span on both
// sides. Register values are summed as they arrive, which adds the same work to each side and
// gives totals that can be compared.
int main(int argc, char** argv) {
    const int rounds = 10;
    const int perRound = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int quantity = 100;

    ModbusTcpPeer peer(MappingSizes{0, 0, 200, 0});
    // Register i holds 3 * i, so one read sums to 3 * 4950 = 14850, and a correct round of 2000
    // reads to 29700000.
    for (int i = 0; i < quantity; ++i)
        peer.setHoldingRegister(i, static_cast<uint16_t>(i * 3));

    // libmodbus and our client share the one-client-at-a-time server, so each
    // side connects for its own rounds.
    using Clock = std::chrono::steady_clock;
    ModbusClient ours(peer.host(), peer.port());

    auto oursRound = [&] {
        Lado_Rodada lado;
        ours.connect();
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            const std::vector<int> v = ours.read_holdingregisters(0, quantity);
            lado.soma += std::accumulate(v.begin(), v.end(), 0LL);
        }
        lado.segundos = std::chrono::duration<double>(Clock::now() - t0).count();
        ours.close();
        return lado;
    };
    auto theirsRound = [&] {
        Lado_Rodada lado;
        modbus_t* ctx = modbus_new_tcp(peer.host().c_str(), peer.port());
        if (!ctx || modbus_connect(ctx) != 0)
            throw std::runtime_error(std::string("libmodbus connect failed: ") + modbus_strerror(errno));
        // 125 is the most registers one Modbus read may return; quantity must not go above it, or
        // the call fails.
        uint16_t regs[125];
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            // A result other than the full quantity is an error, so a failed read never adds stale
            // values to the sum.
            if (modbus_read_registers(ctx, 0, quantity, regs) != quantity)
                throw std::runtime_error(std::string("libmodbus read failed: ") + modbus_strerror(errno));
            lado.soma += std::accumulate(regs, regs + quantity, 0LL);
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

    const double n = static_cast<double>(rounds) * perRound;
    std::printf("requests per side: %.0f (read 100 holding registers, loopback TCP)\n", n);
    std::printf("ModbusClient: %.2f us/request\n", r.nossos / n * 1e6);
    std::printf("libmodbus:    %.2f us/request\n", r.deles / n * 1e6);
    return Imprime_Razao(r) ? 0 : 1;
}
