// The site collector polling a fleet: 32 relays on 4 lines (two serial lines on
// socat pseudo-terminal pairs at 57600 baud, two Modbus TCP gateways), 8 relays
// of the three models on each, served by the relay emulator with its answers
// paced to the line (a pseudo-terminal and loopback carry bytes at once; a
// gateway's own RS-485 line runs at 57600 too). The collector runs in this
// process.
//
// A line's floor per cycle: the bytes of its requests and answers on an RS-485
// line (RTU frames; a start bit, eight data bits, one stop bit) plus the
// prescribed pause poll_ms; the collector adds no other pause between frames.
// The measured cycle: the wall time between the ends of successive full
// cycles, pause included. The lines run in parallel: the site's floor is its
// slowest line's, and ratio = the slowest measured cycle over the site's floor.
// Also: readings per second, CPU seconds of this process per 1000 readings, and
// resident memory with 32 and with 256 relays.
//
//   fleet_cycle [seconds measured, default 20] [poll_ms, default 200]
#include "ChildProcess.h"
#include "ModbusPeers.h"
#include "coletor/Coletor.h"
#include "coletor/Registro_Servico.h"
#include "registers/Equipamentos.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator executable"
#endif

namespace fs = std::filesystem;
using namespace tq::coletor;

namespace {

constexpr int BAUD = 57600;
constexpr double BITS_POR_CARACTERE = 10;  // start, 8 data, no parity, 1 stop
constexpr int LINHAS = 4;                  // 2 serial, 2 TCP
constexpr int MBAP_MENOS_RTU = 4;          // a TCP frame's header (7) against unit and CRC (3)

double Agora() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Cpu() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long Rss_KiB() {
    std::ifstream f("/proc/self/status");
    for (std::string l; std::getline(f, l);)
        if (l.rfind("VmRSS:", 0) == 0)
            return std::atol(l.c_str() + 6);
    return 0;
}

// n relays per line: TQ4, TQ3 and TQ9 in turn (half of them TQ4).
std::string Lista(int n) {
    std::string s;
    for (int u = 1; u <= n; ++u) {
        const char* m = u % 4 == 1 || u % 4 == 3 ? "tq4" : u % 4 == 2 ? "tq3" : "tq9";
        s += (s.empty() ? "" : ",") + std::string(m) + ":" + std::to_string(u);
    }
    return s;
}
int Modelo_Da_Lista(int u) { return u % 4 == 1 || u % 4 == 3 ? EQ_TQ4 : u % 4 == 2 ? EQ_TQ3 : EQ_TQ9; }

// The emulators of a fleet and the collector's configuration for them.
class Frota {
public:
    Frota(int por_linha, int poll_ms, const fs::path& log) {
        config.site = "bancada";
        config.log_dir = log.string();
        for (int l = 0; l < LINHAS; ++l) {
            const bool serial = l < 2;
            std::vector<std::string> args{RELAY_EMULATOR_PATH,  "--relay",    Lista(por_linha), "--baud",
                                          std::to_string(BAUD), "--wire-time"};
            Config_Linha c;
            c.nome = (serial ? "rs485-" : "gw-") + std::to_string(l + 1);
            c.serial = serial;
            c.baud = BAUD;
            c.paridade = 2;  // none
            c.poll_ms = poll_ms;
            c.timeout_ms = 1000;
            if (serial) {
                pares_.push_back(std::make_unique<SocatPair>());
                if (!pares_.back()->available()) {
                    erro = "socat pseudo-terminal pair unavailable: " + pares_.back()->error();
                    return;
                }
                args.insert(args.end(), {"--serial", pares_.back()->pathB()});
                c.porta = pares_.back()->pathA();
            } else {
                args.insert(args.end(), {"--tcp", "0"});
                c.host = "127.0.0.1";
            }
            emuladores_.push_back(std::make_unique<ChildProcess>(args));
            std::string pronto;
            if (!emuladores_.back()->waitForLine("relay emulator ready: ", 10.0, &pronto)) {
                erro = "the relay emulator did not start: " + emuladores_.back()->output();
                return;
            }
            if (!serial)
                c.porta_tcp = std::atoi(pronto.c_str() + pronto.find("127.0.0.1:") + 10);
            for (int u = 1; u <= por_linha; ++u)
                config.reles.push_back({c.nome + "-u" + std::to_string(u), Modelo_Da_Lista(u), c.nome, u});
            config.linhas.push_back(c);
        }
    }
    ~Frota() {
        for (auto& e : emuladores_)
            e->terminate(5.0);
    }

