// The collector's MQTT publisher against a plain libmosquitto loop, both
// publishing to one local Mosquitto (started here on a free loopback port) at
// QoS 1 in the same run.
//
// Ours: state and event messages made by the bridge (Ponte_Mqtt) from relay
// readings and transitions, each appended to the on-disk queue, handed to
// libmosquitto and removed from the queue at its PUBACK. Theirs: a
// libmosquitto client (its own network thread) publishing the same kind of
// payloads (the same functions make them) from memory. Both keep at most
// BACKLOG messages published and not yet acknowledged, so a round measures the
// rate each sustains; a round ends at the last PUBACK. With 256 relays and
// that backlog no queued state of a relay is replaced by its next one, so both
// sides send the same number of messages (the checksum).
//
// Then the latency from a change in the relay emulator (a sensor failing or
// repaired, asked through its control file) to the event's arrival at a
// subscriber, with the collector polling a Modbus TCP gateway every POLL_MS:
// median and 99th percentile.
//
//   mqtt_publish [messages per round, default 20000] [latency samples, default 60]
#include "BenchRatio.h"
#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "coletor/Coletor.h"
#include "coletor/Mensagens_Mqtt.h"
#include "coletor/Ponte_Mqtt.h"
#include "coletor/Registro_Servico.h"
#include "registers/Equipamentos.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator executable"
#endif

namespace fs = std::filesystem;
using namespace tq::coletor;

namespace {

constexpr int RELES = 256;
constexpr std::uint64_t BACKLOG = 200;
constexpr int ROUNDS = 6;
constexpr int POLL_MS = 200;

// A side waiting for PUBACKs sleeps a little rather than spinning: on a small
// machine a spinning producer would take the CPU from the network threads.
void Cede() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

double Agora() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool Espera(const std::function<bool()>& pred, double segundos) {
    const double fim = Agora() + segundos;
    while (Agora() < fim) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return pred();
}

Configuracao Site(const fs::path& pasta, int porta_broker, int porta_gateway) {
    Configuracao c;
    c.site = "bancada";
    c.log_dir = (pasta / "log").string();
    Config_Linha l;
    l.nome = "gw";
    l.serial = false;
    l.host = "127.0.0.1";
    l.porta_tcp = porta_gateway;
    l.poll_ms = POLL_MS;
    c.linhas.push_back(l);
    for (int i = 0; i < (porta_gateway ? 1 : RELES); ++i)
        c.reles.push_back({"trafo-" + std::to_string(i + 1), EQ_TQ4, "gw", i + 1});
    c.mqtt.ativo = true;
    c.mqtt.host = "127.0.0.1";
    c.mqtt.porta = porta_broker;
    c.mqtt.client_id = "bancada-" + std::to_string(porta_gateway);
    c.mqtt.cache_dir = (pasta / ("cache-" + std::to_string(porta_gateway))).string();
    c.mqtt.intervalo_estado_s = 3600;
    return c;
}

// Message i of a round: even a state of relay (i/2) % RELES with a changed
// reading, odd an alarm transition of the same relay.
struct Gerador {
    explicit Gerador(const Coletor& c) {
        for (const auto& r : c.Reles())
            base.push_back(r->Instantaneo());
    }
    Instantaneo_Rele Estado(std::uint64_t i) const {
        Instantaneo_Rele s = base[(i / 2) % RELES];
        s.em_linha = true;
        s.tempo = 1.8e9 + i;
        for (std::size_t k = 0; k < s.registros.size() && k < 4; ++k) {
            s.registros[k].lido = true;
            s.registros[k].valor = 250 + static_cast<int>((i + k) % 400);
        }
        return s;
    }
    Transicao_Rele Evento(std::uint64_t i) const {
        return {base[(i / 2) % RELES].nome, Sinal::Alarme, 0, static_cast<int>(i % 4), (i / 2) % 2 == 0, 1.8e9 + i};
    }
    std::vector<Instantaneo_Rele> base;
};

// The plain libmosquitto publisher.
class Simples {
public:
    explicit Simples(int porta) {
        m_ = mosquitto_new("bancada-simples", true, this);
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_publish_v5_callback_set(m_, [](mosquitto*, void* p, int, int, const mosquitto_property*) {
            auto* s = static_cast<Simples*>(p);
            s->confirmadas_.fetch_add(1);
        });
        ok = mosquitto_connect(m_, "127.0.0.1", porta, 30) == MOSQ_ERR_SUCCESS && mosquitto_loop_start(m_) == 0;
    }
    ~Simples() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    Lado_Rodada Rodada(const std::vector<std::pair<std::string, std::string>>& msgs) {
        const std::uint64_t inicio = confirmadas_.load();
        const double t0 = Agora();
        std::uint64_t enviadas = 0;
        for (const auto& [topico, carga] : msgs) {
            while (enviadas - (confirmadas_.load() - inicio) >= BACKLOG)
                Cede();
            mosquitto_publish(m_, nullptr, topico.c_str(), static_cast<int>(carga.size()), carga.data(), 1,
                              topico.back() == 'e' && topico[topico.size() - 2] == 't');
            ++enviadas;
        }
        while (confirmadas_.load() - inicio < msgs.size())
            Cede();
        return {Agora() - t0, static_cast<long long>(confirmadas_.load() - inicio)};
    }
    bool ok = false;

private:
    mosquitto* m_ = nullptr;
    std::atomic<std::uint64_t> confirmadas_{0};
};

// A subscriber of events: the arrival time of each "failure" event of sensor 1.
class Assinante {
public:
    Assinante(int porta, const std::string& filtro) {
        m_ = mosquitto_new("bancada-assinante", true, this);
        mosquitto_message_callback_set(m_, [](mosquitto*, void* p, const mosquitto_message* msg) {
            auto* a = static_cast<Assinante*>(p);
            const std::string carga(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen));
            if (carga.find("\"kind\":\"failure\",\"sensor\":1,") == std::string::npos)
                return;
            std::lock_guard<std::mutex> lock(a->trava_);
            a->chegadas_.push_back(Agora());
        });
        mosquitto_connect(m_, "127.0.0.1", porta, 30);
        mosquitto_subscribe(m_, nullptr, filtro.c_str(), 1);
        mosquitto_loop_start(m_);
    }
    ~Assinante() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    std::size_t Chegadas() {
        std::lock_guard<std::mutex> lock(trava_);
        return chegadas_.size();
    }
    double Chegada(std::size_t i) {
        std::lock_guard<std::mutex> lock(trava_);
        return chegadas_.at(i);
    }

private:
    mosquitto* m_ = nullptr;
    std::mutex trava_;
    std::vector<double> chegadas_;
};

double Percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    const int amostras = argc > 2 ? std::atoi(argv[2]) : 60;
    Troca_Receptor_Registro([](Nivel nivel, const std::string& t) {
        if (nivel != Nivel::Info)
            std::fprintf(stderr, "%s\n", t.c_str());
    });
    std::string modelo = (fs::temp_directory_path() / "tq_mqtt_bench_XXXXXX").string();
    if (!mkdtemp(modelo.data()))
        return 1;
    const fs::path pasta = modelo;
    int rc = 0;
    {
        BrokerMosquitto broker(pasta, {});
        if (!broker.ok()) {
            std::fprintf(stderr, "%s\n", broker.erro().c_str());
            return 1;
        }
        std::printf("mosquitto on 127.0.0.1:%d; %d rounds of %llu messages (states and events of %d relays), "
                    "QoS 1, at most %llu unacknowledged\n",
                    broker.porta(), ROUNDS, static_cast<unsigned long long>(n), RELES,
                    static_cast<unsigned long long>(BACKLOG));

        // Ours: the bridge of a collector whose relays are not polled; the
        // bench calls its observer as the poll loops would.
        Coletor coletor(Site(pasta, broker.porta(), 0));
        std::string erro;
        auto ponte = Ponte_Mqtt::Cria(coletor, &erro);
        if (!ponte) {
            std::fprintf(stderr, "%s\n", erro.c_str());
            return 1;
        }
        ponte->Inicia();
        Simples simples(broker.porta());
        if (!simples.ok || !Espera([&] { return ponte->Conectada(); }, 10)) {
            std::fprintf(stderr, "no connection to the broker\n");
            return 1;
        }
        const Gerador g(coletor);
        // Theirs: the same kind of payloads, made before the round.
        std::vector<std::pair<std::string, std::string>> deles;
        for (std::uint64_t i = 0; i < n; ++i) {
            const Instantaneo_Rele s = g.Estado(i);
            if (i % 2 == 0)
                deles.emplace_back(Topico_Estado("bancada", s.nome), Carga_Estado(s, i + 1, 1800000000000LL + i));
            else
                deles.emplace_back(Topico_Evento("bancada", s.nome),
                                   Carga_Evento(g.Evento(i), s, i + 1, 1800000000000LL + i));
        }
        auto nossos = [&] {
            const std::uint64_t inicio = ponte->Figuras().confirmadas.load();
            const double t0 = Agora();
            for (std::uint64_t i = 0; i < n; ++i) {
                while (i - (ponte->Figuras().confirmadas.load() - inicio) >= BACKLOG)
                    Cede();
                if (i % 2 == 0)
                    ponte->Leitura(g.Estado(i));
                else
                    ponte->Transicao(g.Evento(i));
            }
            while (ponte->Figuras().confirmadas.load() - inicio < n)
                Cede();
            return Lado_Rodada{Agora() - t0, static_cast<long long>(ponte->Figuras().confirmadas.load() - inicio)};
        };
        auto deles_rodada = [&] { return simples.Rodada(deles); };
        const Rodadas r = Rodadas_Alternadas(ROUNDS, nossos, deles_rodada);
        std::printf("ours:   %.0f messages/s (through the on-disk queue)\n", ROUNDS * n / r.nossos);
        std::printf("theirs: %.0f messages/s (plain libmosquitto loop)\n", ROUNDS * n / r.deles);
        ponte->Para();

        // Latency: a sensor of an emulated TQ4 fails and is repaired, again and again.
        const fs::path controle = pasta / "controle";
        ChildProcess emulador({RELAY_EMULATOR_PATH, "--tcp", "0", "--relay", "tq4:1", "--fixed", "--control",
                               controle.string()});
        std::string pronto;
        if (!emulador.waitForLine("relay emulator ready: ", 10.0, &pronto)) {
            std::fprintf(stderr, "the relay emulator did not start: %s\n", emulador.output().c_str());
            return 1;
        }
        const int porta_gw = std::atoi(pronto.c_str() + pronto.find("127.0.0.1:") + 10);
        Coletor coletor_l(Site(pasta, broker.porta(), porta_gw));
        auto ponte_l = Ponte_Mqtt::Cria(coletor_l, &erro);
        ponte_l->Inicia();
        coletor_l.Inicia();
        Assinante sub(broker.porta(), "tq/bancada/+/event");
        Espera([&] { return ponte_l->Conectada() && coletor_l.Em_Linha() == 1; }, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<double> latencias;
        for (int i = 0; i < amostras; ++i) {
            const std::size_t antes = sub.Chegadas();
            std::ofstream(controle.string() + ".tmp") << (i % 2 == 0 ? "fail tq4:1" : "repair tq4:1") << "\n";
            const double t0 = Agora();
            fs::rename(controle.string() + ".tmp", controle);
            if (!Espera([&] { return sub.Chegadas() > antes; }, 10)) {
                std::fprintf(stderr, "event %d did not arrive\n", i);
                rc = 1;
                break;
            }
            latencias.push_back(sub.Chegada(antes) - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + (i * 37) % 150));
        }
        coletor_l.Para();
        ponte_l->Para();
        if (!latencias.empty())
            std::printf("latency from a change in the emulator to the subscriber (poll_ms %d, %zu changes): "
                        "median %.1f ms, p99 %.1f ms\n",
                        POLL_MS, latencias.size(), 1000 * Percentil(latencias, 0.5), 1000 * Percentil(latencias, 0.99));
        if (!Imprime_Razao(r))
            rc = 1;
    }
    std::error_code ec;
    fs::remove_all(pasta, ec);
    return rc;
}
