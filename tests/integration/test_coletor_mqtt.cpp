// The collector's MQTT side end to end: emulated relays (tools/relay_emulator
// behind a Modbus TCP gateway), the collector and its bridge in this process,
// a real Mosquitto started by the test, and subscribers no one here wrote
// (mosquitto_sub, and the npm package mqtt in one test).

#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "ColetorTestSupport.h"
#include "EmuladorTcp.h"

#include "coletor/Coletor.h"
#include "coletor/Comandos_Mqtt.h"
#include "coletor/Mensagens_Mqtt.h"
#include "coletor/Ponte_Mqtt.h"
#include "registers/Equipamentos.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

using namespace tq::coletor;
using namespace coletortest;
using Json = nlohmann::json;

namespace {


Configuracao Site(const fs::path& pasta, int porta_emulador, int porta_broker) {
    Configuracao c;
    c.site = "teste";
    c.log_dir = (pasta / "log").string();
    Config_Linha l;
    l.nome = "gw";
    l.serial = false;
    l.host = "127.0.0.1";
    l.porta_tcp = porta_emulador;
    l.poll_ms = 50;
    c.linhas.push_back(l);
    c.reles.push_back({"trafo-1", EQ_TQ4, "gw", 1});
    c.reles.push_back({"trafo-2", EQ_TQ9, "gw", 2});
    Config_Mqtt& m = c.mqtt;
    m.ativo = true;
    m.host = "127.0.0.1";
    m.porta = porta_broker;
    m.url = "mqtt://127.0.0.1:" + std::to_string(porta_broker);
    m.client_id = "tq-coletor-teste";
    m.cache_dir = (pasta / "cache").string();
    m.intervalo_estado_s = 60;
    return c;
}

// The collector and its bridge, started; stopped in order at the end.
struct Coleta {
    explicit Coleta(const Configuracao& c) : coletor(c) {
        std::string erro;
        ponte = Ponte_Mqtt::Cria(coletor, &erro);
        EXPECT_TRUE(ponte) << erro;
        if (ponte)
            ponte->Inicia();
        coletor.Inicia();
    }
    ~Coleta() {
        coletor.Para();
        if (ponte)
            ponte->Para();
    }
    Coletor coletor;
    std::unique_ptr<Ponte_Mqtt> ponte;
};

std::vector<Json> Jsons(const std::vector<std::string>& cargas) {
    std::vector<Json> v;
    for (const auto& c : cargas)
        v.push_back(Json::parse(c, nullptr, false));
    return v;
}

// The events of one kind and sensor of a relay, duplicates (same seq) dropped:
// their "on" values in arrival order; false when a seq went backwards.
bool Eventos(const AssinanteMosquitto& s, const std::string& rele, const std::string& kind, int sensor,
             std::vector<bool>& on, std::string& porque) {
    std::uint64_t ultimo = 0;
    std::map<std::uint64_t, std::string> vistos;
    for (const auto& [t, c] : s.Mensagens()) {
        if (t != "tq/teste/" + rele + "/event" && t != "tq/teste/" + rele + "/state")
            continue;
        const Json j = Json::parse(c, nullptr, false);
        const std::uint64_t seq = j.value("seq", 0ull);
        if (vistos.count(seq)) {
            if (vistos[seq] != c) {
                porque = "seq " + std::to_string(seq) + " carried two payloads";
                return false;
            }
            continue;  // a QoS 1 duplicate
        }
        vistos[seq] = c;
        if (seq <= ultimo) {
            porque = "seq " + std::to_string(seq) + " after " + std::to_string(ultimo);
            return false;
        }
        ultimo = seq;
        if (t.size() > 6 && t.compare(t.size() - 6, 6, "/event") == 0 && j.value("kind", "") == kind &&
            j["sensor"] == sensor)
            on.push_back(j["on"] == true);
    }
    return true;
}

}  // namespace

