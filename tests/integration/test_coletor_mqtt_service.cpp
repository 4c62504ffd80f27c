// The tq-coletor program with an [mqtt] table (a password file, a persistent
// queue): killed with SIGKILL while the broker is away and started again, it
// loses no queued event; seq keeps rising across the restart. And a
// subscriber no one here wrote in another language: the npm package mqtt.

#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "ColetorTestSupport.h"
#include "EmuladorTcp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace coletortest;
using Json = nlohmann::json;

namespace {


fs::path Configuracao(const fs::path& pasta, int porta_emulador, int porta_broker, const std::string& mqtt_extra = "") {
    std::ofstream(pasta / "senha") << "s3cret-Pw\n";
    ::chmod((pasta / "senha").c_str(), 0600);
    std::ostringstream s;
    s << "[site]\nname = \"teste\"\nlog_dir = \"" << (pasta / "log").string() << "\"\n\n"
      << "[[line]]\nname = \"gw\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " << porta_emulador
      << "\npoll_ms = 50\n\n[[relay]]\nname = \"trafo-1\"\nmodel = \"TQ4\"\nline = \"gw\"\nunit = 1\n\n"
      << "[mqtt]\nurl = \"mqtt://127.0.0.1:" << porta_broker << "\"\nclient_id = \"tq-coletor-teste\"\n"
      << "username = \"coletor\"\npassword_file = \"" << (pasta / "senha").string() << "\"\ncache_dir = \""
      << (pasta / "cache").string() << "\"\n" << mqtt_extra;
    const fs::path cfg = pasta / "coletor.toml";
    std::ofstream(cfg) << s.str();
    return cfg;
}

std::unique_ptr<ChildProcess> Coletor(const fs::path& pasta, const fs::path& cfg, const std::string& saida) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{TQ_COLETOR_PATH, cfg.string()},
                                          ChildProcess::Options{pasta.string(), (pasta / saida).string(), {}});
}

// Failure events of sensor 1 ("on" in arrival order, QoS 1 duplicates
// dropped by seq); false when a seq did not rise.
bool Falhas(const std::vector<std::pair<std::string, std::string>>& msgs, std::vector<bool>& on, std::string& porque) {
    std::map<std::uint64_t, std::string> vistos;
    std::uint64_t ultimo = 0;
    on.clear();
    for (const auto& [t, c] : msgs) {
        if (t != "tq/teste/trafo-1/event" && t != "tq/teste/trafo-1/state")
            continue;
        const Json j = Json::parse(c, nullptr, false);
        const std::uint64_t seq = j.value("seq", 0ull);
        if (vistos.count(seq)) {
            if (vistos[seq] != c) {
                porque = "seq " + std::to_string(seq) + " carried two payloads";
                return false;
            }
            continue;
        }
        vistos[seq] = c;
        if (seq <= ultimo) {
            porque = "seq " + std::to_string(seq) + " after " + std::to_string(ultimo);
            return false;
        }
        ultimo = seq;
        if (t == "tq/teste/trafo-1/event" && j.value("kind", "") == "failure" && j["sensor"] == 1)
            on.push_back(j["on"] == true);
    }
    return true;
}

}  // namespace

