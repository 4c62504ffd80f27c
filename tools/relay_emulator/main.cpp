// relay_emulator: TQ3, TQ4 and TQ9 relays for tests and demonstrations.
//
//   relay_emulator --serial <device> [options]   the relays on one RS-485 line
//   relay_emulator --tcp <port> [options]        a Modbus TCP gateway presenting
//                                                the register table by slot number
//   relay_emulator (--serial <device> | --tcp <port>) --relay MODEL:UNIT ...
//                                                any number of relays, each at its
//                                                own unit with its own registers
//   relay_emulator --cloud <url> --mac <id> --address <n>
//                                                a cloud gateway mirroring the TQ4
//                                                into a database (REST)
// See Uso() for the options. Prints "relay emulator ready: ..." once it answers.
#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Rele_Emulado.h"
#include "cloud/Acesso_Firebase.h"
#include "registers/Equipamentos.h"
#include "registers/Escala.h"

namespace {

// ------------------------------------------------------------------ options

struct Alvo {
    int device = 0;
    int sensor = -1;  // 0-based
    int unit = -1;    // -1: the first relay of the model
};

// A relay of the --relay list: answers at its unit, on the line or behind the gateway.
struct Rele_Na_Linha {
    int device = 0;
    int unit = 0;
};

// Filled by Le_Opcoes and then read by Emulador and the three service loops. Once Le_Opcoes has
// returned true, exactly one of serial, tcp_port and cloud is in use, and main picks the loop by
// it.
struct Opcoes {
    std::string serial;
    // -1 means not given. 0 is a real choice: the system picks a free port, which Tcp then prints.
    int tcp_port = -1;
    std::string host = "127.0.0.1";
    int tcp_unit = 1;
    bool tq3 = true, tq4 = true, tq9 = true;
    bool escolha_fixa = false;         // --relays or a --*-unit option given
    std::vector<Rele_Na_Linha> frota;  // --relay: replaces the three fixed relays
    int unit_tq3 = DEFAULT_ADDRESS_TQ3;
    int unit_tq4 = 1;  // the TQ4 address of a fresh settings file
    int unit_tq9 = DEFAULT_ADDRESS_TQ9;
    int baud = 9600;
    char parity = 'N';
    int firmware = 1536;
    Opcoes_Temperatura temperatura;
    // Kept as a list because the relays do not exist yet while the options are read; Monta applies
    // them.
    std::vector<std::pair<Alvo, int>> temps;  // held temperatures, tenths without offset
    std::vector<Alvo> falhas;
    Alvo alterna{EQ_TQ4, 0};  // sensor whose failure SIGUSR2 toggles
    bool silencioso = false;  // start without answering
    bool tempo_fio = false;   // answers paced to the line's baud rate
    std::string controle;
    bool verbose = false;
    // cloud gateway
    std::string cloud;
    std::string mac;
    int cloud_address = 1;
    double log_period = 10;  // seconds between datalogger readings
};

void Uso(FILE* f) {
    std::fputs(
        "usage: relay_emulator (--serial DEVICE | --tcp PORT) [options]\n"
        "  --serial DEVICE      answer as the relays on a serial line (their own register maps)\n"
        "  --tcp PORT           Modbus TCP gateway: register n = slot n of the register table\n"
        "                       (0..99) at one unit; PORT 0 picks a free port\n"
        "  --host ADDRESS       TCP listening address (default 127.0.0.1)\n"
        "  --tcp-unit N         unit answered over TCP (default 1)\n"
        "  --relays LIST        relays that answer, e.g. tq4 or tq3,tq9 (default tq3,tq4,tq9)\n"
        "  --tq3-unit N, --tq4-unit N, --tq9-unit N   serial unit addresses (default 3, 1, 7)\n"
        "  --relay MODEL:UNIT[-LAST][,...]  (repeatable) instead of the three relays above: any\n"
        "                       number of relays, each at its own unit (1..247) with the registers\n"
        "                       of its model as on the line, also over TCP (a transparent gateway:\n"
        "                       the unit selects the relay; a unit nobody has gets exception 11),\n"
        "                       e.g. --relay tq4:1-8,tq9:9. --fixed temperatures add the unit in\n"
        "                       tenths (unit 5: 25.5, 26.5, ...). In the targets below, MODEL@UNIT\n"
        "                       names one of them (tq4@5:2); MODEL alone, the first of the model\n"
        "  --baud N, --parity N|E|O                   serial settings (default 9600 N)\n"
        "  --fixed              constant temperatures (25.0, 26.0, ... degrees per sensor)\n"
        "  --period SECONDS     one daily load cycle (default 600)\n"
        "  --minute SECONDS     how long a minute of the trip delay (TRD) lasts (default 60): a\n"
        "                       temperature at the trip set-point first sets the count-down bit,\n"
        "                       the trip bit follows TRD minutes later\n"
        "  --temp MODEL:N=T     hold sensor N at T tenths of a degree (e.g. tq4:1=253)\n"
        "  --fail MODEL:N       sensor N fails (failure bit set, value 0)\n"
        "  --toggle-fail MODEL:N  sensor whose failure SIGUSR2 toggles (default tq4:1)\n"
        "  --firmware N         firmware register of the TQ3 and TQ4 (default 1536)\n"
        "  --silent             start without answering (SIGUSR1 toggles answering)\n"
        "  --wire-time          answer no sooner than the request and the answer would take on an\n"
        "                       RS-485 line at --baud and --parity (a pseudo-terminal or loopback\n"
        "                       carries them at once); over TCP, the gateway's own line\n"
        "  --control FILE       commands read from FILE whenever it appears (then removed):\n"
        "                       answer on|off [UNIT], fail MODEL:N, repair MODEL:N,\n"
        "                       temp MODEL:N=T, release MODEL:N, quit,\n"
        "                       faults of a misbehaving peer: fault none|transaction|function|\n"
        "                       bytecount|length=N|unit=N (bends every reply to functions 3 and 6),\n"
        "                       late SECONDS (the next answer that late), flood on|off (random\n"
        "                       bytes to the line or the TCP clients), drop (TCP: close the clients)\n"
        "  --verbose            one line per request\n"
        "  --cloud URL          cloud gateway of the TQ4: mirrors it into the database at URL\n"
        "                       (http only on loopback): heartbeat, status node, datalogger, and\n"
        "                       carries out the program's write requests; SIGUSR1 stops/starts it\n"
        "  --mac ID             gateway identifier (the database node, default AA:BB:CC:DD:EE:FF)\n"
        "  --address N          cloud relay address (default 1)\n"
        "  --log-period S       seconds between datalogger readings (default 10)\n",
        f);
}

// Names are matched in lower case only. The callers take 0 as "no such model".
int Modelo_Por_Nome(const std::string& s) {
    if (s == "tq3")
        return EQ_TQ3;
    if (s == "tq4")
        return EQ_TQ4;
    if (s == "tq9")
        return EQ_TQ9;
    return 0;
}

// The whole text must be a number: "12x" and "" fail, while strtol lets a leading blank or a plus
// sign through. The limit of one million keeps later sums, such as a temperature plus its offset,
// far from overflow. `out` is left alone on failure.
bool Inteiro(const std::string& s, int& out) {
    if (s.empty())
        return false;
    char* fim = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &fim, 10);
    if (*fim != '\0' || errno != 0 || v < -1000000 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

// "tq4:2" -> model and sensor index 1; "tq4@5:2" -> the same at unit 5
bool Le_Alvo(const std::string& s, Alvo& a) {
    const auto p = s.find(':');
    if (p == std::string::npos)
        return false;
    std::string modelo = s.substr(0, p);
    // Reset here so that a target without @UNIT means the first relay of the model, whatever the
    // caller's variable held before.
    a.unit = -1;
    const auto arroba = modelo.find('@');
    if (arroba != std::string::npos) {
        if (!Inteiro(modelo.substr(arroba + 1), a.unit) || a.unit < 1 || a.unit > 247)
            return false;
        // Cuts "@5" off "tq4@5", leaving the plain name for Modelo_Por_Nome.
        modelo.resize(arroba);
    }
    a.device = Modelo_Por_Nome(modelo);
    int n = 0;
    // Sensors are counted from 1 on the command line and from 0 inside, so tq4:1 becomes index 0.
    // The device is checked first because the upper limit depends on it.
    if (a.device == 0 || !Inteiro(s.substr(p + 1), n) || n < 1 || n > Numero_Sensores(a.device))
        return false;
    a.sensor = n - 1;
    return true;
}

// "tq4:1-8,tq9:9" -> eight TQ4 at units 1..8 and a TQ9 at 9
bool Le_Frota(const std::string& lista, std::vector<Rele_Na_Linha>& frota, std::string& erro) {
    std::stringstream ss(lista);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const auto p = item.find(':');
        const int device = p == std::string::npos ? 0 : Modelo_Por_Nome(item.substr(0, p));
        const std::string faixa = p == std::string::npos ? "" : item.substr(p + 1);
        const auto traco = faixa.find('-');
        int primeiro = 0, ultimo = 0;
        // A missing number reaches Inteiro as an empty text and fails, so "tq4:", "tq4:-3" and
        // "tq4:1-" are all refused, and "tq4:8-1" fails on the order. A single unit is a range of
        // one.
        const bool ok =
            device != 0 && Inteiro(faixa.substr(0, traco), primeiro) &&
            (traco == std::string::npos ? (ultimo = primeiro, true) : Inteiro(faixa.substr(traco + 1), ultimo)) &&
            primeiro >= 1 && ultimo <= 247 && primeiro <= ultimo;
        if (!ok) {
            erro = "invalid --relay (MODEL:UNIT or MODEL:FIRST-LAST, units 1..247): " + item;
            return false;
        }
        // Appends to what earlier --relay options gave. Units used twice are looked for in
        // Le_Opcoes, once the whole list is known.
        for (int u = primeiro; u <= ultimo; ++u)
            frota.push_back({device, u});
    }
    return true;
}

// "tq4:1=253"
bool Le_Temp(const std::string& s, Alvo& a, int& decimos) {
    // Le_Alvo has to succeed before the range test, which needs the device for its offset. The raw
    // value must fit a 16-bit register, so tenths below zero pass as long as the offset lifts them
    // to 0 or more.
    const auto p = s.find('=');
    return p != std::string::npos && Le_Alvo(s.substr(0, p), a) && Inteiro(s.substr(p + 1), decimos) &&
           decimos + Offset_Temperatura(a.device) >= 0 && decimos + Offset_Temperatura(a.device) <= 65535;
}

bool Le_Opcoes(int argc, char** argv, Opcoes& o, std::string& erro) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the value, whatever it looks like, and moves the loop index
        // past it. With nothing left it sets the error text and returns false.
        auto valor = [&](std::string& v) {
            if (i + 1 >= argc) {
                erro = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // The number may already be in v when the range check fails; that does not matter, because
        // Le_Opcoes then fails as a whole.
        auto inteiro = [&](int& v, int min, int max) {
            std::string s;
            if (!valor(s))
                return false;
            if (!Inteiro(s, v) || v < min || v > max) {
                erro = "invalid value for " + a + ": " + s;
                return false;
            }
            return true;
        };
        std::string s;
        if (a == "--help" || a == "-h") {
            // Help ends the program at once with success, before the remaining arguments are
            // looked at.
            Uso(stdout);
            std::exit(0);
        } else if (a == "--serial") {
            if (!valor(o.serial))
                return false;
        } else if (a == "--tcp") {
            if (!inteiro(o.tcp_port, 0, 65535))
                return false;
        } else if (a == "--host") {
            if (!valor(o.host))
                return false;
        } else if (a == "--tcp-unit") {
            o.escolha_fixa = true;
            if (!inteiro(o.tcp_unit, 1, 247))
                return false;
        } else if (a == "--tq3-unit") {
            o.escolha_fixa = true;
            if (!inteiro(o.unit_tq3, 1, 247))
                return false;
        } else if (a == "--tq4-unit") {
            o.escolha_fixa = true;
            if (!inteiro(o.unit_tq4, 1, 247))
                return false;
        } else if (a == "--tq9-unit") {
            o.escolha_fixa = true;
            if (!inteiro(o.unit_tq9, 1, 247))
                return false;
        } else if (a == "--relay") {
            if (!valor(s) || !Le_Frota(s, o.frota, erro))
                return false;
        } else if (a == "--baud") {
            if (!inteiro(o.baud, 1, 4000000))
                return false;
        } else if (a == "--parity") {
            if (!valor(s))
                return false;
            if (s != "N" && s != "E" && s != "O") {
                erro = "invalid parity: " + s;
                return false;
            }
            o.parity = s[0];
        } else if (a == "--firmware") {
            if (!inteiro(o.firmware, 0, 65535))
                return false;
        } else if (a == "--relays") {
            if (!valor(s))
                return false;
            o.escolha_fixa = true;
            // All three are switched off first, so the list states exactly who answers, and a
            // second --relays replaces the first.
            o.tq3 = o.tq4 = o.tq9 = false;
            std::stringstream ss(s);
            std::string nome;
            while (std::getline(ss, nome, ',')) {
                const int d = Modelo_Por_Nome(nome);
                if (d == 0) {
                    erro = "unknown relay: " + nome;
                    return false;
                }
                (d == EQ_TQ3 ? o.tq3 : d == EQ_TQ4 ? o.tq4 : o.tq9) = true;
            }
        } else if (a == "--fixed") {
            o.temperatura.fixa = true;
        } else if (a == "--period") {
            int p = 0;
            if (!inteiro(p, 1, 86400))
                return false;
            o.temperatura.periodo = p;
        } else if (a == "--minute") {
            int m = 0;
            if (!inteiro(m, 1, 3600))
                return false;
            o.temperatura.minuto = m;
        } else if (a == "--temp") {
            Alvo alvo;
            int t = 0;
            if (!valor(s))
                return false;
            if (!Le_Temp(s, alvo, t)) {
                erro = "invalid --temp (MODEL:N=TENTHS): " + s;
                return false;
            }
            o.temps.emplace_back(alvo, t);
        } else if (a == "--fail" || a == "--toggle-fail") {
            Alvo alvo;
            if (!valor(s))
                return false;
            if (!Le_Alvo(s, alvo)) {
                erro = "invalid " + a + " (MODEL:N): " + s;
                return false;
            }
            // --fail may be repeated and collects its targets; of several --toggle-fail the last
            // one counts.
            if (a == "--fail")
                o.falhas.push_back(alvo);
            else
                o.alterna = alvo;
        } else if (a == "--silent") {
            o.silencioso = true;
        } else if (a == "--wire-time") {
            o.tempo_fio = true;
        } else if (a == "--control") {
            if (!valor(o.controle))
                return false;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--cloud") {
            if (!valor(o.cloud))
                return false;
        } else if (a == "--mac") {
            if (!valor(o.mac))
                return false;
        } else if (a == "--address") {
            if (!inteiro(o.cloud_address, 0, 1000000))
                return false;
        } else if (a == "--log-period") {
            int p = 0;
            if (!inteiro(p, 1, 86400))
                return false;
            o.log_period = p;
        } else {
            erro = "unknown option: " + a;
            return false;
        }
    }
    // The three conditions are added up as 0 or 1. Port 0 counts as given, since the default is
    // -1.
    if (int(!o.serial.empty()) + int(o.tcp_port >= 0) + int(!o.cloud.empty()) != 1) {
        erro = "give exactly one of --serial DEVICE, --tcp PORT and --cloud URL";
        return false;
    }
    // A list of relays replaces the three fixed ones, so the options that shape those are refused
    // with it. This branch returns early because the checks further down concern the fixed relays.
    if (!o.frota.empty()) {
        if (o.escolha_fixa || !o.cloud.empty()) {
            erro = "--relay goes with --serial or --tcp, without --relays and the --*-unit options";
            return false;
        }
        // A request names its relay by the unit alone, and Mapa_De returns the first map with that
        // unit, so a second relay there would never be reached.
        for (std::size_t i = 0; i < o.frota.size(); ++i)
            for (std::size_t j = i + 1; j < o.frota.size(); ++j)
                if (o.frota[i].unit == o.frota[j].unit) {
                    erro = "two relays share unit " + std::to_string(o.frota[i].unit);
                    return false;
                }
        return true;
    }
    if (!o.cloud.empty()) {
        // the gateway sits on the TQ4's line
        o.tq3 = o.tq9 = false;
        // Forced on even if --relays named others: Nuvem looks this relay and its map up without
        // testing for null.
        o.tq4 = true;
        if (o.mac.empty())
            o.mac = "AA:BB:CC:DD:EE:FF";
    }
    if (!o.tq3 && !o.tq4 && !o.tq9) {
        erro = "no relay selected";
        return false;
    }
    // Needed on a serial line only. Over TCP the fixed relays share one map at a single unit and
    // their own addresses are not used.
    if (!o.serial.empty()) {
        std::vector<int> units;
        if (o.tq3)
            units.push_back(o.unit_tq3);
        if (o.tq4)
            units.push_back(o.unit_tq4);
        if (o.tq9)
            units.push_back(o.unit_tq9);
        for (std::size_t i = 0; i < units.size(); ++i)
            for (std::size_t j = i + 1; j < units.size(); ++j)
                if (units[i] == units[j]) {
                    erro = "two relays share unit " + std::to_string(units[i]);
                    return false;
                }
    }
    return true;
}

// ------------------------------------------------------------------ signals

int g_pipe[2] = {-1, -1};
// The handler merely notes what arrived in these variables; Sinais and the service loops act on it
// later, outside the handler, where printing and changing relays are allowed.
volatile sig_atomic_t g_fim = 0;
volatile sig_atomic_t g_usr1 = 0;
volatile sig_atomic_t g_usr2 = 0;

// Limited to what a signal handler may do: set flags and call write. errno is put back at the end
// because the interrupted code may be about to read it.
void Ao_Sinal(int sig) {
    const int salvo = errno;
    if (sig == SIGUSR1)
        g_usr1 = g_usr1 + 1;
    else if (sig == SIGUSR2)
        g_usr2 = g_usr2 + 1;
    else
        g_fim = 1;
    // The byte makes the pipe readable, so a signal that arrives just before poll still wakes it
    // instead of waiting for the timeout. If the pipe is full the write fails, which can be
    // ignored: unread bytes are waiting there already.
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = salvo;
}

void Instala_Sinais() {
    // Non-blocking on both ends: the handler must not get stuck on a full pipe, and Esvazia_Pipe
    // needs its read to fail once the pipe is empty. The pipe is made before the handlers that
    // write to it are installed.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // No restart flag is set, so an interrupted call comes back with EINTR and the loops have to
    // accept that. SIGPIPE is ignored below so that writing to a client that has gone returns an
    // error instead of ending the program.
    struct sigaction sa {};
    sa.sa_handler = Ao_Sinal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
        ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// Left unread, the bytes would make every later poll return at once. Their number has no meaning,
// as the counters hold what arrived.
void Esvazia_Pipe() {
    char buf[64];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

// ------------------------------------------------------------------ emulator

using Clock = std::chrono::steady_clock;

// Owns the maps and the relays and answers requests for whichever service loop runs. Monta comes
// first and once; after that a loop calls Sinais when the signal pipe is readable, Periodico on
// each pass and, on the line or over TCP, Atende per request. It all happens on one thread, so a
// sleep in here holds up the whole emulator and no locking is needed.
class Emulador {
public:
    explicit Emulador(Opcoes o) : o_(std::move(o)), inicio_(Clock::now()), respondendo_(!o_.silencioso) {}
    ~Emulador() {
        // The relays refer to the maps, so they go first. The register blocks come from libmodbus
        // and are freed with its own function, since Mapa_Unidade holds a bare pointer.
        reles_.clear();
        for (auto& m : mapas_)
            modbus_mapping_free(m->mapping);
    }

    // Serial: one mapping per relay at its own registers. TCP: one mapping at
    // the gateway unit, register = slot. A --relay list: one mapping per relay
    // at its own registers on either.
    void Monta(bool tcp) {
        Inicializa_Mapa_Registros();
        auto novo_mapa = [this](int unit, int registros) {
            // Held by pointer because the relays keep a reference to their map: growing the vector
            // must not move the map itself.
            auto m = std::make_unique<Mapa_Unidade>();
            m->unit = unit;
            // Only holding registers are asked for; the counts of coils, discrete inputs and input
            // registers are 0.
            m->mapping = modbus_mapping_new(0, 0, registros, 0);
            if (!m->mapping) {
                std::fprintf(stderr, "relay emulator: out of memory\n");
                std::exit(1);
            }
            // Every register begins as belonging to nobody. The relay's constructor claims its
            // own, and Atende answers the rest with an illegal address exception.
            m->tipo.assign(static_cast<std::size_t>(registros), Tipo_Registro::Nenhum);
            m->dono.assign(static_cast<std::size_t>(registros), nullptr);
            mapas_.push_back(std::move(m));
            return mapas_.back().get();
        };
        auto por_slot = [](int slot) { return slot; };
        auto por_registro = [](int slot) { return Read_Registro_RS485[slot].Registry; };
        if (!o_.frota.empty()) {
            for (const Rele_Na_Linha& r : o_.frota) {
                Opcoes_Temperatura t = o_.temperatura;
                t.desvio_fixo = r.unit;
                // Spreads the relays so that neighbours read apart: unit 1 gives (37 % 31 - 15) /
                // 10 = -0.9 and unit 5 gives (185 % 31 - 15) / 10 = 1.5. The pattern repeats after
                // 31 units.
                t.desvio_ambiente = ((r.unit * 37) % 31 - 15) / 10.0;  // within 1.5 degrees
                // A map has 200 registers here; the relay's constructor throws if a register
                // number of its model lies beyond that.
                reles_.push_back(
                    std::make_unique<Rele_Emulado>(r.device, *novo_mapa(r.unit, 200), por_registro, o_.firmware, t));
            }
            tcp = false;  // no gateway table
        }
        // Over TCP the fixed relays share this one map. That works because registers are slot
        // numbers there, and each model has its own range of slots.
        Mapa_Unidade* gateway = tcp ? novo_mapa(o_.tcp_unit, TOTAL_SCAN_EQUIPAMENTO) : nullptr;
        struct Rele {
            bool on;
            int device;
            int unit;
        };
        for (const Rele& r : {Rele{o_.tq3, EQ_TQ3, o_.unit_tq3}, Rele{o_.tq4, EQ_TQ4, o_.unit_tq4},
                              Rele{o_.tq9, EQ_TQ9, o_.unit_tq9}}) {
            // With a --relay list the relays were already built above, so the fixed three are
            // passed over.
            if (!r.on || !o_.frota.empty())
                continue;
            Mapa_Unidade* m = tcp ? gateway : novo_mapa(r.unit, 200);
            reles_.push_back(std::make_unique<Rele_Emulado>(
                r.device, *m, tcp ? std::function<int(int)>(por_slot) : std::function<int(int)>(por_registro),
                o_.firmware, o_.temperatura));
        }
        // Comes after all relays are built, so that a target can be looked up. One that names a
        // relay not present is passed over.
        for (const auto& [alvo, t] : o_.temps)
            if (auto* r = Rele_De(alvo))
                r->Segura_Temperatura(alvo.sensor, t);
        for (const auto& alvo : o_.falhas)
            if (auto* r = Rele_De(alvo))
                r->Falha(alvo.sensor, true);
        // Fills in temperatures and status bits before the first request can arrive.
        Atualiza();
    }

    // The relay of the model at the unit, or the first of the model for unit -1.
    Rele_Emulado* Rele_De(int device, int unit = -1) {
        // Searches in the order of creation, which makes "first of the model" the first one on the
        // command line.
        for (auto& r : reles_)
            if (r->device() == device && (unit < 0 || r->unit() == unit))
                return r.get();
        return nullptr;
    }
    Rele_Emulado* Rele_De(const Alvo& a) { return Rele_De(a.device, a.unit); }

    bool Respondendo() const { return respondendo_; }

    Mapa_Unidade* Mapa_De(int unit) {
        // The result is null for a unit nobody has; Atende turns that into silence or a gateway
        // exception.
        for (auto& m : mapas_)
            if (m->unit == unit)
                return m.get();
        return nullptr;
    }

    void Atualiza() {
        // One time for all relays, counted from the construction of this object on the steady
        // clock, so setting the system clock does not make the temperatures jump.
        const double t = std::chrono::duration<double>(Clock::now() - inicio_).count();
        for (auto& r : reles_)
            r->Atualiza(t);
        ultima_ = Clock::now();
    }

    // Periodic work: temperatures and logic twice a second, the control file.
    void Periodico() {
        // The service loops come by more often than this, so the time since the last update
        // decides, not the number of passes. An update forced by a signal or a command also
        // restarts the half second.
        if (Clock::now() - ultima_ >= std::chrono::milliseconds(500))
            Atualiza();
        if (!o_.controle.empty())
            Le_Controle();
    }

    void Sinais() {
        // The pipe is emptied before the counters are read: a signal that comes in between leaves
        // a new byte and is seen on the next pass.
        Esvazia_Pipe();
        // Each signal counts on its own, so two SIGUSR1 in one pass switch answering off and on
        // again.
        while (g_usr1 > 0) {
            g_usr1 = g_usr1 - 1;
            respondendo_ = !respondendo_;
            std::printf("relay emulator: answering %s\n", respondendo_ ? "on" : "off");
        }
        while (g_usr2 > 0) {
            g_usr2 = g_usr2 - 1;
            if (auto* r = Rele_De(o_.alterna)) {
                const bool f = !r->Falhou(o_.alterna.sensor);
                r->Falha(o_.alterna.sensor, f);
                // Done at once so that the next request already sees the failure bit, instead of
                // up to half a second later.
                Atualiza();
                std::printf("relay emulator: %s sensor %d %s\n", r->nome(), o_.alterna.sensor + 1,
                            f ? "failed" : "repaired");
            }
        }
        std::fflush(stdout);
    }

    // Carries out one line of the control file. Missing words stay empty, and blank lines and
    // those starting with # are accepted without a message. In the branches for fault and late the
    // condition itself does the work, which is why their bodies are empty; a bad argument there
    // falls through to the unknown command message.
    bool Comando(const std::string& linha) {
        std::stringstream ss(linha);
        std::string cmd, arg, unidade;
        ss >> cmd >> arg >> unidade;
        int u = 0;
        Alvo alvo;
        int t = 0;
        if (cmd.empty() || cmd[0] == '#')
            return true;
        if (cmd == "answer" && (arg == "on" || arg == "off") && unidade.empty()) {
            respondendo_ = arg == "on";
        } else if (cmd == "answer" && (arg == "on" || arg == "off") && Inteiro(unidade, u) && Mapa_De(u)) {
            // one relay of the line falls silent (behind a gateway: as a unit it does not have)
            if (arg == "on")
                mudos_.erase(std::remove(mudos_.begin(), mudos_.end(), u), mudos_.end());
            else
                mudos_.push_back(u);
            arg += " " + unidade;
        } else if ((cmd == "fail" || cmd == "repair") && Le_Alvo(arg, alvo)) {
            if (auto* r = Rele_De(alvo))
                r->Falha(alvo.sensor, cmd == "fail");
        } else if (cmd == "temp" && Le_Temp(arg, alvo, t)) {
            if (auto* r = Rele_De(alvo))
                r->Segura_Temperatura(alvo.sensor, t);
        } else if (cmd == "release" && Le_Alvo(arg, alvo)) {
            if (auto* r = Rele_De(alvo))
                r->Solta_Temperatura(alvo.sensor);
        } else if (cmd == "quit") {
            // The loops test this flag at the top of a pass, so the remaining commands of the file
            // are still carried out.
            g_fim = 1;
        } else if (cmd == "fault" && Le_Falha(arg)) {
        } else if (cmd == "late" && Inteiro_Ou_Decimal(arg, atraso_)) {
        } else if (cmd == "flood" && (arg == "on" || arg == "off")) {
            inundando_ = arg == "on";
        } else if (cmd == "drop") {
            derrubar_ = true;
        } else {
            std::printf("relay emulator: unknown command: %s\n", linha.c_str());
            return false;
        }
        std::printf("relay emulator: %s %s done\n", cmd.c_str(), arg.c_str());
        return true;
    }

    void Le_Controle() {
        // A file that cannot be opened is the normal case and means there is nothing to do.
        // Otherwise it is read whole and removed before the first command runs, so that its
        // commands are not carried out again on the next pass.
        std::ifstream f(o_.controle);
        if (!f)
            return;
        std::vector<std::string> linhas;
        for (std::string l; std::getline(f, l);)
            linhas.push_back(l);
        f.close();
        ::unlink(o_.controle.c_str());
        for (const auto& l : linhas)
            Comando(l);
        // One update after the whole file, so that several commands show up in the registers
        // together.
        Atualiza();
        std::fflush(stdout);
    }

    // Which part of a reply is bent. Transacao and Comprimento touch fields that only the TCP
    // header has, and Contagem only a reply to a read. Comprimento and Unidade put the number
    // given with the command into the reply.
    enum class Falha_Resposta { Nenhuma, Transacao, Funcao, Contagem, Comprimento, Unidade };

    bool Le_Falha(const std::string& arg) {
        const auto igual = arg.find('=');
        // Without "=" the position is npos and substr returns the whole text. "length=300" splits
        // into "length" and 300.
        const std::string nome = arg.substr(0, igual);
        int n = 0;
        if (igual != std::string::npos && !Inteiro(arg.substr(igual + 1), n))
            return false;
        if (nome == "none")
            falha_ = Falha_Resposta::Nenhuma;
        else if (nome == "transaction")
            falha_ = Falha_Resposta::Transacao;
        else if (nome == "function")
            falha_ = Falha_Resposta::Funcao;
        else if (nome == "bytecount")
            falha_ = Falha_Resposta::Contagem;
        else if (nome == "length" && igual != std::string::npos)
            falha_ = Falha_Resposta::Comprimento;
        else if (nome == "unit" && igual != std::string::npos)
            falha_ = Falha_Resposta::Unidade;
        else
            return false;
        // Reached only for a known name; an unknown one returned above and left the current fault
        // in place.
        parametro_falha_ = n;
        return true;
    }

    static bool Inteiro_Ou_Decimal(const std::string& s, double& out) {
        char* fim = nullptr;
        const double v = std::strtod(s.c_str(), &fim);
        // Written as a negated range so that a NaN, for which any comparison is false, is refused
        // too. A value of 0 cancels a delay that is still pending.
        if (s.empty() || *fim != '\0' || !(v >= 0 && v < 3600))
            return false;
        out = v;
        return true;
    }

    // One write may take only part of the bytes, so it goes on from where the last one stopped.
    // When the descriptor has no room it waits up to 100 ms and tries again; another error gives
    // up with false.
    static bool Escreve_Tudo(int fd, const uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN) {
                    pollfd q{fd, POLLOUT, 0};
                    ::poll(&q, 1, 100);
                    continue;
                }
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // Random bytes nobody asked for, a burst per pass of the loop.
    bool Inundando() const { return inundando_; }
    void Inunda(int fd) {
        uint8_t lixo[4096];
        for (auto& b : lixo) {
            // A linear congruential generator that relies on the 32-bit wrap-around. The top byte
            // is used because the low bits of such a generator repeat after few steps. The start
            // value is fixed, so each run sends the same sequence.
            semente_ = semente_ * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(semente_ >> 24);
        }
        // Best effort, never blocking the loop: a full buffer only slows the flood.
        if (::send(fd, lixo, sizeof lixo, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
            // send works on sockets only. On the serial line it fails with ENOTSOCK, and the bytes
            // go out through write instead.
            [[maybe_unused]] const ssize_t n = ::write(fd, lixo, sizeof lixo);  // the line is non-blocking
        }
    }

    // TCP: the clients are to be dropped (read once).
    bool Derrubar() { return std::exchange(derrubar_, false); }

    // A normal answer to function 3 or 6 bent by the current fault; false when
    // the fault leaves this request alone.
    bool Resposta_Com_Falha(modbus_t* ctx, const uint8_t* req, int cabecalho, int unit, int funcao, int endereco,
                            int valor, Mapa_Unidade& m) {
        // False tells Atende that nothing was sent and that it should go on with the normal reply
        // of libmodbus.
        if (falha_ == Falha_Resposta::Nenhuma)
            return false;
        // A header of 1 byte means a serial frame, which has neither a transaction number nor a
        // length field to bend.
        if (cabecalho == 1 && (falha_ == Falha_Resposta::Transacao || falha_ == Falha_Resposta::Comprimento))
            return false;
        std::vector<uint8_t> pdu;
        if (funcao == MODBUS_FC_READ_HOLDING_REGISTERS) {
            // Atende has limited the count to MODBUS_MAX_READ_REGISTERS, 125, so the 250 data
            // bytes at most fit the byte count, even with the extra one added below.
            pdu = {static_cast<uint8_t>(funcao), static_cast<uint8_t>(2 * valor)};
            for (int r = endereco; r < endereco + valor; ++r) {
                // Modbus sends the high byte first: 0x0102 goes out as 01 02.
                pdu.push_back(static_cast<uint8_t>(m.mapping->tab_registers[r] >> 8));
                pdu.push_back(static_cast<uint8_t>(m.mapping->tab_registers[r]));
            }
            // The count no longer matches the data: two registers announce 5 bytes and 4 follow.
            if (falha_ == Falha_Resposta::Contagem)
                ++pdu[1];
        } else {
            // The answer to a write has no byte count. Leaving before the register is touched lets
            // the normal path do the write.
            if (falha_ == Falha_Resposta::Contagem)
                return false;
            // This path does not go through modbus_reply, which otherwise stores the value, so it
            // is stored here, and before Escrito, whose logic reads the registers.
            m.mapping->tab_registers[endereco] = static_cast<uint16_t>(valor);
            m.dono[static_cast<std::size_t>(endereco)]->Escrito(endereco, valor);
            // The answer to function 6 repeats the request: function, address and value, 5 bytes.
            pdu.assign(req + cabecalho, req + cabecalho + 5);
        }
        // A read comes back as function 4 and a write as function 3, both valid codes but not the
        // one asked for.
        if (falha_ == Falha_Resposta::Funcao)
            pdu[0] = funcao == MODBUS_FC_READ_HOLDING_REGISTERS ? MODBUS_FC_READ_INPUT_REGISTERS
                                                                : MODBUS_FC_READ_HOLDING_REGISTERS;
        std::vector<uint8_t> r;
        if (cabecalho == 7) {
            // Builds the TCP header: transaction number, protocol 0 and length, high bytes first.
            // The bent transaction number wraps from 65535 to 0.
            int t = req[0] << 8 | req[1];
            if (falha_ == Falha_Resposta::Transacao)
                t = (t + 1) & 0xFFFF;
            // The length field counts the unit byte as well: the answer with one register has a
            // PDU of 4 bytes and a length of 5.
            const int comprimento =
                falha_ == Falha_Resposta::Comprimento ? parametro_falha_ : static_cast<int>(pdu.size()) + 1;
            r = {static_cast<uint8_t>(t >> 8),           static_cast<uint8_t>(t),          0, 0,
                 static_cast<uint8_t>(comprimento >> 8), static_cast<uint8_t>(comprimento)};
        }
        r.push_back(static_cast<uint8_t>(falha_ == Falha_Resposta::Unidade ? parametro_falha_ : unit));
        r.insert(r.end(), pdu.begin(), pdu.end());
        if (cabecalho == 1) {
            // Computed over the bent frame, so the checksum is right and the client meets the
            // chosen fault rather than a CRC error. The low byte goes first on the line.
            const uint16_t crc = Crc16_Quadro(r.data(), r.size());
            r.push_back(static_cast<uint8_t>(crc));
            r.push_back(static_cast<uint8_t>(crc >> 8));
        }
        return Escreve_Tudo(modbus_get_socket(ctx), r.data(), r.size());
    }

    // The Modbus RTU checksum: it starts at 0xFFFF and works from the lowest bit up, which is why
    // it shifts right and uses the mirrored polynomial 0xA001.
    static uint16_t Crc16_Quadro(const uint8_t* p, std::size_t n) {
        uint16_t crc = 0xFFFF;
        for (std::size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int b = 0; b < 8; ++b)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
        return crc;
    }

    // One request frame (RTU: header 1 byte and CRC; TCP: MBAP header 7 bytes).
    // Returns true when something was sent.
    bool Atende(modbus_t* ctx, const uint8_t* req, int len, int cabecalho) {
        // The function code must be there before it is read below.
        if (len < cabecalho + 1)
            return false;
        if (atraso_ > 0) {  // the answer goes out after the client gave up on it
            ::usleep(static_cast<useconds_t>(atraso_ * 1e6));
            // Cleared so that one answer alone is late. The sleep above stops the whole loop, so
            // other clients and the temperature updates wait as well.
            atraso_ = 0;
        }
        // The unit is the last byte of either header: byte 0 of a serial frame, byte 6 of a TCP
        // one.
        const int unit = req[cabecalho - 1];
        const int funcao = req[cabecalho];
        const uint8_t* pdu = req + cabecalho;
        // A frame too short for a field leaves it at -1, which the checks in the switch refuse.
        // The serial request 01 03 00 0A 00 02 gives address 10 and count 2.
        const int endereco = len >= cabecalho + 3 ? (pdu[1] << 8 | pdu[2]) : -1;
        const int valor = len >= cabecalho + 5 ? (pdu[3] << 8 | pdu[4]) : -1;
        // A silenced unit is treated as if it were not there, so over TCP it gets the gateway
        // exception and on the line no answer.
        Mapa_Unidade* m = std::count(mudos_.begin(), mudos_.end(), unit) ? nullptr : Mapa_De(unit);
        if (o_.verbose) {
            std::printf("relay emulator: unit %d function %d register %d value %d%s\n", unit, funcao, endereco, valor,
                        !m              ? " (not ours)"
                        : !respondendo_ ? " (silent)"
                                        : "");
            std::fflush(stdout);
        }
        // Tested after the verbose line, so that requests left unanswered are still printed.
        if (!respondendo_)
            return false;
        if (!m) {
            // A gateway says its target did not answer; on a line another relay may.
            if (cabecalho == 7)
                return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_GATEWAY_TARGET) > 0;
            return false;
        }
        modbus_set_slave(ctx, unit);
        const int n = static_cast<int>(m->tipo.size());
        // Waits as long as request and answer would take on the line. Reading 2 registers is 8
        // bytes out and 9 back; at 9600 baud without parity that makes 17 * 10 / 9600 s, about 18
        // ms. For TCP the request is counted as the serial frame it would become, without the TCP
        // header and with 2 bytes of CRC.
        if (o_.tempo_fio) {
            // RTU frames: unit, PDU, CRC; the answer to function 3 carries its registers.
            const int pedido = len - cabecalho + 1 + (cabecalho == 1 ? 0 : 2);
            // Unit and CRC take 3 bytes. To these come function, byte count and data for a read, 5
            // bytes for a write, or function and code for an exception.
            const int resposta =
                3 + (funcao == MODBUS_FC_READ_HOLDING_REGISTERS && valor > 0 && valor <= MODBUS_MAX_READ_REGISTERS
                         ? 2 + 2 * valor
                     : funcao == MODBUS_FC_WRITE_SINGLE_REGISTER ? 5
                                                                 : 2);
            // Start bit, 8 data bits and stop bit; parity adds one more.
            const int bits = o_.parity == 'N' ? 10 : 11;
            ::usleep(static_cast<useconds_t>(1e6 * (pedido + resposta) * bits / o_.baud));
        }
        switch (funcao) {
        case MODBUS_FC_READ_HOLDING_REGISTERS: {
            // The count is checked before the addresses, which also bounds the loop below. A
            // missing count arrives here as -1.
            if (valor < 1 || valor > MODBUS_MAX_READ_REGISTERS)
                return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE) > 0;
            // The whole range must belong to a relay: a single unused register inside it refuses
            // the read, with no partial answer.
            for (int r = endereco; r < endereco + valor; ++r)
                if (r < 0 || r >= n || m->tipo[static_cast<std::size_t>(r)] == Tipo_Registro::Nenhum)
                    return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS) > 0;
            if (Resposta_Com_Falha(ctx, req, cabecalho, unit, funcao, endereco, valor, *m))
                return true;
            return modbus_reply(ctx, req, len, m->mapping) > 0;
        }
        case MODBUS_FC_WRITE_SINGLE_REGISTER: {
            // Registers that are read-only and those of nobody get the same exception. A register
            // marked Escrita has an owner, because the relay's constructor sets both together, so
            // the owner needs no null test later.
            if (endereco < 0 || endereco >= n || m->tipo[static_cast<std::size_t>(endereco)] != Tipo_Registro::Escrita)
                return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS) > 0;
            if (Resposta_Com_Falha(ctx, req, cabecalho, unit, funcao, endereco, valor, *m))
                return true;
            // modbus_reply stores the value in the mapping and sends the echo. It has to run
            // before Escrito, which reads new set-points from the registers and may replace a
            // written temperature by the sensor's own value. Escrito is called even if the echo
            // could not be sent, as the register has changed by then.
            const bool ok = modbus_reply(ctx, req, len, m->mapping) > 0;
            m->dono[static_cast<std::size_t>(endereco)]->Escrito(endereco, valor);
            return ok;
        }
        default:
            return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_FUNCTION) > 0;
        }
    }

    // " tq4=1 tq9=7": each relay at its unit
    std::string Descricao_Serial() const {
        std::string s;
        for (const auto& r : reles_)
            s += std::string(" ") + r->nome() + "=" + std::to_string(r->unit());
        return s;
    }

    std::string Nomes() const {
        std::string s;
        for (const auto& r : reles_)
            s += (s.empty() ? "" : ",") + std::string(r->nome());
        return s;
    }

