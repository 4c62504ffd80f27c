// The tq-coletor program: the configuration check and its exit status, the
// commissioning table, and the service under a notify socket of the test's
// own (READY, STATUS), SIGHUP and SIGTERM, without any GUI library loaded.

#include "ChildProcess.h"
#include "ColetorTestSupport.h"
#include "ModbusPeers.h"

#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace coletortest;

namespace {

std::string Config(const fs::path& log, const std::string& host, int porta, const std::string& extra = "") {
    std::ostringstream s;
    s << "[site]\nname = \"teste\"\nlog_dir = \"" << log.string() << "\"\n\n"
      << "[[line]]\nname = \"gw\"\nmode = \"tcp\"\nhost = \"" << host << "\"\nport = " << porta
      << "\npoll_ms = 50\n" << extra << "\n[[relay]]\nname = \"trafo-1\"\nmodel = \"TQ4\"\nline = \"gw\"\nunit = 1\n";
    return s.str();
}

fs::path Escreve(const fs::path& p, const std::string& texto) {
    std::ofstream(p) << texto;
    return p;
}

int Roda(const std::vector<std::string>& argv, std::string& saida, const fs::path& pasta) {
    ChildProcess p(argv, {pasta.string(), (pasta / "saida.txt").string(), {}});
    EXPECT_TRUE(p.started()) << p.error();
    const int st = p.wait(60);
    saida = p.output();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The datagram socket a service manager would give: NOTIFY_SOCKET points at it.
class Socket_Notify {
public:
    explicit Socket_Notify(const fs::path& caminho) : caminho_(caminho.string()) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, caminho_.c_str(), sizeof a.sun_path - 1);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Socket_Notify() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return ok_; }
    const std::string& caminho() const { return caminho_; }
    // Waits for a message holding `trecho`; every message seen goes to `vistas`.
    bool Espera(const std::string& trecho, double segundos) {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
        while (std::chrono::steady_clock::now() < fim) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            const std::string m(buf, static_cast<std::size_t>(n));
            vistas += m + "|";
            if (m.find(trecho) != std::string::npos)
                return true;
        }
        return false;
    }
    std::string vistas;

private:
    std::string caminho_;
    int fd_ = -1;
    bool ok_ = false;
};

// A TCP port of the test's own that accepts nothing: a client's connection
// waits in its backlog, where Conexao_Pendente sees it.
class Porta_Escuta {
public:
    Porta_Escuta() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0;
        porta_ = ntohs(a.sin_port);
    }
    ~Porta_Escuta() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return ok_; }
    int porta() const { return porta_; }
    bool Conexao_Pendente() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int porta_ = 0;
    bool ok_ = false;
};

}  // namespace

TEST(ColetorService, CheckExitStatus) {
    Pasta pasta;
    std::string saida;
    const fs::path bom = Escreve(pasta.caminho / "bom.toml", Config(pasta.caminho, "127.0.0.1", 502));
    EXPECT_EQ(Roda({TQ_COLETOR_PATH, "--check", bom.string()}, saida, pasta.caminho), 0) << saida;
    EXPECT_NE(saida.find("configuration fits: 1 lines, 1 relays"), std::string::npos) << saida;

    const fs::path mau =
        Escreve(pasta.caminho / "mau.toml", Config(pasta.caminho, "127.0.0.1", 502, "baud = 9600\n"));
    EXPECT_EQ(Roda({TQ_COLETOR_PATH, "--check", mau.string()}, saida, pasta.caminho), 2);
    EXPECT_EQ(saida, mau.string() + ":11:1: unknown key 'baud' in a tcp [[line]]\n");
    // the service refuses it before anything opens
    EXPECT_EQ(Roda({TQ_COLETOR_PATH, mau.string()}, saida, pasta.caminho), 2);
    EXPECT_FALSE(fs::exists(pasta.caminho / "gw"));
    EXPECT_EQ(Roda({TQ_COLETOR_PATH, "--check"}, saida, pasta.caminho), 2);
    EXPECT_NE(saida.find("usage: tq-coletor FILE"), std::string::npos);
}