TEST(ColetorMqttService, SigkillWhileTheBrokerIsAwayLosesNoQueuedEvent) {
    Pasta pasta;
    BrokerMosquitto::Opcoes o;
    o.usuarios = {{"coletor", "s3cret-Pw"}, {"leitor", "l3itor"}};
    o.persistente = true;
    BrokerMosquitto broker(pasta.caminho, o);
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1");
    AssinanteMosquitto sub(broker.porta(), "tq/#", {"-u", "leitor", "-P", "l3itor", "-c", "-i", "assinante-teste"});
    ASSERT_TRUE(sub.ok()) << sub.Saida();
    const fs::path cfg = Configuracao(pasta.caminho, emulador.porta, broker.porta());

    auto coletor = Coletor(pasta.caminho, cfg, "coletor-1.txt");
    ASSERT_TRUE(coletor->waitForLine("info: MQTT: connected to 127.0.0.1:" + std::to_string(broker.porta()), 20))
        << coletor->output();
    ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/state").empty(); }, 20)) << sub.Saida();
    EXPECT_EQ(coletor->output().find("s3cret-Pw"), std::string::npos);

    // The broker goes; two events are queued; the collector is killed.
    broker.Para();
    ASSERT_TRUE(coletor->waitForLine("warning: MQTT: link to", 10)) << coletor->output();
    ASSERT_TRUE(emulador.Comando("fail tq4:1"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(emulador.Comando("repair tq4:1"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    coletor->signal(SIGKILL);
    coletor->wait(10);

    // Started again while the broker is still away: it says what it found, queues more.
    coletor = Coletor(pasta.caminho, cfg, "coletor-2.txt");
    ASSERT_TRUE(coletor->waitForLine("info: MQTT: ", 20)) << coletor->output();
    ASSERT_TRUE(Espera([&] { return coletor->output().find("by an earlier run go out first") != std::string::npos; }, 10))
        << coletor->output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(emulador.Comando("fail tq4:1"));
    std::this_thread::sleep_for(std::chrono::seconds(1));

    ASSERT_TRUE(broker.Inicia()) << broker.erro();
    ASSERT_TRUE(coletor->waitForLine("info: MQTT: connected to", 40)) << coletor->output();
    std::vector<bool> on;
    std::string porque;
    ASSERT_TRUE(Espera([&] { return Falhas(sub.Mensagens(), on, porque) && on.size() >= 3; }, 20))
        << porque << "\n" << sub.Saida() << coletor->output();
    EXPECT_EQ(on, (std::vector<bool>{true, false, true}));

    // A stop in order: "offline" retained.
    coletor->signal(SIGTERM);
    EXPECT_TRUE(WIFEXITED(coletor->wait(20)));
    ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/collector/status").empty() &&
                                    sub.Cargas("tq/teste/collector/status").back() == "offline"; }, 10))
        << sub.Saida();
    EXPECT_EQ(coletor->output().find("s3cret-Pw"), std::string::npos);
}

namespace {

// The npm package mqtt, installed by this test into a folder of the build
// tree (TQ_NPM_DIR) the first time; empty (and the reason) when it cannot be.
std::string Pacote_Mqtt(std::string& porque) {
    const fs::path dir = TQ_NPM_DIR;
    if (fs::exists(dir / "node_modules" / "mqtt" / "package.json"))
        return (dir / "node_modules").string();
    if (std::system("command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1") != 0) {
        porque = "node or npm is not installed";
        return {};
    }
    fs::create_directories(dir);
    const std::string cmd = "cd '" + dir.string() + "' && npm install --no-audit --no-fund --save-exact mqtt@5.17.0 "
                                                    ">npm-install.log 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir / "node_modules" / "mqtt" / "package.json")) {
        porque = "npm install of mqtt@5.17.0 failed (see " + (dir / "npm-install.log").string() + ")";
        return {};
    }
    return (dir / "node_modules").string();
}

// Subscribes to tq/# at QoS 1 and prints "topic payload" per message.
const char* ASSINANTE_NODE = R"(
const mqtt = require('mqtt');
const c = mqtt.connect('mqtt://127.0.0.1:' + process.argv[1], {protocolVersion: 5, username: 'leitor', password: 'l3itor'});
c.on('connect', () => c.subscribe('tq/#', {qos: 1}, (err) => console.log(err ? 'subscribe failed ' + err : 'subscribed')));
c.on('message', (t, p) => console.log(t + ' ' + p.toString()));
c.on('error', (e) => console.log('error ' + e.message));
)";

}  // namespace

