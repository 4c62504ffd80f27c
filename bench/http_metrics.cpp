// The collector's /metrics page with 256 relays (two Modbus TCP lines of 128
// relays of the three models, served by the relay emulator): one scrape over
// loopback HTTP (keep-alive; the snapshot of every relay, the text, the
// request and the answer) against serialising the same numbers, already in
// plain arrays, with a plain snprintf loop into one buffer. The lines are
// stopped once every relay was read, so both sides see the same numbers:
// before the rounds the peer's sample lines are checked equal to the page's.
// Prints the bytes of one scrape; ratio = scrape time over the snprintf loop's.
//
//   http_metrics [rounds, default 15] [scrapes per round, default 20]
#include "BenchRatio.h"
#include "ChildProcess.h"
#include "coletor/Coletor.h"
#include "coletor/Registro_Servico.h"
#include "coletor/Servidor_Http.h"
#include "registers/Escala.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator executable"
#endif

using namespace tq::coletor;

namespace {

double Agora() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The numbers of one relay as plain values (-1: not read).
struct Rele_Plano {
    std::string line, relay, model;
    // The numeric model stays beside its text because Rele_Ativo needs it when the status words
    // are written.
    int modelo = 0, sensores = 0, online = 0;
    std::vector<int> temps;  // tenths, or INT32_MIN when absent
    // A word left at -1 produces no sample lines at all, rather than lines showing zero.
    int status[5] = {-1, -1, -1, -1, -1};  // alarm, trip, countdown, failure, fan 1
    int fan2 = -1;
    unsigned long long ok = 0, failed = 0, tx = 0, falhas = 0;
    double tempo = 0;
};

// main fills this struct by position, so reordering the fields means reordering that initialiser
// as well.
struct Linha_Plana {
    std::string line;
    unsigned long long open, reopens, requests, timeouts, sent, received;
    // One bucket more than there are limits: the last holds the cycles above the highest limit.
    // Each bucket has its own count here; Serializa does the adding up.
    unsigned long long buckets[std::size(Figuras_Linha::LIMITES_CICLO) + 1];
    double sum;
};

// The model's map and s.registros run in parallel, so the index found in one is used in the other.
// A slot that is missing from the map, was not read or holds a failed reading gives -1, which
// callers test for as "no value".
int Leitura(const Instantaneo_Rele& s, int slot) {
    const auto& mapa = Registros_Modelo(s.modelo);
    for (std::size_t i = 0; i < mapa.size(); ++i)
        if (mapa[i].slot == slot && s.registros[i].lido && !Leitura_Falhou(s.registros[i].valor))
            return s.registros[i].valor;
    return -1;
}

// The peer: the page's sample lines, snprintf after snprintf.
std::size_t Serializa(const std::string& site, const std::vector<Rele_Plano>& rs, const std::vector<Linha_Plana>& ls,
                      std::vector<char>& buf) {
    // The order of the loops below is part of the check: main compares these lines with the page's
    // position by position, so a family moved here no longer matches.
    std::size_t n = 0;
    // Appends at n and moves n on. The buffer has to hold the whole text, because snprintf returns
    // the length the text needs, not the length it stored.
    const auto put = [&](const char* fmt, auto... a) {
        n += static_cast<std::size_t>(std::snprintf(buf.data() + n, buf.size() - n, fmt, a...));
    };
    const char* s = site.c_str();
// ROT is pasted into the format string at compile time and ARG supplies its four values. ARG uses
// the names s and r, so each loop or lambda using it must call its relay r.
#define ROT "site=\"%s\",line=\"%s\",relay=\"%s\",model=\"%s\""
#define ARG s, r.line.c_str(), r.relay.c_str(), r.model.c_str()
    // One pass over the relays per metric, since the Prometheus text format keeps all samples of a
    // metric together.
    for (const auto& r : rs)
        put("tq_relay_online{" ROT "} %d\n", ARG, r.online);
    // The sign is printed apart from the digits because the division would lose it: -5 tenths
    // gives "-", 0 and 5, thus -0.5, while -5 / 10 alone is 0. An absent sensor gets no line.
    for (const auto& r : rs)
        for (int i = 0; i < r.sensores; ++i)
            if (r.temps[i] != INT32_MIN)
                put("tq_relay_temperature_celsius{" ROT ",sensor=\"%d\"} %s%d.%d\n", ARG, i + 1,
                    r.temps[i] < 0 ? "-" : "", std::abs(r.temps[i]) / 10, std::abs(r.temps[i]) % 10);
    // Same order as the first four entries of Rele_Plano::status, since k indexes both.
    const char* nomes[] = {"tq_relay_alarm", "tq_relay_trip", "tq_relay_countdown", "tq_relay_failure"};
    // Turns one status word into a line per sensor plus one for the relay itself. grupo is ready
    // label text with its leading comma, or empty for metrics without a group.
    const auto bits = [&](const char* nome, const Rele_Plano& r, int v, const char* grupo) {
        if (v < 0)
            return;
        for (int i = 0; i < r.sensores; ++i)
            put("%s{" ROT "%s,sensor=\"%d\"} %d\n", nome, ARG, grupo, i + 1, Sensor_Ativo(v, i) ? 1 : 0);
        put("%s{" ROT "%s,sensor=\"relay\"} %d\n", nome, ARG, grupo, Rele_Ativo(r.modelo, v) ? 1 : 0);
    };
    for (int k = 0; k < 4; ++k)
        for (const auto& r : rs)
            bits(nomes[k], r, r.status[k], "");
    // Both fan groups share a metric name and are written relay by relay, group 1 before group 2.
    // A model without a group has -1 there and skips it.
    for (const auto& r : rs) {
        bits("tq_relay_fan", r, r.status[4], ",group=\"1\"");
        bits("tq_relay_fan", r, r.fan2, ",group=\"2\"");
    }
    for (const auto& r : rs) {
        put("tq_relay_reads_total{" ROT ",result=\"ok\"} %llu\n", ARG, r.ok);
        put("tq_relay_reads_total{" ROT ",result=\"failed\"} %llu\n", ARG, r.failed);
    }
    for (const auto& r : rs)
        put("tq_relay_requests_total{" ROT "} %llu\n", ARG, r.tx);
    for (const auto& r : rs)
        put("tq_relay_request_failures_total{" ROT "} %llu\n", ARG, r.falhas);
    // A time of 0 means there is no reading to date, so the relay gets no timestamp line.
    for (const auto& r : rs)
        if (r.tempo > 0)
            put("tq_relay_last_read_timestamp_seconds{" ROT "} %.3f\n", ARG, r.tempo);
#undef ROT
#undef ARG
    // These names and the array v below must keep the same order: k picks the name from one and
    // the value from the other.
    const char* fam[] = {"tq_line_open", "tq_line_reopens_total", "tq_line_requests_total", "tq_line_timeouts_total",
                         "tq_line_sent_bytes_total", "tq_line_received_bytes_total"};
    for (int k = 0; k < 6; ++k)
        for (const auto& l : ls) {
            const unsigned long long v[] = {l.open, l.reopens, l.requests, l.timeouts, l.sent, l.received};
            put("%s{site=\"%s\",line=\"%s\"} %llu\n", fam[k], s, l.line.c_str(), v[k]);
        }
    for (const auto& l : ls) {
        // Prometheus buckets are cumulative: own counts of 3, 2 and 1 are printed as 3, 5 and 6.
        // The final total serves both the +Inf bucket and the _count line, which have to agree.
        unsigned long long acc = 0;
        // Runs one step past the limits on purpose; that last step is the +Inf bucket, which has
        // no entry in LIMITES_CICLO.
        for (std::size_t i = 0; i <= std::size(Figuras_Linha::LIMITES_CICLO); ++i) {
            acc += l.buckets[i];
            if (i < std::size(Figuras_Linha::LIMITES_CICLO))
                put("tq_line_cycle_duration_seconds_bucket{site=\"%s\",line=\"%s\",le=\"%g\"} %llu\n", s,
                    l.line.c_str(), Figuras_Linha::LIMITES_CICLO[i], acc);
            else
                put("tq_line_cycle_duration_seconds_bucket{site=\"%s\",line=\"%s\",le=\"+Inf\"} %llu\n", s,
                    l.line.c_str(), acc);
        }
        // 17 significant digits are enough to give back the same double when read again.
        put("tq_line_cycle_duration_seconds_sum{site=\"%s\",line=\"%s\"} %.17g\n", s, l.line.c_str(), l.sum);
        put("tq_line_cycle_duration_seconds_count{site=\"%s\",line=\"%s\"} %llu\n", s, l.line.c_str(), acc);
    }
    // Both log figures are written as fixed zeros, so the comparison in main passes only while the
    // page also shows 0 for them.
    put("tq_log_lines_waiting{site=\"%s\"} %llu\n", s, 0ull);
    put("tq_log_write_failures_total{site=\"%s\"} %llu\n", s, 0ull);
    return n;
}

// The sample lines (comments out).
std::vector<std::string> Amostras(const std::string& texto) {
    std::vector<std::string> v;
    std::istringstream in(texto);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty() && l[0] != '#')
            v.push_back(l);
    return v;
}


}  // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::atoi(argv[1]) : 15;
    const int por_rodada = argc > 2 ? std::atoi(argv[2]) : 20;
    // Discards the collector's messages, which would otherwise mix with the figures.
    Troca_Receptor_Registro([](Nivel, const std::string&) {});
    // Port 0 lets the system choose a free port; the number is read from the ready line below.
    ChildProcess emulador({RELAY_EMULATOR_PATH, "--tcp", "0", "--relay", "tq4:1-64,tq9:65-96,tq3:97-128", "--fixed"});
    std::string pronto;
    if (!emulador.waitForLine("relay emulator ready: ", 20, &pronto)) {
        std::fprintf(stderr, "the relay emulator did not start\n%s", emulador.output().c_str());
        return 1;
    }
    const int porta = std::atoi(pronto.c_str() + pronto.find("127.0.0.1:") + 10);
    std::ostringstream cfg;
    cfg << "[site]\nname = \"bench\"\nlog_dir = \"/tmp/tq-http-metrics-bench\"\n";
    // Both lines connect to the same emulator port, so one process answers for all 256 relays.
    for (const char* l : {"gw-a", "gw-b"})
        cfg << "[[line]]\nname = \"" << l << "\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " << porta
            << "\npoll_ms = 0\n";
    // The ranges must agree with the emulator's --relay list: units 1 to 64 are TQ4, 65 to 96 TQ9
    // and 97 to 128 TQ3. The line's name goes into the relay's name to keep the two sets of 128
    // apart.
    for (const char* l : {"gw-a", "gw-b"})
        for (int u = 1; u <= 128; ++u)
            cfg << "[[relay]]\nname = \"" << l << "-r" << u << "\"\nmodel = \"" << (u <= 64 ? "TQ4" : u <= 96 ? "TQ9" : "TQ3")
                << "\"\nline = \"" << l << "\"\nunit = " << u << "\n";
    cfg << "[http]\nlisten = \"127.0.0.1:0\"\n";
    const auto lida = Interpreta_Configuracao(cfg.str(), "bench.toml");
    if (!lida.ok()) {
        std::fprintf(stderr, "%s\n", lida.erros.front().c_str());
        return 1;
    }
    Coletor coletor(lida.config);
    coletor.Inicia();
    // Waits at most 60 s. When the time runs out the benchmark still goes on with the relays that
    // answered, and the line printed below tells how many those were.
    const double fim = Agora() + 60;
    while (coletor.Em_Linha() < coletor.Reles().size() && Agora() < fim)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    coletor.Para();  // the numbers stay as they are
    std::printf("relays %zu, on line %zu\n", coletor.Reles().size(), coletor.Em_Linha());

    std::string erro;
    auto http = Servidor_Http::Cria(coletor, nullptr, &erro);
    if (!http) {
        std::fprintf(stderr, "%s\n", erro.c_str());
        return 1;
    }
    http->Inicia();
    httplib::Client cliente("127.0.0.1", http->Porta());
    // With the connection kept open, a scrape does not pay for a new TCP connection each time.
    cliente.set_keep_alive(true);

    // The peer's plain numbers.
    std::vector<Rele_Plano> planos;
    // Taken in the collector's own order, which the page has to share for the comparison by
    // position to succeed.
    for (const auto& r : coletor.Reles()) {
        const Instantaneo_Rele s = r->Instantaneo();
        Rele_Plano p;
        p.line = s.linha, p.relay = s.nome, p.model = Nome_Modelo(s.modelo), p.modelo = s.modelo;
        p.sensores = Numero_Sensores(s.modelo);
        p.online = s.em_linha;
        const int m = s.modelo;
        // Each model has its own slot numbers, so the same choice is repeated for every quantity,
        // with TQ9 as the remaining case.
        const int st_sen = m == EQ_TQ3 ? Read_TQ3_ST_SEN : m == EQ_TQ4 ? Read_TQ4_ST_SEN : Read_TQ9_ST_SEN;
        const int st_falha = m == EQ_TQ3 ? Read_TQ3_ST_FALHA : m == EQ_TQ4 ? Read_TQ4_ST_FALHA : Read_TQ9_ST_FALHA;
        const int primeiro = m == EQ_TQ3 ? Read_TQ3_TEMP_S1 : m == EQ_TQ4 ? Read_TQ4_TEMP_S1 : Read_TQ9_TEMP_S1;
        const int falha = Leitura(s, st_falha), hab = Leitura(s, st_sen);
        for (int i = 0; i < p.sensores; ++i) {
            const int raw = Leitura(s, primeiro + i);
            // A temperature counts when it was read, its failure bit is clear and its enable bit
            // is set. A status word that was not read (-1) rules nothing out: with falha and hab
            // both -1, a valid raw value is kept.
            const bool ok = raw >= 0 && !(falha >= 0 && Sensor_Ativo(falha, i)) && !(hab >= 0 && !Sensor_Ativo(hab, i));
            // Absent sensors still take a place in the list, so that index i remains sensor i + 1.
            p.temps.push_back(ok ? raw - Offset_Temperatura(m) : INT32_MIN);
        }
        p.status[0] = Leitura(s, m == EQ_TQ3 ? Read_TQ3_ST_ATA : m == EQ_TQ4 ? Read_TQ4_ST_ATA : Read_TQ9_ST_ATA);
        p.status[1] = Leitura(s, m == EQ_TQ3 ? Read_TQ3_ST_DTA : m == EQ_TQ4 ? Read_TQ4_ST_DTA : Read_TQ9_ST_DTA);
        p.status[2] = Leitura(s, m == EQ_TQ3   ? Read_TQ3_ST_PRE_DES
                                 : m == EQ_TQ4 ? Read_TQ4_ST_PRE_DES
                                               : Read_TQ9_ST_PRE_DES);
        p.status[3] = falha;
        // TQ3 gets no fan word, and only TQ9 gets a second one; the -1 keeps those lines out.
        p.status[4] = m == EQ_TQ3 ? -1 : Leitura(s, m == EQ_TQ4 ? Read_TQ4_ST_TAR : Read_TQ9_ST_TAR1);
        p.fan2 = m == EQ_TQ9 ? Leitura(s, Read_TQ9_ST_TAR2) : -1;
        p.ok = r->Leituras_Ok(), p.failed = r->Leituras_Falhas();
        p.tx = static_cast<unsigned long long>(s.tx), p.falhas = static_cast<unsigned long long>(s.falhas);
        p.tempo = s.tempo;
        planos.push_back(std::move(p));
    }
    std::vector<Linha_Plana> linhas;
    for (const auto& l : coletor.Linhas()) {
        const Figuras_Linha& f = l->Figuras();
        // The empty braces zero the buckets, which the loop below then copies, the one above the
        // highest limit included.
        Linha_Plana p{l->Config().nome, l->Aberta(), f.reaberturas, f.pedidos, f.tempos_esgotados,
                      f.bytes_enviados, f.bytes_recebidos, {}, f.duracao_total_ciclos};
        for (std::size_t i = 0; i <= std::size(Figuras_Linha::LIMITES_CICLO); ++i)
            p.buckets[i] = f.ciclos_ate[i];
        linhas.push_back(std::move(p));
    }
    // 4 MiB allocated once and reused, so the peer's rounds contain formatting and no allocation
    // of the buffer.
    std::vector<char> buf(4 << 20);

    const auto pagina = cliente.Get("/metrics");
    if (!pagina || pagina->status != 200) {
        std::fprintf(stderr, "no page\n");
        return 1;
    }
    const std::size_t n = Serializa(coletor.Config().site, planos, linhas, buf);
    const std::string deles(buf.data(), n);
    // Same sample lines, but the doubles (timestamps, sums) each side prints its way.
    const auto a = Amostras(pagina->body), b = Amostras(deles);
    // Lines match when they are identical, or when both are timestamps or both are sums, whose
    // digits may differ. A missing line shifts all that follow and shows up as a mismatch.
    std::size_t iguais = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        iguais += a[i] == b[i] || (a[i].find("timestamp") != std::string::npos && b[i].find("timestamp") != std::string::npos) ||
                  (a[i].find("_sum{") != std::string::npos && b[i].find("_sum{") != std::string::npos);
    std::printf("scrape: %zu bytes, %zu samples; snprintf loop: %zu bytes, %zu samples, %zu the same\n",
                pagina->body.size(), a.size(), n, b.size(), iguais);
    // No timing is done unless both sides produce the same samples; otherwise the ratio would
    // compare different work.
    if (a.size() != b.size() || iguais != a.size()) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) {
                std::fprintf(stderr, "first difference:\n  %s\n  %s\n", a[i].c_str(), b[i].c_str());
                break;
            }
        return 1;
    }

    // soma counts the scrapes that returned a page with content, so a clean round of 20 gives 20.
    // The peer below counts its non-empty texts the same way, which makes the two sums comparable.
    const auto nosso = [&] {
        Lado_Rodada l;
        const double t0 = Agora();
        for (int i = 0; i < por_rodada; ++i) {
            const auto r = cliente.Get("/metrics");
            l.soma += r && r->status == 200 && !r->body.empty();
        }
        l.segundos = Agora() - t0;
        return l;
    };
    const auto peer = [&] {
        Lado_Rodada l;
        const double t0 = Agora();
        for (int i = 0; i < por_rodada; ++i)
            l.soma += Serializa(coletor.Config().site, planos, linhas, buf) > 0;
        l.segundos = Agora() - t0;
        return l;
    };
    const Rodadas r = Rodadas_Alternadas(rodadas, nosso, peer);
    // The totals cover all rounds, so they are divided by rounds times scrapes: 15 x 20 = 300 by
    // default.
    std::printf("per scrape %.3f ms, per snprintf loop %.3f ms (%d rounds of %d)\n", r.nossos / (rodadas * por_rodada) * 1e3,
                r.deles / (rodadas * por_rodada) * 1e3, rodadas, por_rodada);
    http->Para();
    emulador.terminate(5);
    return Imprime_Razao(r) ? 0 : 1;
}