// A name or a port holding a line end: each fault, each message one line,
// the line end shown escaped.
TEST(ColetorService, LineEndInANameKeepsOneLinePerFault) {
    Pasta pasta;
    std::string saida;
    const fs::path cfg = Escreve(pasta.caminho / "mau.toml", Config(pasta.caminho, "127.0.0.1", 502));
    std::string texto;
    {
        std::ifstream f(cfg);
        std::ostringstream t;
        t << f.rdbuf();
        texto = t.str();
    }
    texto.replace(texto.find("name = \"gw\""), 11, "name = \"g\\nw\"");
    Escreve(cfg, texto);
    EXPECT_EQ(Roda({TQ_COLETOR_PATH, "--check", cfg.string()}, saida, pasta.caminho), 2);
    EXPECT_EQ(saida, cfg.string() + ":6:8: name 'g\\nw' in [[line]] may hold only letters, digits, '-' and '_'\n" +
                         cfg.string() + ":15:8: relay on line 'gw', which no [[line]] declares\n");

    // the service's own messages too: a serial port whose name holds a line end
    const fs::path porta = Escreve(
        pasta.caminho / "porta.toml",
        "[site]\nname = \"t\"\nlog_dir = \"" + pasta.caminho.string() +
            "\"\n[[line]]\nname = \"l1\"\nmode = \"serial\"\nport = \"/nonexistent/tty\\nUSB0\"\n"
            "[[relay]]\nname = \"r\"\nmodel = \"TQ4\"\nline = \"l1\"\nunit = 1\n");
    ChildProcess p({TQ_COLETOR_PATH, porta.string()}, {pasta.caminho.string(), (pasta.caminho / "saida.txt").string(), {}});
    ASSERT_TRUE(p.started()) << p.error();
    ASSERT_TRUE(p.waitForLine("error: line l1 (/nonexistent/tty\\nUSB0): cannot open: ", 30)) << p.output();
    p.signal(SIGTERM);
    EXPECT_TRUE(WIFEXITED(p.wait(30))) << p.output();
}

TEST(ColetorService, OncePrintsTheTable) {
    Pasta pasta;
    ModbusTcpPeer peer({}, 1, true);
    peer.setHoldingRegisters(29, {451, 0, 462, 300});
    const fs::path cfg = Escreve(pasta.caminho / "site.toml", Config(pasta.caminho, peer.host(), peer.port()));
    std::string saida;
    ASSERT_EQ(Roda({TQ_COLETOR_PATH, "--once", cfg.string()}, saida, pasta.caminho), 0) << saida;
    EXPECT_NE(saida.find("relay    line  unit  model  on line  temperatures (°C)\n"
                         "trafo-1  gw       1  TQ4    yes      45.1 0.0 46.2 30.0\n"),
              std::string::npos)
        << saida;
    // a look at the relays: no log, event or alarm file (the service may be writing them)
    EXPECT_FALSE(fs::exists(pasta.caminho / "gw")) << saida;
}