// States and events of both models reach the broker under MQTT 5 and 3.1.1;
// the status is "online" while connected and "offline" after a stop in order.
TEST(ColetorMqtt, StatesAndEventsReachTheBroker) {
    for (int versao : {5, 311}) {
        SCOPED_TRACE(versao);
        Pasta pasta;
        Mensagens msgs;
        BrokerMosquitto broker(pasta.caminho, {});
        ASSERT_TRUE(broker.ok()) << broker.erro();
        Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
        ASSERT_GT(emulador.porta, 0);
        AssinanteMosquitto sub(broker.porta(), "tq/#");
        ASSERT_TRUE(sub.ok()) << sub.Saida();
        Configuracao c = Site(pasta.caminho, emulador.porta, broker.porta());
        c.mqtt.versao = versao;
        {
            Coleta coleta(c);
            ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-2/state").empty(); }, 20))
                << msgs.Todas() << sub.Saida();
            EXPECT_EQ(sub.Cargas("tq/teste/collector/status"), std::vector<std::string>{"online"});
            const Json tq4 = Json::parse(sub.Cargas("tq/teste/trafo-1/state").at(0));
            EXPECT_EQ(tq4["model"], "TQ4");
            EXPECT_EQ(tq4["online"], true);
            EXPECT_EQ(tq4["temperatures"].size(), 4u);
            ASSERT_TRUE(tq4["temperatures"]["1"].is_number()) << tq4.dump();
            EXPECT_DOUBLE_EQ(tq4["temperatures"]["1"].get<double>(), 25.1);  // --fixed: 25.0 + unit in tenths
            const Json tq9 = Json::parse(sub.Cargas("tq/teste/trafo-2/state").at(0));
            EXPECT_EQ(tq9["temperatures"].size(), 9u);

            // A sensor fails and is repaired: one event each, in order.
            std::vector<bool> on;
            std::string porque;
            ASSERT_TRUE(emulador.Comando("fail tq4:2"));
            ASSERT_TRUE(Espera(
                [&] {
                    on.clear();
                    return Eventos(sub, "trafo-1", "failure", 2, on, porque) && on.size() >= 1;
                },
                10))
                << porque << sub.Saida();
            ASSERT_TRUE(emulador.Comando("repair tq4:2"));
            ASSERT_TRUE(Espera(
                [&] {
                    on.clear();
                    return Eventos(sub, "trafo-1", "failure", 2, on, porque) && on.size() >= 2;
                },
                10))
                << porque << sub.Saida();
            EXPECT_EQ(on, (std::vector<bool>{true, false}));
            // The failed sensor's temperature was published as null, never as a reading.
            bool nulo = false;
            for (const auto& j : Jsons(sub.Cargas("tq/teste/trafo-1/state")))
                nulo = nulo || j["temperatures"]["2"].is_null();
            EXPECT_TRUE(nulo) << sub.Saida();
            ASSERT_TRUE(Espera([&] { return coleta.ponte->Na_Fila() == 0; }, 10));
        }
        ASSERT_TRUE(Espera([&] { return sub.Cargas("tq/teste/collector/status").size() == 2; }, 10)) << sub.Saida();
        EXPECT_EQ(sub.Cargas("tq/teste/collector/status").back(), "offline");
        EXPECT_EQ(msgs.Conta("MQTT: connected to 127.0.0.1:" + std::to_string(broker.porta())), 1) << msgs.Todas();
    }
}

