#pragma once
// The collector on an MQTT broker (the [mqtt] table of the configuration):
// every relay's state and events go out, set-point commands come in.
//
//   auto ponte = Ponte_Mqtt::Cria(coletor, &erro);  // opens the on-disk queue
//   ponte->Inicia();                                // observes the relays, connects
//   coletor.Inicia();
//   ...
//   ponte->Para();                                  // "offline", disconnect
//
// Every state and event message is first appended to the on-disk queue
// (Fila_Disco in cache_dir) and leaves it only when the broker confirmed it
// (on_publish), so a broker outage or a SIGKILL of the collector loses
// nothing; after a reconnect the queue drains oldest first. seq numbers each
// relay's messages (state and event) and rises across restarts (the queue
// keeps the counters on disk), so a consumer that drops QoS 1 duplicates with
// it also sees a restart as no step back; a queue left by an earlier process is
// drained first. At QoS 0 nothing confirms a message: it leaves the queue
// once handed to libmosquitto, and one handed over just before the link drops
// is lost.
//
// TLS (mqtts://) is set up before every connection attempt; when that fails
// (a ca_file that cannot be read) no connection is made at all, so nothing,
// the password least of all, goes out in clear.
//
// Commands: subscribed under MQTT 5 with "retain as published" and "do not
// send retained messages", so a retained command is seen as one and never
// carried out; under 3.1.1 only the retained commands stored before the
// subscription are recognised. Each accepted command has a deadline
// (command_timeout_s): a write not sent by then is dropped, with a result.
// A result goes to the command's MQTT 5 response topic, with its correlation
// data, when it has one.
//
// Threads: the relays' observer callbacks run on the lines' poll threads and
// only build a message and hand it to the queue, which never waits for the
// disk; a network thread of this class runs libmosquitto (connect, reconnect
// with back-off 1 s doubling to 30 s, the callbacks). A message the queue's
// writer has written is handed to libmosquitto at once when the window of
// messages in flight has room (libmosquitto only queues it for its network
// thread), else at the next acknowledgement; a sender thread hands over the
// backlog after a reconnect and publishes a state at least every
// state_interval_s.
// No poll loop ever waits for the network or the queue's disk.

#include "coletor/Configuracao.h"
#include "coletor/Rele.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace tq::coletor {

class Coletor;
class Fila_Disco;
class Linha;
struct Mensagem_Mqtt;

struct Figuras_Mqtt {
    std::atomic<std::uint64_t> estados{0};      // state messages queued
    std::atomic<std::uint64_t> eventos{0};      // event messages queued
    std::atomic<std::uint64_t> confirmadas{0};  // messages the broker confirmed
    std::atomic<std::uint64_t> comandos{0};     // commands accepted (queued as writes)
    std::atomic<std::uint64_t> recusas{0};      // commands refused
    std::atomic<std::uint64_t> conexoes{0};     // successful connections
    std::atomic<std::uint64_t> descartados{0};  // dropped from the queue for its bound (cache_max_mb)
};

class Ponte_Mqtt : public Observador_Rele {
public:
    // The collector's [mqtt] table (Config().mqtt.ativo). nullptr and *erro
    // set when another process holds the queue's folder (a folder or disk that
    // cannot be used holds messages in memory and is tried again).
    static std::unique_ptr<Ponte_Mqtt> Cria(Coletor& coletor, std::string* erro);
    ~Ponte_Mqtt() override;  // Para()
    Ponte_Mqtt(const Ponte_Mqtt&) = delete;
    Ponte_Mqtt& operator=(const Ponte_Mqtt&) = delete;

    // Observes every relay (before the collector's Inicia) and starts the
    // network and sender threads.
    void Inicia();
    // Publishes "offline" on the status topic (waiting at most `segundos` for
    // the broker), disconnects and ends the threads. The queue stays on disk.
    void Para(double segundos = 3.0);

    bool Conectada() const { return conectada_.load(); }
    std::size_t Na_Fila() const;  // messages not yet confirmed
    std::uint64_t Bytes_Na_Fila() const;  // their bytes in the queue
    const Figuras_Mqtt& Figuras() const { return figuras_; }

    // Observador_Rele (the lines' threads)
    void Transicao(const Transicao_Rele& t) override;
    void Leitura(const Instantaneo_Rele& r) override;
    void Escrita(const Resultado_Escrita& r) override;

private:
    Ponte_Mqtt(Coletor& coletor, std::unique_ptr<Fila_Disco> fila);