TEST(ColetorService, NotifiesReadyAndStatusStopsInOrderLoadsNoGuiLibrary) {
    Pasta pasta;
    ModbusTcpPeer peer({}, 1, true);
    peer.setHoldingRegister(29, 451);
    Socket_Notify notify(pasta.caminho / "notify");
    ASSERT_TRUE(notify.ok());
    const fs::path cfg = Escreve(pasta.caminho / "site.toml", Config(pasta.caminho, peer.host(), peer.port()));
    ChildProcess p({TQ_COLETOR_PATH, cfg.string()},
                   {pasta.caminho.string(),
                    (pasta.caminho / "saida.txt").string(),
                    {{"NOTIFY_SOCKET", notify.caminho()}, {"WATCHDOG_USEC", "1000000"}, {"WATCHDOG_PID", std::nullopt},
                     {"LD_DEBUG", "files"}, {"DISPLAY", std::nullopt},
                     {"QT_QPA_PLATFORM", std::nullopt}}});
    ASSERT_TRUE(p.started()) << p.error();
    ASSERT_TRUE(notify.Espera("READY=1", 30)) << notify.vistas << p.output();
    ASSERT_TRUE(notify.Espera("STATUS=1 relays, 1 on line", 30)) << notify.vistas << p.output();
    // the poll loop makes progress: the watchdog is pinged
    ASSERT_TRUE(notify.Espera("WATCHDOG=1", 10)) << notify.vistas;
    // the relay's line goes: the status follows, the loop still shows life
    peer.stop();
    ASSERT_TRUE(notify.Espera("STATUS=1 relays, 0 on line", 30)) << notify.vistas << p.output();
    ASSERT_TRUE(notify.Espera("WATCHDOG=1", 10)) << notify.vistas;
    p.signal(SIGHUP);
    ASSERT_TRUE(p.waitForLine("info: log files: reopened", 10)) << p.output();
    // A burst of them, while the main thread is busy or not: every one is
    // taken by the service, none ends the process (another thread that left
    // them unblocked would get some and die of the default action).
    for (int i = 0; i < 200; ++i) {
        p.signal(SIGHUP);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(p.running()) << p.output();
    p.signal(SIGTERM);
    // read as a service manager does: a full notify socket would hold the service up
    EXPECT_TRUE(notify.Espera("STOPPING=1", 30)) << notify.vistas << p.output();
    const int st = p.wait(30);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st)) << saida;
    EXPECT_EQ(WEXITSTATUS(st), 0) << saida;
    EXPECT_NE(saida.find("info: stopped\n"), std::string::npos) << saida;
    EXPECT_TRUE(fs::exists(pasta.caminho / "gw" / "Log" / "LogAddress_1.TQ4"));
    // Qt's core libraries only: no widget, GUI, X or GL library.
    ASSERT_NE(saida.find("file=libQt5Core"), std::string::npos) << "LD_DEBUG gave no list";
    for (const char* nome : {"libQt5Widgets", "libQt5Gui", "libX11", "libxcb", "libGL", "libQCustomPlot", "libtq_gui"}) {
        std::istringstream linhas(saida);
        for (std::string linha; std::getline(linhas, linha);)
            EXPECT_FALSE(linha.find("file=") != std::string::npos && linha.find(nome) != std::string::npos)
                << nome << " loaded: " << linha;
    }
}

// A relay that never answers costs the loop whole time-outs, the block read and
// then the single-register probe, each cycle until it is off line: the loop
// still goes round. With the watchdog's period at 2 s (half of it is the
// slack), the limit of a serial line with a 3 s time-out is 3 s plus the
// request's send (0.5 s), 0.1 s and the slack, 4.6 s: a loop that counted only
// answers as progress would pass it in each of its first three cycles (6 s
// without an answer); a limit not derived from the time-out would pass it at
// every time-out.
TEST(ColetorService, SilentRelayKeepsTheWatchdogPinged) {
    SocatPair par;  // nothing on the other end
    TQ_REQUIRE_SOCAT(par);
    Pasta pasta;
    Socket_Notify notify(pasta.caminho / "notify");
    ASSERT_TRUE(notify.ok());
    std::ostringstream cfg;
    cfg << "[site]\nname = \"teste\"\nlog_dir = \"" << pasta.caminho.string() << "\"\n\n"
        << "[[line]]\nname = \"rs485\"\nmode = \"serial\"\nport = \"" << par.pathA()
        << "\"\nbaud = 57600\nparity = \"none\"\ntimeout_ms = 3000\npoll_ms = 50\n\n"
        << "[[relay]]\nname = \"mudo\"\nmodel = \"TQ4\"\nline = \"rs485\"\nunit = 1\n";
    const fs::path arquivo = Escreve(pasta.caminho / "site.toml", cfg.str());
    ChildProcess p({TQ_COLETOR_PATH, arquivo.string()},
                   {pasta.caminho.string(),
                    (pasta.caminho / "saida.txt").string(),
                    {{"NOTIFY_SOCKET", notify.caminho()}, {"WATCHDOG_USEC", "2000000"}, {"WATCHDOG_PID", std::nullopt}}});
    ASSERT_TRUE(p.started()) << p.error();
    ASSERT_TRUE(notify.Espera("READY=1", 30)) << notify.vistas << p.output();
    // Three cycles of two time-outs each, then the relay is off line.
    ASSERT_TRUE(p.waitForLine("warning: relay mudo (line rs485, unit 1) off line", 60)) << p.output();
    ASSERT_TRUE(notify.Espera("WATCHDOG=1", 10)) << notify.vistas;
    const std::string saida = p.output();
    EXPECT_EQ(saida.find("no progress"), std::string::npos) << saida;
    p.signal(SIGTERM);
    const int st = p.wait(30);
    ASSERT_TRUE(WIFEXITED(st)) << p.output();
    EXPECT_EQ(WEXITSTATUS(st), 0) << p.output();
}