// The collector's states and events, and a command's result, as the npm
// package mqtt sees them: JSON that parses, the keys of the model, seq rising.
TEST(ColetorMqttService, NpmMqttSubscriberReadsStatesEventsAndResults) {
    std::string porque;
    const std::string modulos = Pacote_Mqtt(porque);
    if (modulos.empty())
        GTEST_SKIP() << porque;
    Pasta pasta;
    BrokerMosquitto::Opcoes o;
    o.usuarios = {{"coletor", "s3cret-Pw"}, {"leitor", "l3itor"}, {"operador", "0per"}};
    BrokerMosquitto broker(pasta.caminho, o);
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1");
    ChildProcess node({"node", "-e", ASSINANTE_NODE, std::to_string(broker.porta())},
                      {pasta.caminho.string(), (pasta.caminho / "node.txt").string(), {{"NODE_PATH", modulos}}});
    ASSERT_TRUE(node.waitForLine("subscribed", 20)) << node.output();
    const fs::path cfg = Configuracao(pasta.caminho, emulador.porta, broker.porta(), "allow_writes = true\n");
    auto coletor = Coletor(pasta.caminho, cfg, "coletor.txt");
    ASSERT_TRUE(coletor->waitForLine("info: MQTT: connected to", 20)) << coletor->output();
    ASSERT_TRUE(node.waitForLine("tq/teste/trafo-1/state ", 20)) << node.output();
    ASSERT_TRUE(emulador.Comando("fail tq4:4"));
    ASSERT_TRUE(node.waitForLine("tq/teste/trafo-1/event ", 20)) << node.output();
    ChildProcess pub({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-u", "operador",
                      "-P", "0per", "-q", "1", "-t", "tq/teste/trafo-1/set/trip/2", "-m", "160"});
    EXPECT_EQ(pub.wait(10), 0) << pub.output();
    std::string linha;
    ASSERT_TRUE(node.waitForLine("tq/teste/trafo-1/set/trip/2/result ", 20, &linha)) << node.output()
                                                                                      << coletor->output();
    const Json r = Json::parse(linha.substr(linha.find(' ') + 1), nullptr, false);
    EXPECT_EQ(r["ok"], true) << linha;
    EXPECT_DOUBLE_EQ(r.value("value", 0.0), 160.0) << linha;

    std::istringstream saida(node.output());
    std::uint64_t ultimo = 0;
    int estados = 0, eventos = 0;
    for (std::string l; std::getline(saida, l);) {
        const auto p = l.find(' ');
        const std::string t = l.substr(0, p);
        if (t != "tq/teste/trafo-1/state" && t != "tq/teste/trafo-1/event")
            continue;
        const Json j = Json::parse(l.substr(p + 1), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << l;
        EXPECT_GT(j["seq"].get<std::uint64_t>(), ultimo) << l;
        ultimo = j["seq"].get<std::uint64_t>();
        if (t == "tq/teste/trafo-1/state") {
            ++estados;
            EXPECT_EQ(j["model"], "TQ4");
            EXPECT_EQ(j["temperatures"].size(), 4u);
        } else {
            ++eventos;
        }
    }
    EXPECT_GE(estados, 1);
    EXPECT_GE(eventos, 1);
    // Killed: the broker publishes the will.
    coletor->signal(SIGKILL);
    coletor->wait(20);
    EXPECT_TRUE(node.waitForLine("tq/teste/collector/status offline", 20)) << node.output();
}

namespace {

// A plain TCP listener on a loopback port: accepts every connection and keeps
// what each one sends, until it is destroyed.
class Ouvinte_Tcp {
public:
    explicit Ouvinte_Tcp(int porta) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int um = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(porta));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0;
        if (ok_)
            t_ = std::thread([this] { Roda(); });
    }
    ~Ouvinte_Tcp() {
        parar_ = true;
        if (t_.joinable())
            t_.join();
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    // What each connection sent, in order of acceptance.
    std::vector<std::string> Conexoes() const {
        std::lock_guard<std::mutex> lock(m_);
        return conexoes_;
    }

private:
    void Roda() {
        std::vector<pollfd> fds{{fd_, POLLIN, 0}};
        while (!parar_) {
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                if (i == 0) {
                    const int c = ::accept(fd_, nullptr, nullptr);
                    if (c >= 0) {
                        fds.push_back({c, POLLIN, 0});
                        std::lock_guard<std::mutex> lock(m_);
                        conexoes_.emplace_back();
                    }
                    continue;
                }
                char buf[4096];
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(m_);
                    conexoes_[i - 1].append(buf, static_cast<std::size_t>(n));
                } else {
                    fds[i].events = 0;  // closed: kept, so that indices stay those of conexoes_
                }
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            ::close(fds[i].fd);
    }

    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> parar_{false};
    mutable std::mutex m_;
    std::vector<std::string> conexoes_;
    std::thread t_;
};

}  // namespace