// A set-point command changes the relay end to end, with its result after the
// value was read back; refused commands get an ok:false result and write nothing
// (a setting the relay does not have gets none: CommandFloodsGetNoResultsAndFewLogLines).
TEST(ColetorMqtt, SetPointCommandsAndRefusals) {
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    AssinanteMosquitto sub(broker.porta(), "tq/teste/+/set/#");
    ASSERT_TRUE(sub.ok());
    Configuracao c = Site(pasta.caminho, emulador.porta, broker.porta());
    c.mqtt.escrita_permitida = true;
    Coleta coleta(c);
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Conectada() && coleta.coletor.Em_Linha() == 2; }, 20))
        << msgs.Todas();
    Rele& tq4 = *coleta.coletor.Reles()[0];
    auto publica = [&](const std::string& ajuste, const std::string& carga) {
        ChildProcess pub({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-q", "1", "-t",
                          "tq/teste/trafo-1/set/" + ajuste, "-m", carga});
        EXPECT_EQ(pub.wait(10), 0) << pub.output();
    };
    auto resultado = [&](const std::string& ajuste, std::size_t n) {
        const std::string topico = "tq/teste/trafo-1/set/" + ajuste + "/result";
        EXPECT_TRUE(Espera([&] { return sub.Cargas(topico).size() >= n; }, 15)) << topico << "\n" << msgs.Todas();
        const auto v = sub.Cargas(topico);
        return v.size() >= n ? Json::parse(v[n - 1], nullptr, false) : Json();
    };

    // Accepted: the value goes to the relay and is read back.
    const auto cmd = std::get<Comando_Mqtt>(Interpreta_Comando(c, "tq/teste/trafo-1/set/alarm/1", "120.5", true));
    ASSERT_NE(tq4.Instantaneo().Valor(cmd.registry), cmd.valor);
    publica("alarm/1", "120.5");
    const Json ok = resultado("alarm/1", 1);
    EXPECT_EQ(ok["ok"], true) << ok.dump();
    EXPECT_DOUBLE_EQ(ok.value("value", 0.0), 120.5) << ok.dump();
    EXPECT_EQ(tq4.Instantaneo().Valor(cmd.registry), cmd.valor);

    // Refused: each answered, the register untouched.
    struct Caso {
        std::string ajuste, carga;
    };
    const std::vector<Caso> recusas = {{"alarm/1", ""},     {"alarm/1", "1e999"}, {"alarm/1", "nan"},
                                       {"alarm/1", " 12"},  {"alarm/1", "12abc"}, {"alarm/1", "99999"},
                                       {"alarm/1", std::string(100000, '7')}};
    std::map<std::string, std::size_t> n;
    n["alarm/1"] = 1;
    for (const auto& r : recusas) {
        SCOPED_TRACE(r.ajuste + " = " + r.carga.substr(0, 20));
        publica(r.ajuste, r.carga);
        const Json e = resultado(r.ajuste, ++n[r.ajuste]);
        EXPECT_EQ(e["ok"], false) << e.dump();
        EXPECT_FALSE(e.value("error", "").empty()) << e.dump();
    }
    EXPECT_EQ(tq4.Instantaneo().Valor(cmd.registry), cmd.valor);
    EXPECT_EQ(coleta.ponte->Figuras().comandos.load(), 1u);
}

// With allow_writes = false every command is refused, with a result. An
// unchanged relay's state is sent again at its interval, not at every read;
// the Home Assistant discovery configs are retained, one device per relay.
TEST(ColetorMqtt, WritesNotAllowedStateIntervalDiscovery) {
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    AssinanteMosquitto sub(broker.porta(), "tq/teste/+/set/#");
    AssinanteMosquitto estados(broker.porta(), "tq/teste/trafo-1/state");
    Configuracao c = Site(pasta.caminho, emulador.porta, broker.porta());
    c.mqtt.intervalo_estado_s = 1;
    c.mqtt.discovery = true;
    Coleta coleta(c);
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Conectada() && coleta.coletor.Em_Linha() == 2; }, 20));

    // Steady readings (a cycle every 50 ms): a state about once a second.
    ASSERT_TRUE(Espera([&] { return !estados.Cargas("tq/teste/trafo-1/state").empty(); }, 10));
    const auto ciclos = coleta.coletor.Linhas()[0]->Figuras().ciclos.load();
    const auto primeiros = estados.Cargas("tq/teste/trafo-1/state").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const auto n = estados.Cargas("tq/teste/trafo-1/state").size() - primeiros;
    EXPECT_GT(coleta.coletor.Linhas()[0]->Figuras().ciclos.load(), ciclos + 20);
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 5u);

    // Discovery: retained, so a subscriber that comes later gets them.
    AssinanteMosquitto ha(broker.porta(), "homeassistant/#");
    ASSERT_TRUE(Espera([&] { return ha.Mensagens().size() >= 2 * (4 + 9); }, 10)) << ha.Saida();
    std::set<std::string> dispositivos;
    for (const auto& [t, carga] : ha.Mensagens()) {
        const Json j = Json::parse(carga, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << t << " " << carga;
        EXPECT_EQ(j["availability_topic"], "tq/teste/collector/status") << carga;
        dispositivos.insert(j["device"]["identifiers"].dump());
    }
    EXPECT_EQ(dispositivos.size(), 2u);

    const auto antes = coleta.coletor.Reles()[1]->Instantaneo().registros;
    ChildProcess pub({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-q", "1", "-t",
                      "tq/teste/trafo-2/set/trip_delay", "-m", "5"});
    EXPECT_EQ(pub.wait(10), 0);
    ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-2/set/trip_delay/result").empty(); }, 15))
        << msgs.Todas();
    const Json e = Json::parse(sub.Cargas("tq/teste/trafo-2/set/trip_delay/result")[0]);
    EXPECT_EQ(e["ok"], false);
    EXPECT_NE(e["error"].get<std::string>().find("allow_writes"), std::string::npos) << e.dump();
    EXPECT_EQ(coleta.ponte->Figuras().comandos.load(), 0u);
}

