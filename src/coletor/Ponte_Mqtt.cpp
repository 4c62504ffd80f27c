#include "coletor/Ponte_Mqtt.h"

#include "coletor/Coletor.h"
#include "coletor/Comandos_Mqtt.h"
#include "coletor/Fila_Disco.h"
#include "coletor/Linha.h"
#include "coletor/Mensagens_Mqtt.h"
#include "coletor/Registro_Servico.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstring>
#include <variant>

namespace tq::coletor {

namespace {

constexpr std::size_t JANELA = 100;     // messages handed to libmosquitto and not yet confirmed
constexpr int KEEPALIVE_S = 30;
constexpr double ESPERA_MAXIMA = 30.0;  // reconnect back-off: 1 s doubling to this
constexpr int LEITURAS_CONFERENCIA = 3;  // reads after a write that may miss the register

std::int64_t Agora_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t Ms(double segundos) { return static_cast<std::int64_t>(std::llround(segundos * 1000.0)); }

// Outside text in a log line: control characters shown as '?', at most 120 bytes.
std::string Para_Registro(const std::string& s) {
    std::string r;
    for (char ch : s.substr(0, 120))
        r += (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ? '?' : ch;
    return s.size() > 120 ? r + "..." : r;
}

// The seq of a queued state or event payload ({"seq":N,...}), 0 when none.
std::uint64_t Seq_Da_Carga(const std::string& carga) {
    const auto p = carga.find("\"seq\":");
    if (p == std::string::npos)
        return 0;
    std::uint64_t n = 0;
    for (std::size_t i = p + 6; i < carga.size() && carga[i] >= '0' && carga[i] <= '9' && i < p + 26; ++i)
        n = n * 10 + static_cast<std::uint64_t>(carga[i] - '0');
    return n;
}

std::once_flag biblioteca_iniciada;

}  // namespace

std::unique_ptr<Ponte_Mqtt> Ponte_Mqtt::Cria(Coletor& coletor, std::string* erro) {
    const Config_Mqtt& m = coletor.Config().mqtt;
    std::string e;
    auto fila = Fila_Disco::Abre(m.cache_dir, static_cast<std::uint64_t>(m.cache_max_mb) * 1024 * 1024, &e);
    if (!fila) {
        if (erro)
            *erro = "MQTT: the queue folder " + m.cache_dir + " cannot be used: " + e;  // another process holds it
        return nullptr;
    }
    std::call_once(biblioteca_iniciada, [] {
        mosquitto_lib_init();
        // A TLS write to a broker that just went away must not end the process.
        struct sigaction atual {};
        if (sigaction(SIGPIPE, nullptr, &atual) == 0 && atual.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
    return std::unique_ptr<Ponte_Mqtt>(new Ponte_Mqtt(coletor, std::move(fila)));
}

Ponte_Mqtt::Ponte_Mqtt(Coletor& coletor, std::unique_ptr<Fila_Disco> fila)
    : coletor_(coletor), config_(coletor.Config()), fila_(std::move(fila)) {
    const Config_Mqtt& m = config_.mqtt;
    endereco_ = (m.host.find(':') != std::string::npos ? "[" + m.host + "]" : m.host) + ":" + std::to_string(m.porta);
    for (const auto& r : coletor_.Reles())
        reles_[r->Nome()].rele = r.get();

    // What an earlier process left queued goes out first (the queue loads it in
    // the background). Each relay's seq goes on from the counter the queue keeps;
    // a queue of an older version, which kept none, is read once for the highest
    // seq of each relay, before any is given.
    if (!fila_->Contadores_Lidos())
        for (const auto& [id, msg] : fila_->Proximas(fila_->Tamanho())) {
            (void)id;
            for (auto& [nome, e] : reles_)
                if (msg.topico == Topico_Estado(config_.site, nome) || msg.topico == Topico_Evento(config_.site, nome))
                    fila_->Eleva_Numero(nome, Seq_Da_Carga(msg.carga));
        }

    mosq_ = mosquitto_new(m.client_id.c_str(), true, this);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, m.versao == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_threaded_set(mosq_, true);
    if (!m.usuario.empty())
        mosquitto_username_pw_set(mosq_, m.usuario.c_str(), m.senha.empty() ? nullptr : m.senha.c_str());
    const std::string status = Topico_Status(config_.site);
    mosquitto_will_set(mosq_, status.c_str(), 7, "offline", m.qos, true);
    if (m.tls) {
        // The broker's certificate and host name are always verified.
        if (!m.ca_file.empty())
            mosquitto_tls_set(mosq_, m.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
        else
            mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
        mosquitto_tls_insecure_set(mosq_, false);
    }
    mosquitto_connect_v5_callback_set(mosq_, Cb_Conectou);
    mosquitto_disconnect_v5_callback_set(mosq_, Cb_Caiu);
    mosquitto_publish_v5_callback_set(mosq_, Cb_Publicou);
    mosquitto_message_v5_callback_set(mosq_, Cb_Mensagem);
    mosquitto_subscribe_v5_callback_set(mosq_, Cb_Inscreveu);
    mosquitto_log_callback_set(mosq_, Cb_Registro);
}

Ponte_Mqtt::~Ponte_Mqtt() {
    Para();
    if (mosq_)
        mosquitto_destroy(mosq_);
}

std::size_t Ponte_Mqtt::Na_Fila() const { return fila_->Tamanho(); }

void Ponte_Mqtt::Inicia() {
    if (iniciada_)
        return;
    iniciada_ = true;
    coletor_.Observa(this);
    // What the queue's writer has written goes out at once (its thread).
    fila_->Ao_Gravar([this] {
        std::lock_guard<std::mutex> lock(trava_envio_);
        Entrega();
    });
    rede_ = std::thread([this] { Rede(); });
    envio_ = std::thread([this] { Envio(); });
}

void Ponte_Mqtt::Para(double segundos) {
    if (!iniciada_)
        return;
    iniciada_ = false;
    fila_->Ao_Gravar(nullptr);
    if (conectada_.load()) {
        // A stop in order is no death: the status says so itself (the will is
        // only for a lost link).
        const std::string status = Topico_Status(config_.site);
        {
            std::lock_guard<std::mutex> lock(trava_envio_);
            status_confirmado_ = false;
            mosquitto_publish(mosq_, &mid_status_, status.c_str(), 7, "offline", std::max(1, config_.mqtt.qos), true);
        }
        std::unique_lock<std::mutex> lock(trava_envio_);
        acorda_.wait_for(lock, std::chrono::duration<double>(segundos), [this] { return status_confirmado_; });
    }
    encerrando_ = true;  // no reconnect after this disconnect
    mosquitto_disconnect(mosq_);
    const double fim = Agora_Monotonico() + 1.0;
    while (conectada_.load() && Agora_Monotonico() < fim)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    parar_ = true;
    Acorda();
    rede_.join();
    envio_.join();
    conectada_ = false;
}

// ------------------------------------------------------------ producer side

void Ponte_Mqtt::Acrescenta(const Mensagem_Mqtt& m) {
    // Never waits for the disk: the queue's writer takes it, and hands it out
    // through Entrega once written. A disk that refuses is said by the queue.
    fila_->Acrescenta(m);
    (m.evento ? figuras_.eventos : figuras_.estados)++;
}

void Ponte_Mqtt::Estado(Estado_Rele& e, const Instantaneo_Rele& s) {
    e.ultimo.clear();
    for (const auto& r : s.registros)
        e.ultimo.emplace_back(r.lido, r.valor);
    e.em_linha = s.em_linha;
    e.enviado = Agora_Monotonico();
    const std::int64_t ts = s.em_linha && s.tempo > 0 ? Ms(s.tempo) : Agora_Ms();
    Mensagem_Mqtt m;
    m.topico = Topico_Estado(config_.site, s.nome);
    m.carga = Carga_Estado(s, fila_->Proximo_Numero(s.nome), ts);
    m.qos = config_.mqtt.qos;
    m.retida = true;
    m.evento = false;
    Acrescenta(m);
}

void Ponte_Mqtt::Transicao(const Transicao_Rele& t) {
    auto it = reles_.find(t.rele);
    if (it == reles_.end())
        return;
    const Instantaneo_Rele s = it->second.rele->Instantaneo();
    std::lock_guard<std::mutex> lock(trava_);
    Estado_Rele& e = it->second;
    Mensagem_Mqtt m;
    m.topico = Topico_Evento(config_.site, t.rele);
    m.carga = Carga_Evento(t, s, fila_->Proximo_Numero(t.rele), t.tempo > 0 ? Ms(t.tempo) : Agora_Ms());
    m.qos = config_.mqtt.qos;
    Acrescenta(m);
    // Going off line brings no reading: the state says it now.
    if (t.sinal == Sinal::EmLinha && !t.ativo)
        Estado(e, s);
}

void Ponte_Mqtt::Leitura(const Instantaneo_Rele& s) {
    auto it = reles_.find(s.nome);
    if (it == reles_.end())
        return;
    std::lock_guard<std::mutex> lock(trava_);
    Estado_Rele& e = it->second;
    bool mudou = s.em_linha != e.em_linha || s.registros.size() != e.ultimo.size();
    for (std::size_t i = 0; !mudou && i < s.registros.size(); ++i)
        mudou = e.ultimo[i] != std::make_pair(s.registros[i].lido, s.registros[i].valor);
    if (mudou || Agora_Monotonico() - e.enviado >= config_.mqtt.intervalo_estado_s)
        Estado(e, s);
    Confere_Leitura(s);
}

void Ponte_Mqtt::Estados_Periodicos() {
    const double agora = Agora_Monotonico();
    for (auto& [nome, e] : reles_) {
        {
            std::lock_guard<std::mutex> lock(trava_);
            if (agora - e.enviado < config_.mqtt.intervalo_estado_s)
                continue;
        }
        const Instantaneo_Rele s = e.rele->Instantaneo();
        std::lock_guard<std::mutex> lock(trava_);
        if (Agora_Monotonico() - e.enviado >= config_.mqtt.intervalo_estado_s)
            Estado(e, s);
    }
}

void Ponte_Mqtt::Resultado(const std::string& rele, const std::string& ajuste, const std::string& carga) {
    Mensagem_Mqtt m;
    m.topico = Topico_Resultado(config_.site, rele, ajuste);
    m.carga = carga;
    m.qos = config_.mqtt.qos;
    Acrescenta(m);
}

// The outcome of a write: given up, replaced, or done and then read back.
void Ponte_Mqtt::Escrita(const Resultado_Escrita& r) {
    std::lock_guard<std::mutex> lock(trava_);
    for (auto it = pendentes_.begin(); it != pendentes_.end(); ++it) {
        if (it->ticket != r.ticket)
            continue;
        if (r.estado == Estado_Escrita::Feita) {
            it->escrita = true;
            return;
        }
        const std::string erro = r.estado == Estado_Escrita::Substituida
                                     ? "replaced by a newer command"
                                     : "the relay did not take the write (no answer after the retries)";
        Resultado(it->rele, it->ajuste, Carga_Resultado_Erro(erro));
        pendentes_.erase(it);
        return;
    }
}

void Ponte_Mqtt::Confere_Leitura(const Instantaneo_Rele& s) {
    for (auto it = pendentes_.begin(); it != pendentes_.end();) {
        if (it->rele != s.nome || !it->escrita) {
            ++it;
            continue;
        }
        // The value read back, in the setting's unit.
        const auto v = s.Valor(it->registry);
        const Ajuste_Mqtt* a = Ajuste_Do_Modelo(s.modelo, it->ajuste);
        if (v && *v == it->valor) {
            Resultado(it->rele, it->ajuste,
                      Carga_Resultado_Ok(a ? Unidade_Do_Setpoint(s.modelo, a->tipo, *v) : it->valor_unidade));
        } else if (v) {
            const std::string lido = a ? Texto_Passos(std::llround(Unidade_Do_Setpoint(s.modelo, a->tipo, *v) *
                                                                   (a->faixa.decimais ? 10 : 1)),
                                                      a->faixa.decimais)
                                       : "register " + std::to_string(it->registry) + " = " + std::to_string(*v);
            Resultado(it->rele, it->ajuste,
                      Carga_Resultado_Erro("written, but the relay reads back another value: " + lido));
        } else if (++it->leituras >= LEITURAS_CONFERENCIA) {
            Resultado(it->rele, it->ajuste, Carga_Resultado_Erro("written, but not read back"));
        } else {
            ++it;
            continue;
        }
        it = pendentes_.erase(it);
    }
}

// A command (libmosquitto's thread): refused at once, or queued as a write.
void Ponte_Mqtt::Chegou(const mosquitto_message* msg) {
    if (!msg || !msg->topic)
        return;
    const std::string topico = msg->topic;
    const std::string_view carga(static_cast<const char*>(msg->payload),
                                 msg->payload ? static_cast<std::size_t>(msg->payloadlen) : 0);
    auto r = Interpreta_Comando(config_, topico, carga, config_.mqtt.escrita_permitida);
    // A retained command would be carried out again at every reconnect.
    if (msg->retain && std::holds_alternative<Comando_Mqtt>(r)) {
        const Comando_Mqtt c = std::get<Comando_Mqtt>(r);
        r = Recusa_Mqtt{c.rele, c.ajuste, "a retained command is not carried out; publish it without retain"};
    }
    if (const Recusa_Mqtt* recusa = std::get_if<Recusa_Mqtt>(&r)) {
        if (recusa->ignorar)
            return;
        figuras_.recusas++;
        Aviso("MQTT: command on " + Para_Registro(topico) + " refused: " + Para_Registro(recusa->erro));
        // No result topic can be made of names that are not safe in one.
        if (recusa->rele.empty() || recusa->ajuste.empty())
            return;
        std::lock_guard<std::mutex> lock(trava_);
        Resultado(recusa->rele, recusa->ajuste, Carga_Resultado_Erro(recusa->erro));
        return;
    }
    const Comando_Mqtt& c = std::get<Comando_Mqtt>(r);
    const auto ticket = coletor_.Escreve(c.rele, c.registry, c.valor);
    std::lock_guard<std::mutex> lock(trava_);
    if (!ticket) {
        figuras_.recusas++;
        Resultado(c.rele, c.ajuste, Carga_Resultado_Erro("the relay does not take this setting"));
        return;
    }
    figuras_.comandos++;
    Info("MQTT: command " + c.ajuste + " = " + std::string(carga) + " for relay " + c.rele + " queued");
    // A command of the same setting not yet sent was replaced by this one.
    for (auto it = pendentes_.begin(); it != pendentes_.end();) {
        if (it->rele == c.rele && it->registry == c.registry &&
            coletor_.Resultado(it->ticket).estado == Estado_Escrita::Substituida) {
            Resultado(it->rele, it->ajuste, Carga_Resultado_Erro("replaced by a newer command"));
            it = pendentes_.erase(it);
        } else {
            ++it;
        }
    }
    Pendente p;
    p.ticket = *ticket;
    p.rele = c.rele;
    p.ajuste = c.ajuste;
    p.registry = c.registry;
    p.valor = c.valor;
    p.valor_unidade = c.valor_unidade;
    pendentes_.push_back(p);
}

// ------------------------------------------------------------ network thread

void Ponte_Mqtt::Rede() {
    double espera = 1.0;
    double proxima = 0.0;
    bool primeira = true;
    while (!parar_.load()) {
        if (mosquitto_socket(mosq_) < 0) {
            const double agora = Agora_Monotonico();
            if (agora < proxima || encerrando_.load()) {
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(0.1, proxima - agora)));
                continue;
            }
            erro_biblioteca_.clear();
            const int rc = primeira ? mosquitto_connect_async(mosq_, config_.mqtt.host.c_str(), config_.mqtt.porta,
                                                              KEEPALIVE_S)
                                    : mosquitto_reconnect_async(mosq_);
            const int erro_sistema = errno;
            primeira = false;
            if (rc != MOSQ_ERR_SUCCESS) {
                Caiu(rc == MOSQ_ERR_ERRNO ? -erro_sistema : rc);
                proxima = Agora_Monotonico() + espera;
                espera = std::min(espera * 2, ESPERA_MAXIMA);
                continue;
            }
        }
        const int rc = mosquitto_loop(mosq_, 100, 1);
        const int erro_sistema = errno;
        if (conectada_.load())
            espera = 1.0;
        if (rc != MOSQ_ERR_SUCCESS) {
            if (mosquitto_socket(mosq_) >= 0)
                continue;  // e.g. interrupted: the socket is still up
            Caiu(rc == MOSQ_ERR_ERRNO ? -erro_sistema : rc);
            proxima = Agora_Monotonico() + espera;
            espera = std::min(espera * 2, ESPERA_MAXIMA);
        }
    }
}

void Ponte_Mqtt::Conectou(int rc, const mqtt5__property*) {
    if (rc != 0) {
        const std::string porque = config_.mqtt.versao == 5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc);
        const std::string texto =
            "MQTT: the broker at " + endereco_ + " refused the connection" +
            (config_.mqtt.usuario.empty() ? "" : " of user '" + config_.mqtt.usuario + "'") + ": " + porque +
            "; retrying with back-off up to 30 s";
        if (texto != ultima_falha_)
            Erro(texto);
        ultima_falha_ = texto;
        return;
    }
    figuras_.conexoes++;
    const std::string status = Topico_Status(config_.site);
    mosquitto_publish(mosq_, nullptr, status.c_str(), 6, "online", std::max(1, config_.mqtt.qos), true);
    if (config_.mqtt.discovery)
        for (const auto& r : config_.reles)
            for (const auto& [topico, carga] : Configs_Discovery(config_.site, r))
                mosquitto_publish(mosq_, nullptr, topico.c_str(), static_cast<int>(carga.size()), carga.data(), 1,
                                  true);
    mosquitto_subscribe(mosq_, nullptr, Filtro_Comandos(config_.site).c_str(), 1);
    Info(std::string("MQTT: connected to ") + endereco_ + (ja_conectou_ ? " again" : "") + " (MQTT " +
         (config_.mqtt.versao == 5 ? "5" : "3.1.1") + (config_.mqtt.tls ? ", TLS" : "") + ")");
    ja_conectou_ = true;
    caida_dita_ = false;
    ultima_falha_.clear();
    conectada_ = true;
    Acorda();
}

// The link is down, or a connection attempt failed: said once per outage (a
// refused login or a certificate not trusted: once per distinct reason).
void Ponte_Mqtt::Caiu(int rc) {
    const bool estava = conectada_.exchange(false);
    if (parar_.load() || rc == MOSQ_ERR_SUCCESS)
        return;
    if (rc == MOSQ_ERR_CONN_REFUSED || (rc == MOSQ_ERR_PROTOCOL && !ultima_falha_.empty()))
        return;  // the refusal was said by Conectou
    std::string porque;
    if (rc < 0)
        porque = std::strerror(-rc);
    else if (rc == MOSQ_ERR_TLS)
        porque = "TLS failed" + (erro_biblioteca_.empty() ? std::string() : ": " + erro_biblioteca_);
    else
        porque = mosquitto_strerror(rc);
    if (estava) {
        Aviso("MQTT: link to " + endereco_ + " lost (" + porque +
              "); messages go to the queue, reconnecting with back-off up to 30 s");
        caida_dita_ = true;
        ultima_falha_ = "link lost";
        return;
    }
    const bool tls = rc == MOSQ_ERR_TLS;
    if (caida_dita_ && !tls)
        return;  // the outage was said already
    const std::string texto = "MQTT: cannot connect to " + endereco_ + ": " + porque +
                              "; retrying with back-off up to 30 s";
    if (texto != ultima_falha_)
        (tls ? Erro(texto) : Aviso(texto));
    ultima_falha_ = texto;
    caida_dita_ = caida_dita_ || !tls;
}

void Ponte_Mqtt::Confirmou(int mid, int motivo) {
    std::uint64_t id = 0;
    std::string topico;
    {
        std::lock_guard<std::mutex> lock(trava_envio_);
        if (mid == mid_status_) {
            status_confirmado_ = true;
            acorda_.notify_all();
            return;
        }
        const auto it = em_voo_.find(mid);
        if (it == em_voo_.end())
            return;  // status or discovery
        id = it->second.first;
        topico = std::move(it->second.second);
        em_voo_.erase(it);
        fila_->Confirma(id);
        Entrega();
    }
    // MQTT 5: the broker refused the message (its ACL): sending it again would not help.
    if (motivo >= 128 && recusadas_.insert(topico).second)
        Erro("MQTT: the broker refused a message on " + topico + " (" + mosquitto_reason_string(motivo) +
             "); check its ACL. Such messages are dropped");
    figuras_.confirmadas++;
}

void Ponte_Mqtt::Inscreveu(int n, const int* qos) {
    if (n >= 1 && qos && qos[0] >= 128)
        Erro("MQTT: the broker refused the subscription to " + Filtro_Comandos(config_.site) +
             " (check its ACL): no set-point command can arrive");
}

void Ponte_Mqtt::Registro_Biblioteca(int nivel, const char* texto) {
    if ((nivel & MOSQ_LOG_ERR) && texto)
        erro_biblioteca_ = texto;
}

void Ponte_Mqtt::Cb_Conectou(mosquitto*, void* p, int rc, int, const mosquitto_property* props) {
    static_cast<Ponte_Mqtt*>(p)->Conectou(rc, props);
}
void Ponte_Mqtt::Cb_Caiu(mosquitto*, void* p, int rc, const mosquitto_property*) {
    // rc 0: our own disconnect; otherwise the loop reports the failure itself.
    if (rc == 0)
        static_cast<Ponte_Mqtt*>(p)->conectada_ = false;
}
void Ponte_Mqtt::Cb_Publicou(mosquitto*, void* p, int mid, int motivo, const mosquitto_property*) {
    static_cast<Ponte_Mqtt*>(p)->Confirmou(mid, motivo);
}
void Ponte_Mqtt::Cb_Mensagem(mosquitto*, void* p, const mosquitto_message* m, const mosquitto_property*) {
    static_cast<Ponte_Mqtt*>(p)->Chegou(m);
}
void Ponte_Mqtt::Cb_Inscreveu(mosquitto*, void* p, int, int n, const int* qos, const mosquitto_property*) {
    static_cast<Ponte_Mqtt*>(p)->Inscreveu(n, qos);
}
void Ponte_Mqtt::Cb_Registro(mosquitto*, void* p, int nivel, const char* texto) {
    static_cast<Ponte_Mqtt*>(p)->Registro_Biblioteca(nivel, texto);
}

// ------------------------------------------------------------ sender thread

// Events dropped for the bound: one line with their count, at most once a minute.
void Ponte_Mqtt::Descartes() {
    descartadas_ += fila_->Descartadas();
    if (descartadas_ == 0 || Agora_Monotonico() < proximo_descarte_dito_)
        return;
    Aviso("MQTT: the queue in " + config_.mqtt.cache_dir + " reached cache_max_mb (" +
          std::to_string(config_.mqtt.cache_max_mb) + " MB): " + std::to_string(descartadas_) +
          " oldest events dropped");
    descartadas_ = 0;
    proximo_descarte_dito_ = Agora_Monotonico() + 60.0;
}

void Ponte_Mqtt::Acorda() {
    std::lock_guard<std::mutex> lock(trava_envio_);
    acordar_ = true;
    acorda_.notify_all();
}

// Hands the queued messages behind those in flight to libmosquitto, oldest
// first, while the window has room (trava_envio_ held). libmosquitto only
// queues them for its network thread: this never waits for the network.
void Ponte_Mqtt::Entrega() {
    if (!conectada_.load() || em_voo_.size() >= JANELA)
        return;
    for (const auto& [id, m] : fila_->Proximas(JANELA - em_voo_.size(), ultimo_entregue_)) {
        if (!conectada_.load())
            break;
        int mid = 0;
        const int rc = mosquitto_publish(mosq_, &mid, m.topico.c_str(), static_cast<int>(m.carga.size()),
                                         m.carga.data(), m.qos, m.retida);
        if (rc != MOSQ_ERR_SUCCESS)
            break;  // no link: again after the reconnect
        ultimo_entregue_ = id;
        if (m.qos == 0)
            fila_->Confirma(id);  // no acknowledgement comes, nor a resend after a reconnect
        else
            em_voo_[mid] = {id, m.topico};
    }
}

void Ponte_Mqtt::Envio() {
    if (const std::size_t deixadas = fila_->Carregadas())
        Info("MQTT: " + std::to_string(deixadas) + " messages queued in " + config_.mqtt.cache_dir +
             " by an earlier run go out first");
    double proximo_periodico = Agora_Monotonico() + 1.0;
    while (!parar_.load()) {
        {
            std::unique_lock<std::mutex> lock(trava_envio_);
            acorda_.wait_for(lock, std::chrono::milliseconds(250), [this] { return acordar_ || parar_.load(); });
            acordar_ = false;
            Entrega();
        }
        fila_->Grava_Remocoes();  // the confirmations since the last wake, in one write per file
        if (Agora_Monotonico() >= proximo_periodico) {
            proximo_periodico = Agora_Monotonico() + 1.0;
            Estados_Periodicos();
            Descartes();
        }
    }
}

}  // namespace tq::coletor