// mqtts:// with a ca_file the collector cannot read: a plain listener on the
// broker's port never sees a CONNECT (nor the password). The failure is one
// line, retried: once the file is there, the collector tries TLS (a
// ClientHello, which the plain listener cannot answer), never MQTT in clear.
// --check says that the file cannot be read.
TEST(ColetorMqttService, MqttsWithAnUnreadableCaFileNeverConnectsInClear) {
    Pasta pasta;
    std::string erro;
    ASSERT_TRUE(Gera_Certificados(pasta.caminho, &erro)) << erro;
    Emulador_Tcp emulador(pasta.caminho, "tq4:1");
    const int porta = Porta_Livre();
    Ouvinte_Tcp ouvinte(porta);
    ASSERT_TRUE(ouvinte.ok());
    const fs::path ca = pasta.caminho / "etc" / "ca.crt";
    const fs::path cfg = Configuracao(pasta.caminho, emulador.porta, porta, "ca_file = \"" + ca.string() + "\"\n");
    {
        // The url is mqtts://
        std::ifstream f(cfg);
        std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        texto.replace(texto.find("mqtt://"), 7, "mqtts://");
        std::ofstream(cfg) << texto;
    }
    ChildProcess check({TQ_COLETOR_PATH, "--check", cfg.string()});
    const int st = check.wait(20);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << check.output();
    EXPECT_NE(check.output().find("ca_file '" + ca.string() + "' cannot be read"), std::string::npos)
        << check.output();

    auto coletor = Coletor(pasta.caminho, cfg, "coletor.txt");
    ASSERT_TRUE(Espera(
        [&] {
            return !ouvinte.Conexoes().empty() || coletor->output().find("TLS set-up for") != std::string::npos;
        },
        20))
        << coletor->output();
    // Attempts at about 0, 1 and 3 s: no connection at all, and one line.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    ASSERT_TRUE(coletor->running()) << coletor->output();
    for (const auto& c : ouvinte.Conexoes()) {
        ADD_FAILURE() << "a connection in clear, first byte " << (c.empty() ? -1 : static_cast<unsigned char>(c[0]))
                      << (c.find("s3cret-Pw") != std::string::npos ? ", with the password" : "");
    }
    ASSERT_TRUE(ouvinte.Conexoes().empty());
    EXPECT_NE(coletor->output().find("error: MQTT: TLS set-up for 127.0.0.1:" + std::to_string(porta) +
                                     " failed: ca_file '" + ca.string() + "' cannot be read"),
              std::string::npos)
        << coletor->output();
    std::istringstream saida(coletor->output());
    int linhas = 0;
    for (std::string l; std::getline(saida, l);)
        linhas += l.find("TLS set-up for") != std::string::npos;
    EXPECT_EQ(linhas, 1) << coletor->output();
    EXPECT_TRUE(coletor->waitForLine("info: relay trafo-1", 10)) << coletor->output();  // polling goes on

    // The file appears: the next attempt is TLS, which this listener cannot speak.
    fs::create_directories(ca.parent_path());
    fs::copy_file(pasta.caminho / "ca.crt", ca);
    ASSERT_TRUE(Espera([&] {
        const auto c = ouvinte.Conexoes();
        return !c.empty() && !c[0].empty();
    }, 40)) << coletor->output();
    for (const auto& c : ouvinte.Conexoes()) {
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(static_cast<unsigned char>(c[0]), 0x16) << "not a TLS handshake record";  // 0x10: MQTT CONNECT
        EXPECT_EQ(c.find("s3cret-Pw"), std::string::npos);
        EXPECT_EQ(c.find("MQTT"), std::string::npos);
    }
    EXPECT_EQ(coletor->output().find("connected to"), std::string::npos) << coletor->output();
    coletor->signal(SIGTERM);
    EXPECT_TRUE(WIFEXITED(coletor->wait(20)));
}