private:
    Opcoes o_;
    Clock::time_point inicio_;
    // Time of the last update; Periodico measures its half second from here.
    Clock::time_point ultima_{};
    bool respondendo_;
    Falha_Resposta falha_ = Falha_Resposta::Nenhuma;
    // The number after "=" in the fault command, used for length and unit.
    int parametro_falha_ = 0;
    double atraso_ = 0;
    bool inundando_ = false;
    bool derrubar_ = false;
    uint32_t semente_ = 0x2545F491u;
    std::vector<std::unique_ptr<Mapa_Unidade>> mapas_;
    std::vector<std::unique_ptr<Rele_Emulado>> reles_;
    // A unit silenced twice is listed twice; switching it on again removes all its entries.
    std::vector<int> mudos_;  // units silenced by the control file
};

// ------------------------------------------------------------------ serial line

uint16_t Crc16(const uint8_t* p, std::size_t n) {
    // The same calculation as Crc16_Quadro, used here to check requests rather than to seal
    // replies.
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Length of the request at the start of the buffer: > 0 known, 0 incomplete,
// -1 not a request frame.
int Tamanho_Pedido(const std::vector<uint8_t>& b) {
    // The function code, the second byte, decides the length.
    if (b.size() < 2)
        return 0;
    switch (b[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // Unit, function, two fields of 2 bytes and the CRC: 1 + 1 + 4 + 2 = 8.
        return 8;
    case 15:
    case 16:
        // The byte count is the seventh byte. Around the data there are 7 bytes before and 2 of
        // CRC after, so writing two registers, with a count of 4, makes a frame of 13.
        return b.size() < 7 ? 0 : 9 + b[6];
    default:
        return -1;
    }
}

// The requests are framed here rather than by modbus_receive: libmodbus as an
// RTU slave waits for the answer of another unit after a request addressed to
// it and so swallows the next frame, while this line carries several units.
int Serial(Emulador& e, const Opcoes& o) {
    // The context opens and configures the port and sends the replies; reading is done directly on
    // its descriptor.
    modbus_t* ctx = modbus_new_rtu(o.serial.c_str(), o.baud, o.parity, 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "relay emulator: cannot open %s: %s\n", o.serial.c_str(), modbus_strerror(errno));
        // The context may be what failed to be created, and then there is nothing to free.
        if (ctx)
            modbus_free(ctx);
        return 1;
    }
    const int fd = modbus_get_socket(ctx);
    // Printed once the port is open, so that whoever started the program can wait for it. The
    // flush matters when the output is a pipe, where the line would otherwise sit in the buffer.
    std::printf("relay emulator ready: serial %s%s\n", o.serial.c_str(), e.Descricao_Serial().c_str());
    std::fflush(stdout);

    std::vector<uint8_t> buf;
    uint8_t bloco[512];
    while (!g_fim) {
        pollfd p[2] = {{fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
        // With part of a frame in the buffer, 50 ms of silence ends the wait and the part is
        // dropped below. Otherwise 100 ms keeps Periodico running on a quiet line.
        const int rc = ::poll(p, 2, buf.empty() ? 100 : 50);
        // EINTR just means that a signal came; its byte is in the pipe and the next pass handles
        // it.
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0 && p[1].revents)
            e.Sinais();
        if (rc == 0 && !buf.empty())
            buf.clear();  // a frame that stopped halfway
        if (rc > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A closed far end can make poll return at once again and again, so the branch for an
            // empty read pauses instead of spinning.
            const ssize_t n = ::read(fd, bloco, sizeof bloco);
            if (n > 0) {
                buf.insert(buf.end(), bloco, bloco + n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // nobody on the other end of a pseudo-terminal yet: wait
                ::usleep(20000);
            }
        }
        // One read may bring several requests, or the end of one and the start of the next, so
        // complete frames are taken from the front until none is left.
        while (!buf.empty()) {
            const int len = Tamanho_Pedido(buf);
            if (len < 0) {
                buf.clear();
                break;
            }
            // The rest has not arrived yet; the bytes stay in the buffer for the next read.
            if (len == 0 || buf.size() < static_cast<std::size_t>(len))
                break;
            const uint16_t crc = Crc16(buf.data(), static_cast<std::size_t>(len) - 2);
            if (buf[len - 2] != static_cast<uint8_t>(crc) || buf[len - 1] != static_cast<uint8_t>(crc >> 8)) {
                // After a bad checksum the start of the next frame cannot be told, so the whole
                // buffer goes and reading begins anew with the next bytes.
                buf.clear();
                break;
            }
            if (buf[0] != 0)  // broadcasts get no answer
                e.Atende(ctx, buf.data(), len, 1);
            // Removes just the frame that was handled; whatever follows it is the start of the
            // next one.
            buf.erase(buf.begin(), buf.begin() + len);
        }
        e.Periodico();
        if (e.Inundando())
            e.Inunda(fd);
        (void)e.Derrubar();  // a serial line has no connection to drop
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}

// ------------------------------------------------------------------ TCP gateway

int Tcp(Emulador& e, const Opcoes& o) {
    modbus_t* ctx = modbus_new_tcp(o.host.c_str(), o.tcp_port);
    if (!ctx) {
        std::fprintf(stderr, "relay emulator: invalid address %s\n", o.host.c_str());
        return 1;
    }
    const int escuta = modbus_tcp_listen(ctx, 8);
    if (escuta < 0) {
        std::fprintf(stderr, "relay emulator: cannot listen on %s:%d: %s\n", o.host.c_str(), o.tcp_port,
                     modbus_strerror(errno));
        modbus_free(ctx);
        return 1;
    }
    // Asks the socket for its real port, which differs from the option when port 0 was given. The
    // ready lines below print this one.
    sockaddr_in addr{};
    socklen_t alen = sizeof addr;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&addr), &alen);
    // The fixed relays share one unit and are listed by name; those of a --relay list are printed
    // with their own units.
    if (o.frota.empty())
        std::printf("relay emulator ready: tcp %s:%d unit %d relays %s\n", o.host.c_str(), ntohs(addr.sin_port),
                    o.tcp_unit, e.Nomes().c_str());
    else
        std::printf("relay emulator ready: tcp %s:%d units%s\n", o.host.c_str(), ntohs(addr.sin_port),
                    e.Descricao_Serial().c_str());
    std::fflush(stdout);

    std::vector<int> clientes;
    uint8_t pedido[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!g_fim) {
        // Rebuilt on each pass, since clients come and go: entry 0 is the signal pipe, entry 1 the
        // listening socket, and the clients follow from 2 on.
        std::vector<pollfd> p{{g_pipe[0], POLLIN, 0}, {escuta, POLLIN, 0}};
        for (int c : clientes)
            p.push_back({c, POLLIN, 0});
        const int rc = ::poll(p.data(), p.size(), 100);
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0) {
            if (p[0].revents)
                e.Sinais();
            if (p[1].revents & POLLIN) {
                const int c = ::accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    // Sends the short replies at once instead of letting TCP hold them back to
                    // join them with later data.
                    const int um = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                    // The new client is not in this pass's poll list; it is served from the next
                    // pass on.
                    clientes.push_back(c);
                }
            }
            std::vector<int> fechar;
            for (std::size_t i = 2; i < p.size(); ++i) {
                if (!p[i].revents)
                    continue;
                // One context serves all clients. It is pointed at the socket that has data, and
                // the reply from Atende goes out on the same one.
                modbus_set_socket(ctx, p[i].fd);
                const int n = modbus_receive(ctx, pedido);
                if (n < 0)
                    fechar.push_back(p[i].fd);  // gone, or not Modbus
                else if (n > 0)
                    e.Atende(ctx, pedido, n, 7);
            }
            // Closed after the loop, so that no descriptor in the poll list is closed while the
            // list is still being walked.
            for (int c : fechar) {
                ::close(c);
                clientes.erase(std::find(clientes.begin(), clientes.end(), c));
            }
        }
        e.Periodico();
        // Asking also clears the request, so one drop command closes the present clients and those
        // that connect later stay.
        if (e.Derrubar()) {
            for (int c : clientes)
                ::close(c);
            clientes.clear();
        }
        if (e.Inundando())
            for (int c : clientes)
                e.Inunda(c);
    }
    for (int c : clientes)
        ::close(c);
    ::close(escuta);
    // The context may still name a client socket that was closed above; it is made to forget it
    // before it is freed.
    modbus_set_socket(ctx, -1);
    modbus_free(ctx);
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ cloud gateway

long long Agora_Ms() {
    // Wall-clock time in milliseconds since 1970, for values stored in the database. The intervals
    // in Nuvem use the steady Clock instead.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The cloud gateway: every second the heartbeat and the TQ4's status node,
// every log period one datalogger reading per temperature, and four times a
// second a look for the program's write request. A database that fails is
// reported and tried again; the gateway does not end with it.
int Nuvem(Emulador& e, const Opcoes& o) {
    using tq::nuvem::Json;
    std::string origem;
    try {
        origem = tq::nuvem::Valida_Origem(o.cloud);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "relay_emulator: %s\n", ex.what());
        // The same exit code as for bad options, since the URL comes from the command line.
        return 2;
    }
    const tq::nuvem::Cliente_RTDB banco(origem, o.mac);
    const std::string endereco = tq::nuvem::Chave_Endereco(o.cloud_address);
    // Neither lookup can come back null: Le_Opcoes forces the TQ4 on for the cloud mode, and Monta
    // gives it a map at this unit.
    Rele_Emulado* tq4 = e.Rele_De(EQ_TQ4);
    Mapa_Unidade* mapa = e.Mapa_De(o.unit_tq4);
    std::printf("relay emulator ready: cloud %s node %s address %d\n", origem.c_str(), o.mac.c_str(), o.cloud_address);
    std::fflush(stdout);

    long long heartbeat = 0;
    // Set in the past so that the first pass sends the status at once. The hour for the datalogger
    // does the same for log periods of up to 3600 s.
    auto ultimo_status = Clock::now() - std::chrono::seconds(10);
    auto ultimo_log = Clock::now() - std::chrono::hours(1);
    std::string ultima_falha;
    while (!g_fim) {
        pollfd p{g_pipe[0], POLLIN, 0};
        ::poll(&p, 1, 250);
        if (p.revents)
            e.Sinais();
        e.Periodico();
        // Placed after Sinais and Periodico, so that a stopped gateway can still be started again
        // by a signal or by the control file.
        if (!e.Respondendo())
            continue;
        try {
            const auto agora = Clock::now();
            if (agora - ultimo_status >= std::chrono::seconds(1)) {
                // Noted before sending, so after a failure the next status attempt waits its
                // second instead of coming with the next pass.
                ultimo_status = agora;
                // Grows by at least 1 even if the system clock is set back: after 1000, a clock
                // showing 990 gives 1001.
                heartbeat = std::max(heartbeat + 1, Agora_Ms());
                Json regs = Json::object();
                // The keys are the relay's own register numbers as text, not the slot numbers.
                for (int slot : Slots_Do_Modelo(EQ_TQ4))
                    regs[std::to_string(Read_Registro_RS485[slot].Registry)] = tq4->Le_Slot(slot);
                banco.Patch({"status", endereco}, Json{{"TimestampAddress", heartbeat}, {"register:", regs}});
                banco.Put({"TimestampEsp"}, heartbeat);
            }
            if (agora - ultimo_log >= std::chrono::duration<double>(o.log_period)) {
                ultimo_log = agora;
                // The temperature slots follow one another, so the four readings are found by
                // adding the sensor index to the first.
                for (int s = 0; s < 4; ++s) {
                    const int slot = Read_TQ4_TEMP_S1 + s;
                    banco.Post(
                        {"datalogger", endereco, "register: " + std::to_string(Read_Registro_RS485[slot].Registry)},
                        Json{{"valor", tq4->Le_Slot(slot)}, {"data", Agora_Ms()}});
                }
            }
            const Json w = banco.Get({"write"});
            // A request is recognised by its "valor"; the answer below removes that key, so an
            // answered node is not taken for a new request.
            if (w.is_object() && w.contains("valor")) {
                // A missing key is replaced by an empty Json, so it reaches Inteiro_Json like any
                // other value and is judged in the test below.
                const auto reg = tq::nuvem::Inteiro_Json(w.value("register", Json()));
                const auto valor = tq::nuvem::Inteiro_Json(w["valor"]);
                const auto unidade = tq::nuvem::Inteiro_Json(w.value("address", Json()));
                const int n = static_cast<int>(mapa->tipo.size());
                // The order matters: the three values are tested for presence before they are
                // dereferenced, and the register is checked against the map's size before it is
                // used as an index. As for a Modbus master, only registers marked Escrita are
                // accepted.
                const bool aceita = reg && valor && unidade && *unidade == o.unit_tq4 && *reg >= 0 && *reg < n &&
                                    mapa->tipo[static_cast<std::size_t>(*reg)] == Tipo_Registro::Escrita &&
                                    *valor >= 0 && *valor <= 65535;
                if (aceita) {
                    // Stored first, because Escrito and its logic read the new value from the
                    // register.
                    mapa->mapping->tab_registers[*reg] = static_cast<uint16_t>(*valor);
                    mapa->dono[static_cast<std::size_t>(*reg)]->Escrito(static_cast<int>(*reg),
                                                                        static_cast<int>(*valor));
                }
                // Sent for refused requests as well. The null deletes "valor" in the database,
                // which marks the request as done, and "res" carries the outcome.
                banco.Patch({"write"}, Json{{"valor", nullptr}, {"res", aceita ? "pass" : "fail"}});
                std::printf("relay emulator: cloud write %s -> %s\n", tq::nuvem::Texto_Json(w).c_str(),
                            aceita ? "pass" : "fail");
                ultimo_status = Clock::now() - std::chrono::seconds(10);  // show it at once
            }
            // Reached only if all calls of this pass went through, so the message appears once,
            // after the outage is over.
            if (!ultima_falha.empty())
                std::printf("relay emulator: database back\n");
            ultima_falha.clear();
        } catch (const std::exception& ex) {
            // Printed when the text changes, so a long outage gives one line and not four a
            // second.
            if (ultima_falha != ex.what())
                std::printf("relay emulator: database: %s\n", ex.what());
            ultima_falha = ex.what();
        }
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    Opcoes o;
    std::string erro;
    if (!Le_Opcoes(argc, argv, o, erro)) {
        std::fprintf(stderr, "relay_emulator: %s\n", erro.c_str());
        Uso(stderr);
        return 2;
    }
    // Installed before the emulator is built, so that a signal during the set-up is kept in the
    // pipe and handled by the first pass of the loop.
    Instala_Sinais();
    const bool tcp = o.tcp_port >= 0;
    // The emulator works on its own copy of the options; the service loops below read this one.
    Emulador e(o);
    e.Monta(tcp);
    // The cloud is asked first because it also runs with tcp false, and would otherwise end up in
    // Serial.
    const int rc = !o.cloud.empty() ? Nuvem(e, o) : tcp ? Tcp(e, o) : Serial(e, o);
    if (rc == 0)
        std::printf("relay emulator stopped\n");
    return rc;
}
