// The bridge under load from several threads at once, as the lines' poll
// threads call it, while commands arrive on libmosquitto's side and the
// sender drains the queue: every event reaches the broker, each relay's seq
// rising. Also run under ThreadSanitizer.

#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "ColetorTestSupport.h"

#include "coletor/Coletor.h"
#include "coletor/Ponte_Mqtt.h"
#include "registers/Equipamentos.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <thread>

using namespace tq::coletor;
using namespace coletortest;
using Json = nlohmann::json;

TEST(ColetorMqttThreads, PollThreadsAndCommandsTogether) {
    constexpr int RELES = 4, TRANSICOES = 150;
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    AssinanteMosquitto sub(broker.porta(), "tq/#");
    ASSERT_TRUE(sub.ok()) << sub.Saida();

    // Relays on a line that is never started: this test's threads stand for its loop.
    Configuracao c;
    c.site = "teste";
    c.log_dir = (pasta.caminho / "log").string();
    Config_Linha l;
    l.nome = "gw";
    l.serial = false;
    l.host = "127.0.0.1";
    l.porta_tcp = 1;
    c.linhas.push_back(l);
    for (int i = 0; i < RELES; ++i)
        c.reles.push_back({"r" + std::to_string(i), i % 2 ? EQ_TQ9 : EQ_TQ4, "gw", i + 1});
    c.mqtt.ativo = true;
    c.mqtt.host = "127.0.0.1";
    c.mqtt.porta = broker.porta();
    c.mqtt.client_id = "tq-coletor-threads";
    c.mqtt.cache_dir = (pasta.caminho / "cache").string();
    c.mqtt.escrita_permitida = true;
    Coletor coletor(c);
    std::string erro;
    auto ponte = Ponte_Mqtt::Cria(coletor, &erro);
    ASSERT_TRUE(ponte) << erro;
    ponte->Inicia();
    ASSERT_TRUE(Espera([&] { return ponte->Conectada(); }, 10));

    std::vector<std::thread> linhas;
    for (int i = 0; i < RELES; ++i)
        linhas.emplace_back([&, i] {
            Rele& r = *coletor.Reles()[static_cast<std::size_t>(i)];
            for (int k = 0; k < TRANSICOES; ++k) {
                Instantaneo_Rele s = r.Instantaneo();
                s.em_linha = true;
                s.registros[0].lido = true;
                s.registros[0].valor = 300 + k;
                ponte->Transicao({r.Nome(), Sinal::Alarme, s.registros[0].registry, k % 4, k % 2 == 0, 1.8e9 + k});
                ponte->Leitura(s);
                ponte->Escrita({static_cast<std::uint64_t>(k + 1), r.Nome(), 0, 0, Estado_Escrita::Feita});
            }
        });
    for (int k = 0; k < 10; ++k) {
        ChildProcess pub({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-q", "1", "-t",
                          "tq/teste/r" + std::to_string(k % RELES) + "/set/alarm/1", "-m", std::to_string(100 + k)});
        EXPECT_EQ(pub.wait(10), 0);
    }
    for (auto& t : linhas)
        t.join();

    auto eventos = [&] {
        std::map<std::string, std::map<std::uint64_t, std::string>> por_rele;
        for (const auto& [t, carga] : sub.Mensagens())
            if (t.size() > 6 && t.compare(t.size() - 6, 6, "/event") == 0)
                por_rele[t][Json::parse(carga)["seq"].get<std::uint64_t>()] = carga;
        return por_rele;
    };
    ASSERT_TRUE(Espera(
        [&] {
            const auto e = eventos();
            return e.size() == RELES && std::all_of(e.begin(), e.end(), [](const auto& p) {
                       return p.second.size() == static_cast<std::size_t>(TRANSICOES);
                   });
        },
        60))
        << ponte->Na_Fila() << " queued";
    // Each relay's events in arrival order: seq rising.
    std::map<std::string, std::uint64_t> ultimo;
    for (const auto& [t, carga] : sub.Mensagens()) {
        if (t.rfind("tq/teste/r", 0) != 0 || t.find("/set/") != std::string::npos)
            continue;
        const std::string rele = t.substr(0, t.rfind('/'));
        const std::uint64_t seq = Json::parse(carga)["seq"].get<std::uint64_t>();
        EXPECT_GE(seq, ultimo[rele]) << t << " " << carga;  // equal: a QoS 1 duplicate
        ultimo[rele] = seq;
    }
    // mosquitto_pub ends at the broker's acknowledgement; the delivery to the bridge may follow
    EXPECT_TRUE(Espera([&] { return ponte->Figuras().comandos.load() == 10u; }, 10))
        << ponte->Figuras().comandos.load() << " commands";
    ponte->Para();
}