namespace {

// mosquitto_pub as the operator.
int Publica(int porta, const std::string& topico, const std::string& carga, bool retido) {
    std::vector<std::string> a{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(porta), "-u", "operador",
                               "-P", "0per", "-q", "1", "-t", topico, "-m", carga};
    if (retido)
        a.push_back("-r");
    ChildProcess pub(a);
    return pub.wait(10);
}

int Conta_Linhas(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

}  // namespace

// A retained command is never carried out: under MQTT 5 neither when it
// arrives live (the broker would clear the flag on a live delivery) nor when
// it is stored on the broker at a (re)connection; under 3.1.1 a stored one is
// refused at every connection. A command without retain still works.
TEST(ColetorMqttService, RetainedCommandsAreNeverCarriedOut) {
    for (const std::string protocolo : {"5", "3.1.1"}) {
        SCOPED_TRACE(protocolo);
        Pasta pasta;
        BrokerMosquitto::Opcoes o;
        o.usuarios = {{"coletor", "s3cret-Pw"}, {"leitor", "l3itor"}, {"operador", "0per"}};
        BrokerMosquitto broker(pasta.caminho, o);
        ASSERT_TRUE(broker.ok()) << broker.erro();
        Emulador_Tcp emulador(pasta.caminho, "tq4:1");
        AssinanteMosquitto sub(broker.porta(), "tq/teste/#", {"-u", "leitor", "-P", "l3itor"});
        ASSERT_TRUE(sub.ok()) << sub.Saida();
        const fs::path cfg = Configuracao(pasta.caminho, emulador.porta, broker.porta(),
                                          "allow_writes = true\nstate_interval_s = 1\nprotocol = \"" + protocolo +
                                              "\"\n");
        // Stored on the broker before the collector connects.
        ASSERT_EQ(Publica(broker.porta(), "tq/teste/trafo-1/set/alarm/1", "133.3", true), 0);
        const bool v5 = protocolo == "5";
        auto coletor = Coletor(pasta.caminho, cfg, "coletor-1.txt");
        ASSERT_TRUE(coletor->waitForLine("info: MQTT: connected to", 20)) << coletor->output();
        if (v5) {
            // Live, while the collector is subscribed.
            ASSERT_EQ(Publica(broker.porta(), "tq/teste/trafo-1/set/alarm/2", "133.3", true), 0);
            ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/set/alarm/2/result").empty(); }, 15))
                << coletor->output();
            const Json r = Json::parse(sub.Cargas("tq/teste/trafo-1/set/alarm/2/result")[0]);
            EXPECT_EQ(r["ok"], false) << r.dump();
            EXPECT_NE(r.value("error", "").find("retained"), std::string::npos) << r.dump();
        } else {
            ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/set/alarm/1/result").empty(); }, 15))
                << coletor->output();
            EXPECT_EQ(Json::parse(sub.Cargas("tq/teste/trafo-1/set/alarm/1/result")[0])["ok"], false);
        }
        // Again after a new connection, with both stored.
        coletor->signal(SIGTERM);
        ASSERT_TRUE(WIFEXITED(coletor->wait(20)));
        std::string saidas = coletor->output();
        coletor = Coletor(pasta.caminho, cfg, "coletor-2.txt");
        ASSERT_TRUE(coletor->waitForLine("info: MQTT: connected to", 20)) << coletor->output();
        // A command without retain is carried out; by then the stored ones arrived.
        ASSERT_EQ(Publica(broker.porta(), "tq/teste/trafo-1/set/alarm/3", "120.5", false), 0);
        ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/set/alarm/3/result").empty(); }, 15))
            << coletor->output();
        EXPECT_EQ(Json::parse(sub.Cargas("tq/teste/trafo-1/set/alarm/3/result")[0])["ok"], true);
        if (!v5)
            EXPECT_TRUE(Espera([&] { return sub.Cargas("tq/teste/trafo-1/set/alarm/1/result").size() == 2; }, 15));
        // A state read after that: alarms 1 and 2 as they were.
        const auto n = sub.Cargas("tq/teste/trafo-1/state").size();
        ASSERT_TRUE(Espera([&] { return sub.Cargas("tq/teste/trafo-1/state").size() > n; }, 15));
        const Json estado = Json::parse(sub.Cargas("tq/teste/trafo-1/state").back());
        EXPECT_EQ(estado["setpoints"]["alarm/3"], 120.5) << estado.dump();
        EXPECT_NE(estado["setpoints"]["alarm/1"], 133.3) << estado.dump();
        EXPECT_NE(estado["setpoints"]["alarm/2"], 133.3) << estado.dump();
        coletor->signal(SIGTERM);
        ASSERT_TRUE(WIFEXITED(coletor->wait(20)));
        saidas += coletor->output();
        EXPECT_EQ(Conta_Linhas(saidas, "written with"), 1) << saidas;
        for (const auto& c : sub.Cargas("tq/teste/trafo-1/set/alarm/1/result"))
            EXPECT_EQ(Json::parse(c)["ok"], false) << c;
        for (const auto& c : sub.Cargas("tq/teste/trafo-1/set/alarm/2/result"))
            EXPECT_EQ(Json::parse(c)["ok"], false) << c;
    }
}

// A command for a relay whose line is down gets its result at its deadline
// (command_timeout_s), "line down", and is never written: not when the line
// comes back either.
TEST(ColetorMqttService, CommandForALineThatIsDownIsDroppedAtItsDeadline) {
    Pasta pasta;
    BrokerMosquitto::Opcoes o;
    o.usuarios = {{"coletor", "s3cret-Pw"}, {"leitor", "l3itor"}, {"operador", "0per"}};
    BrokerMosquitto broker(pasta.caminho, o);
    ASSERT_TRUE(broker.ok()) << broker.erro();
    const int porta_gw = Porta_Livre();
    const auto emulador = [&] {
        auto p = std::make_unique<ChildProcess>(std::vector<std::string>{
            RELAY_EMULATOR_PATH, "--tcp", std::to_string(porta_gw), "--relay", "tq4:1", "--fixed"});
        EXPECT_TRUE(p->waitForLine("relay emulator ready: ", 10)) << p->output();
        return p;
    };
    auto gw = emulador();
    AssinanteMosquitto sub(broker.porta(), "tq/teste/#", {"-u", "leitor", "-P", "l3itor"});
    ASSERT_TRUE(sub.ok()) << sub.Saida();
    const fs::path cfg = Configuracao(pasta.caminho, porta_gw, broker.porta(),
                                      "allow_writes = true\nstate_interval_s = 1\ncommand_timeout_s = 3\n");
    auto coletor = Coletor(pasta.caminho, cfg, "coletor.txt");
    // Connected and on line, in either order.
    ASSERT_TRUE(Espera(
        [&] {
            const std::string saida = coletor->output();
            return saida.find("info: MQTT: connected to") != std::string::npos &&
                   saida.find("info: relay trafo-1 (line gw, unit 1) on line") != std::string::npos;
        },
        20))
        << coletor->output();

    gw->terminate(5);
    ASSERT_TRUE(coletor->waitForLine("warning: relay trafo-1 (line gw, unit 1) off line", 20)) << coletor->output();
    ASSERT_EQ(Publica(broker.porta(), "tq/teste/trafo-1/set/trip/2", "160", false), 0);
    ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/set/trip/2/result").empty(); }, 20))
        << coletor->output();
    const Json r = Json::parse(sub.Cargas("tq/teste/trafo-1/set/trip/2/result")[0]);
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_EQ(r.value("error", "").rfind("line down", 0), 0u) << r.dump();
    EXPECT_EQ(r.value("command", ""), "160") << r.dump();

    // The line comes back: its first reading shows the trip set-point untouched.
    gw = emulador();
    ASSERT_TRUE(coletor->waitForLine("info: relay trafo-1 (line gw, unit 1) on line", 20)) << coletor->output();
    const auto n = sub.Cargas("tq/teste/trafo-1/state").size();
    ASSERT_TRUE(Espera(
        [&] {
            const auto v = sub.Cargas("tq/teste/trafo-1/state");
            return v.size() > n && Json::parse(v.back())["online"] == true;
        },
        15));
    const Json estado = Json::parse(sub.Cargas("tq/teste/trafo-1/state").back());
    EXPECT_NE(estado["setpoints"]["trip/2"], 160.0) << estado.dump();
    coletor->signal(SIGTERM);
    ASSERT_TRUE(WIFEXITED(coletor->wait(20)));
    EXPECT_EQ(coletor->output().find("written with"), std::string::npos) << coletor->output();
    EXPECT_EQ(sub.Cargas("tq/teste/trafo-1/set/trip/2/result").size(), 1u);
}