// A password file and an ACL: the right login publishes what the ACL allows
// (a refused topic: one log line, the queue does not stall); a wrong password
// is one log line, retried with back-off, never showing the password, while
// the relays are still polled.
TEST(ColetorMqtt, PasswordAndAcl) {
    Pasta pasta;
    BrokerMosquitto::Opcoes o;
    o.usuarios = {{"coletor", "s3cret-Pw"}, {"leitor", "l3itor"}};
    o.acl = "user coletor\ntopic write tq/teste/trafo-1/#\ntopic write tq/teste/collector/status\n"
            "topic read tq/teste/+/set/#\n\nuser leitor\ntopic read tq/#\n";
    BrokerMosquitto broker(pasta.caminho, o);
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    AssinanteMosquitto sub(broker.porta(), "tq/#", {"-u", "leitor", "-P", "l3itor"});
    ASSERT_TRUE(sub.ok()) << sub.Saida();
    {
        Mensagens msgs;
        Configuracao c = Site(pasta.caminho, emulador.porta, broker.porta());
        c.mqtt.usuario = "coletor";
        c.mqtt.senha = "s3cret-Pw";
        Coleta coleta(c);
        ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/state").empty(); }, 20)) << msgs.Todas();
        // trafo-2's messages are refused by the ACL: said once, dropped, the rest flows.
        ASSERT_TRUE(Espera([&] { return msgs.Conta("refused a message on tq/teste/trafo-2/state") == 1; }, 10))
            << msgs.Todas();
        ASSERT_TRUE(emulador.Comando("fail tq4:3"));
        ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/event").empty(); }, 10)) << msgs.Todas();
        ASSERT_TRUE(Espera([&] { return coleta.ponte->Na_Fila() == 0; }, 10));
        EXPECT_TRUE(sub.Cargas("tq/teste/trafo-2/state").empty());
        EXPECT_EQ(msgs.Conta("refused a message on tq/teste/trafo-2/state"), 1) << msgs.Todas();
    }
    {
        Mensagens msgs;
        Configuracao c = Site(pasta.caminho, emulador.porta, broker.porta());
        c.mqtt.usuario = "coletor";
        c.mqtt.senha = "wrong-Pw";
        Coleta coleta(c);
        ASSERT_TRUE(Espera([&] { return msgs.Conta("refused the connection of user 'coletor'") >= 1; }, 10))
            << msgs.Todas();
        // Tries at about 0, 1, 3 and 7 s: still one line.
        const auto ciclos = coleta.coletor.Linhas()[0]->Figuras().ciclos.load();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        EXPECT_EQ(msgs.Conta("refused the connection of user 'coletor'"), 1) << msgs.Todas();
        EXPECT_EQ(msgs.Conta("wrong-Pw"), 0) << msgs.Todas();
        EXPECT_FALSE(coleta.ponte->Conectada());
        EXPECT_EQ(coleta.coletor.Em_Linha(), 2u);
        EXPECT_GT(coleta.coletor.Linhas()[0]->Figuras().ciclos.load(), ciclos + 10);
        EXPECT_NE(broker.Saida().find("not authorised"), std::string::npos) << broker.Saida();
    }
}

