// Start of the tq-coletor program with a big on-disk MQTT queue left by an
// earlier run, against the same start with an empty queue: process start to
// READY=1 (sd_notify, read on a datagram socket of this program given as
// NOTIFY_SOCKET), 300 TQ4 relays on two Modbus TCP gateways of the relay
// emulator, the broker away. Runs alternate; medians; ratio = big over empty.
// Also the peak resident memory of each (VmHWM, read once the big queue is
// loaded and the program says how many messages it found).
//
//   queue_start [queue MB, default 250] [runs per side, default 3]
#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "coletor/Fila_Disco.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator executable"
#endif
#ifndef TQ_COLETOR_PATH
#error "TQ_COLETOR_PATH must name the tq-coletor program"
#endif

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

// Builds two collector configurations that differ only in their cache folder, one filled
// beforehand through Fila_Disco and one empty, and measures starts of the program with each.
// Executa does one start: it binds the notify socket, launches the program, waits for the
// readiness message, reads the peak memory and ends the program. main runs the starts in pairs,
// one after the other since they share the socket path and the log folder, then prints medians.
// The relay emulators stay up for all runs, and their ports must be known before the
// configurations are written.
constexpr int RELES = 300;
// RELES must be a multiple of this: main starts RELES / POR_GATEWAY emulators, and a remainder
// would leave relays on a line that has no port.
constexpr int POR_GATEWAY = 150;

// The figures count only when ok is true; a start that fails at any stage comes back with ok
// false.
struct Medida {
    bool ok = false;
    double pronto_ms = 0;  // start to READY=1
    long pico_kib = 0;     // VmHWM once the queue was loaded
};

// The process must still be running, since its status entry goes away with it; 0 means that no
// peak was found.
long Pico_KiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(f, l);)
        if (l.rfind("VmHWM:", 0) == 0)
            return std::atol(l.c_str() + 6);
    return 0;
}

fs::path Configuracao(const fs::path& pasta, const std::vector<int>& portas, int porta_broker, const fs::path& cache) {
    std::ostringstream s;
    s << "[site]\nname = \"bancada\"\nlog_dir = \"" << (pasta / "log").string() << "\"\n\n";
    for (std::size_t g = 0; g < portas.size(); ++g)
        s << "[[line]]\nname = \"gw" << g << "\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " << portas[g]
          << "\npoll_ms = 200\n\n";
    // Relays fill one gateway before the next: i = 149 is trafo-150 on gw0, unit 150, and i = 150
    // is trafo-151 on gw1, unit 1.
    for (int i = 0; i < RELES; ++i)
        s << "[[relay]]\nname = \"trafo-" << i + 1 << "\"\nmodel = \"TQ4\"\nline = \"gw" << i / POR_GATEWAY
          << "\"\nunit = " << i % POR_GATEWAY + 1 << "\n\n";
    s << "[mqtt]\nurl = \"mqtt://127.0.0.1:" << porta_broker << "\"\nclient_id = \"bancada\"\ncache_dir = \""
      << cache.string() << "\"\ncache_max_mb = 1024\n";
    // The name comes from the cache folder, so the two configurations do not overwrite each other.
    const fs::path cfg = pasta / ("coletor-" + cache.filename().string() + ".toml");
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the program is started with it.
    std::ofstream(cfg) << s.str();
    return cfg;
}

