// The tq-coletor program with an [mqtt] table (a password file, a persistent
// queue): killed with SIGKILL while the broker is away and started again, it
// loses no queued event; seq keeps rising across the restart. And a
// subscriber no one here wrote in another language: the npm package mqtt.

#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "ColetorTestSupport.h"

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

class Emulador {
public:
    explicit Emulador(const fs::path& pasta) : controle_(pasta / "controle") {
        p_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            RELAY_EMULATOR_PATH, "--tcp", "0", "--relay", "tq4:1", "--fixed", "--control", controle_.string()});
        std::string pronto;
        if (p_->waitForLine("relay emulator ready: ", 10.0, &pronto))
            porta = std::atoi(pronto.c_str() + pronto.find("127.0.0.1:") + 10);
    }
    ~Emulador() { p_->terminate(5.0); }
    bool Comando(const std::string& c) {
        const fs::path tmp = controle_.string() + ".tmp";
        std::ofstream(tmp) << c << "\n";
        fs::rename(tmp, controle_);
        return p_->waitForLine("relay emulator: " + c + " done", 10.0);
    }
    int porta = 0;

private:
    fs::path controle_;
    std::unique_ptr<ChildProcess> p_;
};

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
    Emulador emulador(pasta.caminho);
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