// TLS with the test's own CA: the broker's certificate and host name are
// verified; a certificate the CA file does not trust, or one for another host
// name, is refused with one clear line while polling goes on.
TEST(ColetorMqtt, TlsWithTheTestsCa) {
    Pasta pasta;
    std::string erro;
    ASSERT_TRUE(Gera_Certificados(pasta.caminho, &erro)) << erro;
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    struct Caso {
        std::string cert_broker, ca_coletor;
        bool conecta;
    };
    const Caso casos[] = {{"server", "ca", true}, {"server", "outra-ca", false}, {"outro", "ca", false}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.cert_broker + " / " + caso.ca_coletor);
        const fs::path pb = pasta.caminho / ("broker-" + caso.cert_broker + "-" + caso.ca_coletor);
        fs::create_directories(pb);
        BrokerMosquitto::Opcoes o;
        o.cert = (pasta.caminho / (caso.cert_broker + ".crt")).string();
        o.chave = (pasta.caminho / (caso.cert_broker + ".key")).string();
        BrokerMosquitto broker(pb, o);
        ASSERT_TRUE(broker.ok()) << broker.erro();
        Mensagens msgs;
        Configuracao c = Site(pb, emulador.porta, broker.porta());
        c.mqtt.tls = true;
        c.mqtt.ca_file = (pasta.caminho / (caso.ca_coletor + ".crt")).string();
        if (caso.conecta) {
            AssinanteMosquitto sub(broker.porta(), "tq/#",
                                   {"--cafile", (pasta.caminho / "ca.crt").string()});
            ASSERT_TRUE(sub.ok()) << sub.Saida();
            Coleta coleta(c);
            ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-1/state").empty(); }, 20)) << msgs.Todas();
            EXPECT_EQ(msgs.Conta("MQTT: connected to 127.0.0.1:" + std::to_string(broker.porta()) +
                                 " (MQTT 5, TLS)"),
                      1)
                << msgs.Todas();
        } else {
            Coleta coleta(c);
            ASSERT_TRUE(Espera([&] { return msgs.Conta("TLS failed") >= 1; }, 10)) << msgs.Todas();
            std::this_thread::sleep_for(std::chrono::seconds(4));
            EXPECT_EQ(msgs.Conta("TLS failed"), 1) << msgs.Todas();
            EXPECT_EQ(msgs.Conta("certificate verify failed"), 1) << msgs.Todas();
            EXPECT_FALSE(coleta.ponte->Conectada());
            EXPECT_EQ(coleta.coletor.Em_Linha(), 2u);
            EXPECT_GT(coleta.ponte->Na_Fila(), 0u);  // kept for when a trusted broker is there
        }
    }
}

// The broker is stopped for a minute while a sensor fails and is repaired
// again and again: the events wait in the on-disk queue and arrive afterwards,
// every one, once per seq, in order; the outage is one log line and the
// return another. The subscriber keeps a persistent session on a broker that
// keeps it across its restart, so it misses nothing published while it
// reconnects itself.
TEST(ColetorMqtt, BrokerAwayForAMinuteLosesNothing) {
    constexpr int AUSENCIA_S = 60;
    constexpr int TROCAS = 6;  // fail, repair, ... of one sensor while the broker is away
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto::Opcoes o;
    o.persistente = true;
    BrokerMosquitto broker(pasta.caminho, o);
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    AssinanteMosquitto sub(broker.porta(), "tq/#", {"-c", "-i", "assinante-teste"});
    ASSERT_TRUE(sub.ok()) << sub.Saida();
    Coleta coleta(Site(pasta.caminho, emulador.porta, broker.porta()));
    ASSERT_TRUE(Espera([&] { return !sub.Cargas("tq/teste/trafo-2/state").empty(); }, 20)) << msgs.Todas();

    broker.Para();
    const auto parou = std::chrono::steady_clock::now();
    ASSERT_TRUE(Espera([&] { return !coleta.ponte->Conectada(); }, 10));
    for (int i = 0; i < TROCAS; ++i) {
        const auto eventos = coleta.ponte->Figuras().eventos.load();
        ASSERT_TRUE(emulador.Comando(i % 2 == 0 ? "fail tq4:1" : "repair tq4:1"));
        ASSERT_TRUE(Espera([&] { return coleta.ponte->Figuras().eventos.load() > eventos; }, 10));
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_GT(coleta.ponte->Na_Fila(), static_cast<std::size_t>(TROCAS));
    std::this_thread::sleep_until(parou + std::chrono::seconds(AUSENCIA_S));
    ASSERT_TRUE(broker.Inicia()) << broker.erro();

    // Reconnected within the back-off (at most 30 s), the queue drained.
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Conectada(); }, 40)) << msgs.Todas();
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Na_Fila() == 0; }, 20)) << msgs.Todas();
    std::vector<bool> on;
    std::string porque;
    ASSERT_TRUE(Espera(
        [&] {
            on.clear();
            return Eventos(sub, "trafo-1", "failure", 1, on, porque) && on.size() >= TROCAS;
        },
        20))
        << porque << "\n" << sub.Saida();
    EXPECT_EQ(on, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(msgs.Conta("MQTT: link to"), 1) << msgs.Todas();
    EXPECT_EQ(msgs.Conta("cannot connect"), 0) << msgs.Todas();
    EXPECT_EQ(msgs.Conta(" again (MQTT"), 1) << msgs.Todas();
}