    Configuracao config;
    std::string erro;

private:
    std::vector<std::unique_ptr<SocatPair>> pares_;
    std::vector<std::unique_ptr<ChildProcess>> emuladores_;
};

struct Amostra {
    std::uint64_t ciclos = 0, bytes = 0, pedidos = 0, leituras = 0;
};
Amostra Le(const Linha& l) {
    const auto& f = l.Figuras();
    return {f.ciclos.load(), f.bytes_enviados.load() + f.bytes_recebidos.load(), f.pedidos.load(), f.leituras.load()};
}

// Waits until every line ended `n` more full cycles (false after `limite` s).
bool Espera_Ciclos(const Coletor& c, std::uint64_t n, double limite) {
    std::vector<std::uint64_t> alvo;
    for (const auto& l : c.Linhas())
        alvo.push_back(l->Figuras().ciclos.load() + n);
    const double fim = Agora() + limite;
    while (Agora() < fim) {
        bool todas = true;
        for (std::size_t i = 0; i < alvo.size(); ++i)
            todas = todas && c.Linhas()[i]->Figuras().ciclos.load() >= alvo[i];
        if (todas)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const double segundos = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int poll_ms = argc > 2 ? std::atoi(argv[2]) : 200;
    if (!(segundos > 0) || poll_ms < 0) {
        std::fprintf(stderr, "usage: fleet_cycle [seconds measured] [poll_ms]\n");
        return 2;
    }
    if (!SocatPair::socatInstalled()) {
        std::fprintf(stderr, "fleet_cycle: socat is not installed (scripts/install-deps.sh)\n");
        return 1;
    }
    // The collector's own messages (lines opened ...) would drown the figures.
    Troca_Receptor_Registro([](Nivel n, const std::string& t) {
        if (n == Nivel::Erro)
            std::fprintf(stderr, "collector: %s\n", t.c_str());
    });
    char modelo[] = "/tmp/tq_fleet_cycle_XXXXXX";
    if (!::mkdtemp(modelo)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path pasta = modelo;
    const long rss_inicio = Rss_KiB();
    long rss_32 = 0, rss_256 = 0;
    double razao = 0;
    int status = 0;
    {
        Frota frota(8, poll_ms, pasta / "32");
        if (!frota.erro.empty()) {
            std::fprintf(stderr, "fleet_cycle: %s\n", frota.erro.c_str());
            return 1;
        }
        Coletor coletor(frota.config);
        coletor.Inicia();
        // Warm-up: every relay judged, files open.
        if (!Espera_Ciclos(coletor, 2, 60)) {
            std::fprintf(stderr, "fleet_cycle: the lines did not complete their first cycles\n");
            return 1;
        }
        // From the end of a cycle of each line to the end of its last cycle
        // within the measured time.
        const std::size_t n = coletor.Linhas().size();
        std::vector<Amostra> a(n), b(n);
        std::vector<double> ta(n, 0), tb(n, 0);
        std::vector<bool> comecou(n, false);
        std::vector<std::uint64_t> visto(n);
        for (std::size_t i = 0; i < n; ++i)
            visto[i] = coletor.Linhas()[i]->Figuras().ciclos.load();
        const double cpu0 = Cpu(), t0 = Agora();
        std::uint64_t leituras0 = 0;
        for (const auto& l : coletor.Linhas())
            leituras0 += Le(*l).leituras;
        while (Agora() - t0 < segundos) {
            for (std::size_t i = 0; i < n; ++i) {
                const Amostra s = Le(*coletor.Linhas()[i]);
                if (s.ciclos == visto[i])
                    continue;
                visto[i] = s.ciclos;
                (comecou[i] ? b[i] : a[i]) = s;
                (comecou[i] ? tb[i] : ta[i]) = Agora();
                comecou[i] = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double t1 = Agora(), cpu1 = Cpu();
        std::uint64_t leituras1 = 0;
        for (const auto& l : coletor.Linhas())
            leituras1 += Le(*l).leituras;
        rss_32 = Rss_KiB();

        double medido_site = 0, piso_site = 0;
        std::printf("line      cycles  measured cycle  floor (wire + pause)  ratio\n");
        for (std::size_t i = 0; i < n; ++i) {
            const Linha& l = *coletor.Linhas()[i];
            const std::uint64_t ciclos = b[i].ciclos - a[i].ciclos;
            if (ciclos == 0) {
                std::fprintf(stderr, "fleet_cycle: line %s completed no cycle in %.0f s\n", l.Config().nome.c_str(),
                             segundos);
                status = 1;
                continue;
            }
            const double medido = (tb[i] - ta[i]) / ciclos;
            double bytes = static_cast<double>(b[i].bytes - a[i].bytes) / ciclos;
            if (!l.Config().serial)  // as RTU frames on the gateway's line: a request and its answer each
                bytes -= 2.0 * MBAP_MENOS_RTU * static_cast<double>(b[i].pedidos - a[i].pedidos) / ciclos;
            const double fio = bytes * BITS_POR_CARACTERE / BAUD;
            const double piso = fio + l.Config().poll_ms / 1000.0;
            std::printf("%-8s %7llu  %11.1f ms  %7.1f + %5d ms  %8.3f\n", l.Config().nome.c_str(),
                        static_cast<unsigned long long>(ciclos), medido * 1e3, fio * 1e3, l.Config().poll_ms,
                        medido / piso);
            medido_site = std::max(medido_site, medido);
            piso_site = std::max(piso_site, piso);
        }
        const double leituras = static_cast<double>(leituras1 - leituras0);
        std::printf("relays %zu on %zu lines at %d baud, poll_ms %d\n", coletor.Reles().size(), n, BAUD, poll_ms);
        std::printf("site: slowest measured cycle %.1f ms, site floor %.1f ms\n", medido_site * 1e3, piso_site * 1e3);
        std::printf("readings per second %.0f (registers read)\n", leituras / (t1 - t0));
        std::printf("CPU seconds per 1000 readings %.4f\n", leituras > 0 ? (cpu1 - cpu0) / (leituras / 1000) : 0.0);
        razao = piso_site > 0 ? medido_site / piso_site : 0;
        coletor.Para();
    }
    {
        // 256 relays: 64 a line, the same models; one full cycle of every line.
        Frota frota(64, poll_ms, pasta / "256");
        if (!frota.erro.empty()) {
            std::fprintf(stderr, "fleet_cycle: %s\n", frota.erro.c_str());
            return 1;
        }
        Coletor coletor(frota.config);
        coletor.Inicia();
        if (!Espera_Ciclos(coletor, 2, 120)) {
            std::fprintf(stderr, "fleet_cycle: 256 relays: the lines did not complete two cycles\n");
            status = 1;
        }
        rss_256 = Rss_KiB();
        coletor.Para();
    }
    std::printf("resident memory: %ld KiB at start, %ld KiB with 32 relays, %ld KiB with 256 relays\n", rss_inicio,
                rss_32, rss_256);
    std::printf("memory per relay (256 against 32) %.1f KiB\n", (rss_256 - rss_32) / 224.0);
    std::error_code ec;
    fs::remove_all(pasta, ec);
    Troca_Receptor_Registro(nullptr);
    std::printf("ratio=%.3f\n", razao);
    return status;
}