// One start: until READY=1, then (big queue) until the program said what it found.
Medida Executa(const fs::path& pasta, const fs::path& cfg, bool esperar_carga) {
    Medida m;
    const fs::path sock = pasta / "notify.sock";
    // The socket file outlives the descriptor of the previous run, and bind fails on a path that
    // exists.
    fs::remove(sock);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
    // Bound before the program starts, so that a readiness message sent early waits in the socket
    // instead of being lost.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return m;
    const auto inicio = Relogio::now();
    ChildProcess p({TQ_COLETOR_PATH, cfg.string()},
                   {pasta.string(), (pasta / "coletor.txt").string(), {{"NOTIFY_SOCKET", sock.string()}}});
    const auto limite = inicio + std::chrono::seconds(300);
    // Also ends when the program exits early, which leaves ok false without waiting out the 300 s.
    while (!m.ok && Relogio::now() < limite && p.running()) {
        pollfd q{fd, POLLIN, 0};
        // The 100 ms wait bounds how late an exit or the time limit is noticed; a message wakes
        // the poll at once, so it does not round the measured time.
        if (::poll(&q, 1, 100) <= 0)
            continue;
        char b[512];
        const ssize_t n = ::recv(fd, b, sizeof b - 1, 0);
        // One datagram may carry several assignments, so the text is searched rather than compared
        // whole.
        if (n > 0 && std::string(b, static_cast<std::size_t>(n)).find("READY=1") != std::string::npos) {
            m.ok = true;
            m.pronto_ms = std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
        }
    }
    ::close(fd);
    // The big queue may still be loading after READY=1, so the peak is read only once the output
    // reports the messages found; the inner loop allows 3000 * 100 ms = 300 s for that. An empty
    // queue gives no such report, and its run gets a fixed 2 s.
    if (m.ok && esperar_carga)
        m.ok = p.waitForLine("info: MQTT: ", 300) &&
               [&] {
                   for (int i = 0; i < 3000; ++i) {
                       if (p.output().find("by an earlier run go out first") != std::string::npos)
                           return true;
                       std::this_thread::sleep_for(std::chrono::milliseconds(100));
                   }
                   return false;
               }();
    else if (m.ok)
        std::this_thread::sleep_for(std::chrono::seconds(2));
    // Has to come before terminate, while the process still has a status entry.
    m.pico_kib = Pico_KiB(p.pid());
    p.terminate(30);
    if (!m.ok)
        std::fprintf(stderr, "a start failed:\n%s\n", p.output().c_str());
    return m;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; an even
// count gives the mean of the middle two.
double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 250;
    // At least one run per side, even for text that atoi reads as 0, so the medians have a value
    // to work on.
    const int execucoes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::string modelo = (fs::temp_directory_path() / "tq_queue_start_XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside modelo itself, so the path is taken from it only
    // afterwards.
    if (!::mkdtemp(modelo.data()))
        return 1;
    const fs::path pasta = modelo;
    int rc = 0;
    {
        // Two gateways of 150 relays each.
        std::vector<std::unique_ptr<ChildProcess>> emuladores;
        std::vector<int> portas;
        for (int g = 0; g < RELES / POR_GATEWAY; ++g) {
            emuladores.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
                RELAY_EMULATOR_PATH, "--tcp", "0", "--relay", "tq4:1-" + std::to_string(POR_GATEWAY), "--fixed"}));
            std::string pronto;
            if (!emuladores.back()->waitForLine("relay emulator ready: ", 10.0, &pronto)) {
                std::fprintf(stderr, "the relay emulator did not start\n");
                return 1;
            }
            portas.push_back(std::atoi(pronto.c_str() + pronto.find("127.0.0.1:") + 10));
        }
        const int porta_broker = Porta_Livre();  // nobody there: the queue only grows

        // The big queue: events of the 300 relays as the collector makes them, and their counters.
        const fs::path grande = pasta / "grande", vazia = pasta / "vazia";
        std::uint64_t mensagens = 0;
        {
            // The queue object lives only in this block, and is gone before a collector opens the
            // same folder.
            std::string erro;
            // The ull matters: 2048 << 20 is 2^31, one more than an int holds.
            auto f = tq::coletor::Fila_Disco::Abre(grande, 2048ull << 20, &erro);
            if (!f) {
                std::fprintf(stderr, "%s\n", erro.c_str());
                return 1;
            }
            const auto t0 = Relogio::now();
            // The size is checked once per 10000 messages, so the queue ends at or somewhat above
            // the target; 250 MB means 262144000 bytes here.
            while (f->Bytes() < (mb << 20)) {
                for (int k = 0; k < 10000; ++k, ++mensagens) {
                    // Messages go round the relays: number 5 is for trafo-6, with sensor 2, bit 1
                    // and on true, and number 300 is for trafo-1 again, with that relay's next
                    // sequence number.
                    const std::string rele = "trafo-" + std::to_string(mensagens % RELES + 1);
                    const std::uint64_t seq = f->Proximo_Numero(rele);
                    f->Acrescenta({"tq/bancada/" + rele + "/event",
                                   "{\"seq\":" + std::to_string(seq) + ",\"ts\":" + std::to_string(1800000000000 + mensagens) +
                                       ",\"kind\":\"alarm\",\"sensor\":" + std::to_string(mensagens % 4 + 1) +
                                       ",\"bit\":" + std::to_string(mensagens % 4) + ",\"on\":" +
                                       (mensagens % 2 ? "true" : "false") + ",\"temperature\":141.2}",
                                   1, false, true});
                }
                f->Grava_Agora();
            }
            std::printf("queue of %.0f MB, %llu events of %d relays, written in %.1f s\n", f->Bytes() / 1048576.0,
                        static_cast<unsigned long long>(mensagens), RELES,
                        std::chrono::duration<double>(Relogio::now() - t0).count());
        }
        const fs::path cfg_grande = Configuracao(pasta, portas, porta_broker, grande);
        const fs::path cfg_vazia = Configuracao(pasta, portas, porta_broker, vazia);
        std::vector<double> t_grande, t_vazia, razoes;
        long pico_grande = 0, pico_vazia = 0;
        for (int i = 0; i < execucoes && rc == 0; ++i) {
            Medida a, b;
            // The order within a pair swaps each time, so neither side always gains from running
            // second.
            if (i % 2 == 0) {
                a = Executa(pasta, cfg_grande, true);
                b = Executa(pasta, cfg_vazia, false);
            } else {
                b = Executa(pasta, cfg_vazia, false);
                a = Executa(pasta, cfg_grande, true);
            }
            // With the broker away a run can leave messages of its own, and the next empty start
            // must not find them. The big queue is kept from run to run.
            fs::remove_all(vazia);
            if (!a.ok || !b.ok) {
                rc = 1;
                break;
            }
            t_grande.push_back(a.pronto_ms);
            t_vazia.push_back(b.pronto_ms);
            // The final ratio is the median of these per-pair ratios, not the ratio of the
            // medians: pairs 900/300, 1000/400 and 1200/300 give 3.0, where the medians would give
            // 1000/300 = 3.33.
            razoes.push_back(a.pronto_ms / b.pronto_ms);
            pico_grande = std::max(pico_grande, a.pico_kib);
            pico_vazia = std::max(pico_vazia, b.pico_kib);
            std::printf("run %d: READY after %.0f ms with the big queue, %.0f ms with an empty one\n", i + 1,
                        a.pronto_ms, b.pronto_ms);
        }
        if (rc == 0) {
            std::printf("READY, medians: %.0f ms with the big queue, %.0f ms with an empty one\n", Mediana(t_grande),
                        Mediana(t_vazia));
            std::printf("peak resident memory: %.1f MiB with the big queue (loaded), %.1f MiB with an empty one: "
                        "the queue's own %.1f MiB\n",
                        pico_grande / 1024.0, pico_vazia / 1024.0, (pico_grande - pico_vazia) / 1024.0);
            std::printf("ratio=%.3f\n", Mediana(razoes));
        }
        for (auto& e : emuladores)
            e->terminate(5);
    }
    std::error_code ec;
    // With ec given, a failed removal does not throw and leaves the exit code as it was.
    fs::remove_all(pasta, ec);
    return rc;
}