namespace {

// An MQTT 5 client of the test's own (libmosquitto): publishes commands with a
// response topic and correlation data, and keeps what it receives with the
// correlation data it came with.
class Cliente_V5 {
public:
    struct Recebida {
        std::string topico, carga, correlacao;
    };
    explicit Cliente_V5(int porta, const std::string& usuario = "", const std::string& senha = "") {
        mosquitto_lib_init();
        m_ = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        if (!usuario.empty())
            mosquitto_username_pw_set(m_, usuario.c_str(), senha.c_str());
        mosquitto_message_v5_callback_set(m_, [](mosquitto*, void* p, const mosquitto_message* msg,
                                                 const mosquitto_property* props) {
            auto* c = static_cast<Cliente_V5*>(p);
            Recebida r{msg->topic, std::string(static_cast<const char*>(msg->payload), msg->payloadlen), {}};
            void* dados = nullptr;
            std::uint16_t n = 0;
            if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &dados, &n, false)) {
                r.correlacao.assign(static_cast<const char*>(dados), n);
                std::free(dados);
            }
            std::lock_guard<std::mutex> lock(c->trava_);
            c->recebidas_.push_back(std::move(r));
        });
        mosquitto_subscribe_v5_callback_set(m_, [](mosquitto*, void* p, int, int, const int*, const mosquitto_property*) {
            static_cast<Cliente_V5*>(p)->inscrito_ = true;
        });
        mosquitto_connect_v5_callback_set(m_, [](mosquitto*, void* p, int rc, int, const mosquitto_property*) {
            if (rc == 0)
                static_cast<Cliente_V5*>(p)->conectado_ = true;
        });
        // Publishing before the CONNACK would pass the broker's receive maximum, not yet known.
        ok_ = mosquitto_connect(m_, "127.0.0.1", porta, 30) == MOSQ_ERR_SUCCESS &&
              mosquitto_loop_start(m_) == MOSQ_ERR_SUCCESS && Espera([&] { return conectado_.load(); }, 10);
    }
    ~Cliente_V5() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    bool ok() const { return ok_; }
    bool Assina(const std::string& filtro) {
        inscrito_ = false;
        return mosquitto_subscribe_v5(m_, nullptr, filtro.c_str(), 1, 0, nullptr) == MOSQ_ERR_SUCCESS &&
               Espera([&] { return inscrito_.load(); }, 10);
    }
    // QoS 1; with a response topic and correlation data when given.
    bool Publica(const std::string& topico, const std::string& carga, const std::string& resposta = "",
                 const std::string& correlacao = "") {
        mosquitto_property* props = nullptr;
        if (!resposta.empty())
            mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, resposta.c_str());
        if (!correlacao.empty())
            mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlacao.data(),
                                          static_cast<std::uint16_t>(correlacao.size()));
        const int rc = mosquitto_publish_v5(m_, nullptr, topico.c_str(), static_cast<int>(carga.size()),
                                            carga.data(), 1, false, props);
        mosquitto_property_free_all(&props);
        return rc == MOSQ_ERR_SUCCESS;
    }
    std::vector<Recebida> Recebidas() const {
        std::lock_guard<std::mutex> lock(trava_);
        return recebidas_;
    }

private:
    mosquitto* m_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> inscrito_{false};
    std::atomic<bool> conectado_{false};
    mutable std::mutex trava_;
    std::vector<Recebida> recebidas_;
};

}  // namespace