    struct Estado_Rele {
        Rele* rele = nullptr;
        const Linha* linha = nullptr;
        std::vector<std::pair<bool, int>> ultimo;  // registers of the last state sent
        bool em_linha = false;
        double enviado = -1e18;  // monotonic seconds of the last state sent
    };
    // Where a command's result goes, and what it answers.
    struct Destino {
        std::string rele, ajuste;
        std::string pedido;      // the command's payload (at most 32 bytes)
        std::string resposta;    // MQTT 5 response topic (empty: the result topic)
        std::string correlacao;  // MQTT 5 correlation data
    };
    // A set-point command on its way: written, then read back.
    struct Pendente {
        std::uint64_t ticket = 0;
        Destino destino;
        int registry = 0, valor = 0;
        double valor_unidade = 0;
        double prazo = 0;      // monotonic seconds: written by then, or dropped
        bool escrita = false;  // written; waiting for the read back
        int leituras = 0;      // reads since the write that did not read it
    };

    // Producer side (any thread; trava_ held by the caller).
    void Acrescenta(Mensagem_Mqtt&& m);
    void Estado(Estado_Rele& e, const Instantaneo_Rele& s);
    void Resultado(const Destino& d, const std::string& carga);
    void Confere_Leitura(const Instantaneo_Rele& s);
    std::string Erro_Escrita(Estado_Escrita estado, const std::string& rele) const;
    void Diz_Recusa(const std::string& texto);
    void Recusas_Caladas();

    // Network thread and libmosquitto's callbacks (on it).
    void Rede();
    void Conectou(int rc, const mqtt5__property* props);
    void Caiu(int rc);
    void Confirmou(int mid, int motivo);
    void Confirmados();
    void Chegou(const mosquitto_message* m, const mqtt5__property* props);
    bool Prepara_Tls(std::string& porque);
    void Discovery();
    void Grava_Discovery();
    std::string Arquivo_Discovery() const;
    void Inscreveu(int n, const int* qos);
    void Registro_Biblioteca(int nivel, const char* texto);
    static void Cb_Conectou(mosquitto*, void*, int, int, const mqtt5__property*);
    static void Cb_Caiu(mosquitto*, void*, int, const mqtt5__property*);
    static void Cb_Publicou(mosquitto*, void*, int, int, const mqtt5__property*);
    static void Cb_Mensagem(mosquitto*, void*, const mosquitto_message*, const mqtt5__property*);
    static void Cb_Inscreveu(mosquitto*, void*, int, int, const int*, const mqtt5__property*);
    static void Cb_Registro(mosquitto*, void*, int, const char*);

    // Sender thread.
    void Envio();
    void Entrega();
    void Estados_Periodicos();
    void Descartes();
    void Expira_Comandos();
    void Acorda();

    Coletor& coletor_;
    const Configuracao& config_;
    std::unique_ptr<Fila_Disco> fila_;
    mosquitto* mosq_ = nullptr;
    std::string endereco_;  // host:port, for the messages

    std::mutex trava_;  // producer side: seq, last states, pending commands, appends
    std::map<std::string, Estado_Rele> reles_;
    std::vector<Pendente> pendentes_;
    double proxima_recusa_dita_ = 0;   // refusals: one line, then at most one a minute
    std::uint64_t recusas_caladas_ = 0;
    std::string ultima_recusa_;

    std::mutex trava_envio_;  // in-flight messages, wake-ups
    std::condition_variable acorda_;
    bool acordar_ = false;
    std::map<int, std::pair<std::uint64_t, std::string>> em_voo_;  // libmosquitto mid -> queue id, topic
    std::uint64_t ultimo_entregue_ = 0;    // the newest queue id handed to libmosquitto
    std::vector<std::uint64_t> confirmados_;
    std::string topico_entrega_;           // Entrega's topic, kept to spare an allocation per message  // queue ids the broker confirmed, not yet removed
    int mid_status_ = -1;                  // the "offline" message at the stop
    bool status_confirmado_ = false;

    std::atomic<bool> parar_{false};
    std::atomic<bool> encerrando_{false};  // Para() disconnected
    std::atomic<bool> conectada_{false};
    bool iniciada_ = false;
    // The network thread's own state (no lock: only it touches them).
    bool caida_dita_ = false;         // the loss of the link was said
    bool ja_conectou_ = false;        // connected at least once
    std::string ultima_falha_;        // the last failure said (said once until it changes)
    std::string erro_biblioteca_;     // libmosquitto's last error text (TLS)
    std::set<std::string> recusadas_;  // topics whose refusal was said (bounded)
    std::uint64_t recusadas_outras_ = 0;  // refused on further topics, not yet said
    double proxima_recusada_dita_ = 0;
    bool tls_falhou_ = false;          // the last TLS set-up failed
    bool tls_opcoes_ = false;          // mosquitto_tls_opts_set done (once: each call keeps a copy)
    // Home Assistant discovery configs to clear (topic), and those in flight (mid).
    std::set<std::string> a_limpar_;
    std::map<int, std::string> limpezas_;
    std::set<std::string> discovery_atual_;
    bool lista_discovery_lida_ = false;

    // The sender thread's own.
    std::uint64_t descartadas_ = 0;       // dropped for the bound, not yet said
    double proximo_descarte_dito_ = 0;    // monotonic seconds

    Figuras_Mqtt figuras_;
    std::thread rede_, envio_;
};

}  // namespace tq::coletor