// A line no relay names, even with poll_ms = 0: the check warns at its name
// and the service never opens it (no loop that would spin without exchanges);
// the other line is polled.
TEST(ColetorService, LineWithoutRelaysNotOpened) {
    Pasta pasta;
    ModbusTcpPeer peer({}, 1, true);
    Porta_Escuta vazia;
    ASSERT_TRUE(vazia.ok());
    Socket_Notify notify(pasta.caminho / "notify");
    ASSERT_TRUE(notify.ok());
    const std::string extra = "\n[[line]]\nname = \"reserva\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " +
                              std::to_string(vazia.porta()) + "\npoll_ms = 0\n";
    const fs::path cfg = Escreve(pasta.caminho / "site.toml", Config(pasta.caminho, peer.host(), peer.port(), extra));
    std::string saida;
    ASSERT_EQ(Roda({TQ_COLETOR_PATH, "--check", cfg.string()}, saida, pasta.caminho), 0) << saida;
    EXPECT_NE(saida.find("warning: " + cfg.string() + ":13:8: line 'reserva' has no [[relay]]; it is not opened\n"),
              std::string::npos)
        << saida;

    ChildProcess p({TQ_COLETOR_PATH, cfg.string()},
                   {pasta.caminho.string(), (pasta.caminho / "saida.txt").string(), {{"NOTIFY_SOCKET", notify.caminho()}}});
    ASSERT_TRUE(p.started()) << p.error();
    // READY comes once every line that is opened was tried.
    ASSERT_TRUE(notify.Espera("READY=1", 30)) << notify.vistas << p.output();
    ASSERT_TRUE(notify.Espera("STATUS=1 relays, 1 on line", 30)) << notify.vistas << p.output();
    EXPECT_FALSE(vazia.Conexao_Pendente()) << p.output();
    EXPECT_EQ(p.output().find("reserva ("), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("info: collecting: 1 relays on 1 lines"), std::string::npos) << p.output();
    p.signal(SIGTERM);
    const int st = p.wait(30);
    ASSERT_TRUE(WIFEXITED(st)) << p.output();
    EXPECT_EQ(WEXITSTATUS(st), 0) << p.output();
}