// MQTT 5 request/response: a command with a response topic and correlation
// data gets its result there, with the same data; two results of one setting
// (the first replaced by the second, which then misses its deadline on a line
// that is down) are told apart by it and by the command each carries. A
// response topic among the collector's own topics is not used.
TEST(ColetorMqtt, ResultsGoToTheResponseTopicWithTheCorrelationData) {
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Configuracao c = Site(pasta.caminho, Porta_Livre(), broker.porta());  // nothing listens there: line down
    c.mqtt.escrita_permitida = true;
    c.mqtt.prazo_comando_s = 2;
    Coleta coleta(c);
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Conectada(); }, 20)) << msgs.Todas();
    Cliente_V5 scada(broker.porta());
    ASSERT_TRUE(scada.ok());
    ASSERT_TRUE(scada.Assina("scada/replies/#"));
    ASSERT_TRUE(scada.Assina("tq/teste/+/set/+/+/result"));
    ASSERT_TRUE(scada.Publica("tq/teste/trafo-1/set/alarm/1", "120", "scada/replies/1", "pedido-A"));
    ASSERT_TRUE(scada.Publica("tq/teste/trafo-1/set/alarm/1", "121.5", "scada/replies/1", std::string("B\0b", 3)));
    ASSERT_TRUE(scada.Publica("tq/teste/trafo-1/set/alarm/2", "122", "tq/teste/trafo-1/state", "pedido-C"));
    ASSERT_TRUE(Espera([&] { return scada.Recebidas().size() >= 3; }, 20)) << msgs.Todas();
    std::map<std::string, Cliente_V5::Recebida> por_correlacao;
    for (const auto& r : scada.Recebidas())
        por_correlacao[r.correlacao] = r;
    ASSERT_EQ(por_correlacao.size(), 3u);
    const struct {
        std::string correlacao, topico, comando, erro;
    } esperados[] = {{"pedido-A", "scada/replies/1", "120", "replaced by a newer command"},
                     {std::string("B\0b", 3), "scada/replies/1", "121.5", "line down"},
                     {"pedido-C", "tq/teste/trafo-1/set/alarm/2/result", "122", "line down"}};
    for (const auto& e : esperados) {
        SCOPED_TRACE(e.correlacao);
        ASSERT_TRUE(por_correlacao.count(e.correlacao));
        const auto& r = por_correlacao[e.correlacao];
        EXPECT_EQ(r.topico, e.topico);
        const Json j = Json::parse(r.carga, nullptr, false);
        EXPECT_EQ(j["ok"], false) << r.carga;
        EXPECT_EQ(j["command"], e.comando) << r.carga;
        EXPECT_EQ(j.value("error", "").rfind(e.erro, 0), 0u) << r.carga;
    }
}

// Floods of commands for relays and settings that do not exist, writes
// allowed or not: no result at all, one log line; the commands waiting for
// one relay are bounded.
TEST(ColetorMqtt, CommandFloodsGetNoResultsAndFewLogLines) {
    constexpr int INEXISTENTES = 500;
    for (const bool permitida : {false, true}) {
        SCOPED_TRACE(permitida);
        Pasta pasta;
        Mensagens msgs;
        BrokerMosquitto broker(pasta.caminho, {});
        ASSERT_TRUE(broker.ok()) << broker.erro();
        Configuracao c = Site(pasta.caminho, Porta_Livre(), broker.porta());  // line down: commands wait
        c.mqtt.escrita_permitida = permitida;
        Coleta coleta(c);
        ASSERT_TRUE(Espera([&] { return coleta.ponte->Conectada(); }, 20)) << msgs.Todas();
        Cliente_V5 cliente(broker.porta());
        ASSERT_TRUE(cliente.ok());
        ASSERT_TRUE(cliente.Assina("tq/#"));
        for (int i = 0; i < INEXISTENTES; ++i) {
            ASSERT_TRUE(cliente.Publica("tq/teste/nope-" + std::to_string(i) + "/set/alarm/1", "140"));
            ASSERT_TRUE(cliente.Publica("tq/teste/trafo-1/set/speed_" + std::to_string(i), "140"));
        }
        // 20 settings of the TQ9: 16 wait for the line, 4 are refused.
        const auto& ajustes = Ajustes_Do_Modelo(EQ_TQ9);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(cliente.Publica("tq/teste/trafo-2/set/" + ajustes[static_cast<std::size_t>(i)].nome, "5"));
        // Delivered in order: once its result is in, every command before it was handled.
        ASSERT_TRUE(cliente.Publica("tq/teste/trafo-1/set/alarm/1", "x"));
        ASSERT_TRUE(Espera([&] {
            for (const auto& r : cliente.Recebidas())
                if (r.topico == "tq/teste/trafo-1/set/alarm/1/result")
                    return true;
            return false;
        }, 30)) << msgs.Todas();
        int resultados = 0, demais = 0;
        for (const auto& r : cliente.Recebidas()) {
            if (r.topico.size() < 7 || r.topico.compare(r.topico.size() - 7, 7, "/result") != 0)
                continue;
            ++resultados;
            EXPECT_EQ(r.topico.rfind("tq/teste/trafo-", 0), 0u) << r.topico;
            EXPECT_EQ(r.topico.find("speed"), std::string::npos) << r.topico;
            demais += r.carga.find("too many commands waiting") != std::string::npos;
        }
        // alarm/1 "x", and trafo-2's: all 20 refused without writes; 4 over the bound with them.
        EXPECT_EQ(resultados, permitida ? 1 + 4 : 1 + 20);
        EXPECT_EQ(demais, permitida ? 4 : 0);
        EXPECT_EQ(coleta.ponte->Figuras().recusas.load(), 2u * INEXISTENTES + 1 + (permitida ? 4 : 20));
        EXPECT_EQ(msgs.Conta("MQTT: command on"), 1) << msgs.Todas();
    }
}

