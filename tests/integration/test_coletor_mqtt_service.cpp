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

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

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