namespace {

// Bytes the collector sent down a pseudo-terminal so far (read off its other end).
std::size_t Le_Enviados(const PtyLine& pty, std::size_t& total) {
    for (;;) {
        pollfd p{pty.peerFd(), POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            return total;
        char buf[4096];
        const ssize_t n = read(pty.peerFd(), buf, sizeof buf);
        if (n <= 0)
            return total;
        total += static_cast<std::size_t>(n);
    }
}

}  // namespace

// SIGTERM with six serial lines whose relays never answer, each line in an
// exchange of its own length, the longest first: every line is asked to stop
// at once, so none sends a request after the signal but, at most, one it was
// already starting (a line stopped after the ones before it would go on
// polling while it waits its turn).
TEST(ColetorService, StopAsksEveryLineAtOnce) {
    constexpr int LINHAS = 6;
    constexpr std::size_t PEDIDO = 8;  // a read request's bytes
    Pasta pasta;
    std::vector<std::unique_ptr<PtyLine>> ptys;
    std::ostringstream cfg;
    cfg << "[site]\nname = \"teste\"\nlog_dir = \"" << pasta.caminho.string() << "\"\n";
    for (int i = 0; i < LINHAS; ++i) {
        ptys.push_back(std::make_unique<PtyLine>());
        ASSERT_TRUE(ptys.back()->available()) << ptys.back()->error();
        cfg << "\n[[line]]\nname = \"l" << i << "\"\nmode = \"serial\"\nport = \"" << ptys.back()->path()
            << "\"\nbaud = 57600\nparity = \"none\"\ntimeout_ms = " << 3500 - 300 * i << "\npoll_ms = 50\n"
            << "\n[[relay]]\nname = \"r" << i << "\"\nmodel = \"TQ4\"\nline = \"l" << i << "\"\nunit = 1\n";
    }
    const fs::path arquivo = Escreve(pasta.caminho / "site.toml", cfg.str());
    ChildProcess p({TQ_COLETOR_PATH, arquivo.string()}, {pasta.caminho.string(), (pasta.caminho / "saida.txt").string(), {}});
    ASSERT_TRUE(p.started()) << p.error();
    ASSERT_TRUE(p.waitForLine("info: collecting: 6 relays on 6 lines", 30)) << p.output();
    // Every line past its first time-out: each is in an exchange now.
    std::vector<std::size_t> enviados(LINHAS, 0);
    ASSERT_TRUE(Espera(
        [&] {
            bool todas = true;
            for (int i = 0; i < LINHAS; ++i)
                todas = todas && Le_Enviados(*ptys[i], enviados[i]) >= 2 * PEDIDO;
            return todas;
        },
        30))
        << p.output();
    for (int i = 0; i < LINHAS; ++i)
        Le_Enviados(*ptys[i], enviados[i]);
    const std::vector<std::size_t> antes = enviados;
    p.signal(SIGTERM);
    const int st = p.wait(60);
    ASSERT_TRUE(WIFEXITED(st)) << p.output();
    EXPECT_EQ(WEXITSTATUS(st), 0) << p.output();
    EXPECT_NE(p.output().find("info: stopped\n"), std::string::npos) << p.output();
    for (int i = 0; i < LINHAS; ++i)
        EXPECT_LE(Le_Enviados(*ptys[i], enviados[i]) - antes[i], PEDIDO)
            << "line l" << i << " went on polling after SIGTERM: " << (enviados[i] - antes[i]) / PEDIDO << " requests";
}

// The packaged logrotate snippet, run by logrotate itself (forced, as if a week
// had passed each time) on a copy of the service's folder: the live log, alarm
// and event files are rotated, at most 12 rotated copies of each are kept, and
// a rotated copy is never rotated again (LogAddress_1.TQ4.1.1, never pruned).
TEST(ColetorService, LogrotateRotatesTheLiveFilesOnly) {
    std::string logrotate;
    for (const char* c : {"/usr/sbin/logrotate", "/sbin/logrotate"})
        if (access(c, X_OK) == 0)
            logrotate = c;
    if (logrotate.empty())
        GTEST_SKIP() << "logrotate is not installed (scripts/install-deps.sh)";
    Pasta pasta;
    std::string snippet;
    {
        std::ifstream f(TQ_PASTA_FONTE "/packaging/tq-coletor.logrotate");
        std::ostringstream t;
        t << f.rdbuf();
        snippet = t.str();
    }
    const fs::path var = pasta.caminho / "var";
    for (auto p = snippet.find("/var/lib/tq-coletor"); p != std::string::npos; p = snippet.find("/var/lib/tq-coletor"))
        snippet.replace(p, std::strlen("/var/lib/tq-coletor"), var.string());
    // this copy signals no service
    const std::string sinal = "systemctl kill --signal=HUP tq-coletor.service";
    ASSERT_NE(snippet.find(sinal), std::string::npos) << snippet;
    snippet.replace(snippet.find(sinal), sinal.size(), "true");
    const fs::path conf = Escreve(pasta.caminho / "tq-coletor.logrotate", snippet);

    const std::vector<fs::path> vivos = {var / "rs485-1" / "Log" / "LogAddress_1.TQ4",
                                         var / "rs485-1" / "Log" / "Alarmes_1.TQ4",
                                         var / "rs485-1" / "Event" / "Historico_1.TQ4"};
    for (const auto& v : vivos)
        fs::create_directories(v.parent_path());
    for (int semana = 0; semana < 16; ++semana) {
        for (const auto& v : vivos)
            std::ofstream(v, std::ios::app) << "semana " << semana << "\n";
        std::string saida;
        ASSERT_EQ(Roda({logrotate, "-f", "-s", (pasta.caminho / "estado").string(), conf.string()}, saida,
                       pasta.caminho),
                  0)
            << saida;
    }
    // the collector writes on after the last rotation's SIGHUP
    for (const auto& v : vivos)
        std::ofstream(v, std::ios::app) << "depois\n";
    for (const auto& v : vivos) {
        std::set<std::string> esperados = {v.filename().string(), v.filename().string() + ".1"};
        for (int n = 2; n <= 12; ++n)
            esperados.insert(v.filename().string() + "." + std::to_string(n) + ".gz");
        std::set<std::string> achados;
        for (const auto& e : fs::directory_iterator(v.parent_path()))
            if (e.path().filename().string().rfind(v.stem().string(), 0) == 0)
                achados.insert(e.path().filename().string());
        EXPECT_EQ(achados, esperados) << v;
    }
}

// The fleet demo (scripts/demo.sh --fleet) on this build's programs: the
// terminal has the collector's messages and the command to follow the live
// topics, which go whole to their own file (a state is longer than a line of
// the terminal).
TEST(ColetorService, DemoFleetKeepsTheTopicsApart) {
    if (!SocatPair::socatInstalled())
        GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh)";
    if (access("/usr/sbin/mosquitto", X_OK) != 0)
        GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh)";
    Pasta pasta;
    const fs::path demo = pasta.caminho / "fleet";
    ChildProcess p({"bash", TQ_PASTA_FONTE "/scripts/demo_fleet.sh", "--seconds", "6"},
                   {pasta.caminho.string(),
                    (pasta.caminho / "saida.txt").string(),
                    {{"TQ_DEMO_BUILD", TQ_PASTA_BUILD}, {"TQ_DEMO_NO_BUILD", "1"}, {"TQ_DEMO_DIR", demo.string()}}});
    ASSERT_TRUE(p.started()) << p.error();
    const int st = p.wait(120);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st)) << saida;
    ASSERT_EQ(WEXITSTATUS(st), 0) << saida;
    EXPECT_NE(saida.find("tail -f " + (demo / "topics.log").string() + "\n"), std::string::npos) << saida;
    EXPECT_NE(saida.find("info: collecting: 12 relays on 3 lines"), std::string::npos) << saida;
    std::istringstream terminal(saida);
    for (std::string l; std::getline(terminal, l);)
        EXPECT_NE(l.rfind("tq/", 0), 0u) << "a topic in the terminal: " << l;

    std::ifstream f(demo / "topics.log");
    int estados = 0, longos = 0;
    for (std::string l; std::getline(f, l);) {
        EXPECT_EQ(l.rfind("tq/demo/", 0), 0u) << l;
        const auto p = l.find("/state {");
        if (p == std::string::npos)
            continue;
        ++estados;
        longos += l.size() > 150;
        EXPECT_EQ(l.back(), '}') << l;
    }
    EXPECT_EQ(estados >= 12, true) << estados;
    EXPECT_GT(longos, 0);
}