// Home Assistant discovery: a relay that left the configuration has its
// retained configs cleared at the next connection, and so have the topics an
// earlier version named <site>_<relay>.
TEST(ColetorMqtt, DiscoveryConfigsOfARelayThatLeftAreCleared) {
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    const std::string antigo = "homeassistant/sensor/teste_trafo-1/temperature_1/config";
    ChildProcess pub({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-r", "-q", "1",
                      "-t", antigo, "-m", "{}"});
    ASSERT_EQ(pub.wait(10), 0);
    const auto retidos = [&] {
        ChildProcess sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-t",
                          "homeassistant/#", "--retained-only", "-W", "2", "-F", "%t"});
        sub.wait(10);
        std::set<std::string> t;
        std::istringstream s(sub.output());
        for (std::string l; std::getline(s, l);)
            if (l.rfind("homeassistant/", 0) == 0)
                t.insert(l);
        return t;
    };
    AssinanteMosquitto ha(broker.porta(), "homeassistant/#");
    ASSERT_TRUE(ha.ok());
    Configuracao c = Site(pasta.caminho, Porta_Livre(), broker.porta());
    c.mqtt.discovery = true;
    std::set<std::string> do_1, do_2;
    for (const auto& [t, carga] : Configs_Discovery("teste", c.reles[0]))
        do_1.insert(t);
    for (const auto& [t, carga] : Configs_Discovery("teste", c.reles[1]))
        do_2.insert(t);
    {
        Coleta coleta(c);
        ASSERT_TRUE(Espera([&] { return ha.Cargas(antigo).size() == 2; }, 20)) << ha.Saida();  // "{}", then cleared
        EXPECT_EQ(ha.Cargas(antigo).back(), "(null)");  // mosquitto_sub -v shows an empty payload so
    }
    std::set<std::string> ambos = do_1;
    ambos.insert(do_2.begin(), do_2.end());
    EXPECT_EQ(retidos(), ambos);

    c.reles.pop_back();  // trafo-2 leaves
    {
        Coleta coleta(c);
        ASSERT_TRUE(Espera([&] { return ha.Cargas(*do_2.begin()).size() == 2; }, 20)) << ha.Saida();
        ASSERT_TRUE(Espera([&] { return ha.Cargas(*do_2.rbegin()).size() == 2; }, 20)) << ha.Saida();
    }
    EXPECT_EQ(retidos(), do_1);
}

// Results the broker's ACL refuses, each on a topic of its own (MQTT 5
// response topics): one log line per topic up to a bound, then one line a
// minute with a count; the set of topics kept does not grow with them.
TEST(ColetorMqtt, TopicsRefusedByTheAclAreBounded) {
    constexpr int TOPICOS = 150;
    Pasta pasta;
    Mensagens msgs;
    BrokerMosquitto::Opcoes o;
    o.usuarios = {{"coletor", "s3cret-Pw"}, {"scada", "sc4da"}};
    o.acl = "user coletor\ntopic write tq/teste/#\ntopic read tq/teste/+/set/#\n\n"
            "user scada\ntopic readwrite tq/teste/#\ntopic read scada/#\n";
    BrokerMosquitto broker(pasta.caminho, o);
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Configuracao c = Site(pasta.caminho, Porta_Livre(), broker.porta());
    c.mqtt.usuario = "coletor";
    c.mqtt.senha = "s3cret-Pw";
    Coleta coleta(c);  // allow_writes false: every command refused with a result at once
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Conectada(); }, 20)) << msgs.Todas();
    Cliente_V5 scada(broker.porta(), "scada", "sc4da");
    ASSERT_TRUE(scada.ok());
    for (int i = 0; i < TOPICOS; ++i)
        ASSERT_TRUE(scada.Publica("tq/teste/trafo-1/set/alarm/1", "140", "scada/r/" + std::to_string(i)));
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Figuras().recusas.load() == TOPICOS; }, 20)) << msgs.Todas();
    ASSERT_TRUE(Espera([&] { return coleta.ponte->Na_Fila() == 0; }, 20)) << msgs.Todas();
    const int ditas = msgs.Conta("the broker refused a message on scada/r/");
    const int resumo = msgs.Conta("more message on further topics");
    EXPECT_EQ(ditas, 64) << msgs.Todas();
    EXPECT_EQ(resumo, 1) << msgs.Todas();
}
