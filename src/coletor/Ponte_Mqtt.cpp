#include "coletor/Ponte_Mqtt.h"

#include "coletor/Coletor.h"
#include "coletor/Comandos_Mqtt.h"
#include "coletor/Fila_Disco.h"
#include "coletor/Linha.h"
#include "coletor/Mensagens_Mqtt.h"
#include "coletor/Registro_Servico.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <variant>

#include <sys/socket.h>

namespace tq::coletor {

namespace {

constexpr std::size_t JANELA = 100;     // messages handed to libmosquitto and not yet confirmed
constexpr int KEEPALIVE_S = 30;
constexpr double ESPERA_MAXIMA = 30.0;  // reconnect back-off: 1 s doubling to this
constexpr int LEITURAS_CONFERENCIA = 3;  // reads after a write that may miss the register
constexpr std::size_t MAX_COMANDOS_RELE = 16;   // commands of one relay waiting for their result
constexpr std::size_t MAX_TOPICOS_RECUSADOS = 64;  // topics whose refusal by the broker is said one by one
constexpr double INTERVALO_AVISOS = 60.0;       // a repeated warning: at most one line this often
constexpr std::size_t MAX_PEDIDO = 32;          // bytes of a command's payload echoed in its result
constexpr std::size_t MAX_CORRELACAO = 1024;    // bytes of correlation data carried back

// A result with MQTT 5 correlation data waits in the queue as this envelope:
// a byte 0x01 (no JSON payload starts with it), the data's length in two
// bytes (big endian), the data, then the payload.
constexpr char ENVELOPE = '\x01';

std::string Envelope(const std::string& correlacao, const std::string& carga) {
    std::string s;
    s.reserve(3 + correlacao.size() + carga.size());
    s += ENVELOPE;
    s += static_cast<char>((correlacao.size() >> 8) & 0xff);
    s += static_cast<char>(correlacao.size() & 0xff);
    return s + correlacao + carga;
}

// The correlation data and the payload of a queued payload (no data: not an envelope).
std::pair<std::string_view, std::string_view> Abre_Envelope(std::string_view s) {
    if (s.size() < 3 || s[0] != ENVELOPE)
        return {{}, s};
    const std::size_t n = (static_cast<unsigned char>(s[1]) << 8) | static_cast<unsigned char>(s[2]);
    if (3 + n > s.size())
        return {{}, std::string_view(s).substr(3)};
    return {std::string_view(s).substr(3, n), std::string_view(s).substr(3 + n)};
}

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
    for (const auto& r : coletor_.Reles()) {
        Estado_Rele& e = reles_[r->Nome()];
        e.rele = r.get();
        for (const auto& l : coletor_.Linhas())
            if (l->Config().nome == r->Config().linha)
                e.linha = l.get();
    }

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
    // TLS is set up before each connection attempt (Prepara_Tls).
    mosquitto_connect_v5_callback_set(mosq_, Cb_Conectou);
    mosquitto_disconnect_v5_callback_set(mosq_, Cb_Caiu);
    mosquitto_publish_v5_callback_set(mosq_, Cb_Publicou);
    mosquitto_message_v5_callback_set(mosq_, Cb_Mensagem);
    mosquitto_subscribe_v5_callback_set(mosq_, Cb_Inscreveu);
    // libmosquitto's log: only for the reason of a failed connection (Rede,
    // Conectou).
}

Ponte_Mqtt::~Ponte_Mqtt() {
    Para();
    if (mosq_)
        mosquitto_destroy(mosq_);
}

std::size_t Ponte_Mqtt::Na_Fila() const { return fila_->Tamanho(); }
std::uint64_t Ponte_Mqtt::Bytes_Na_Fila() const { return fila_->Bytes_Vivos(); }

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

void Ponte_Mqtt::Acrescenta(Mensagem_Mqtt&& m) {
    // Never waits for the disk: the queue's writer takes it, and hands it out
    // through Entrega once written. A disk that refuses is said by the queue.
    (m.evento ? figuras_.eventos : figuras_.estados)++;
    fila_->Acrescenta(std::move(m));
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
    Acrescenta(std::move(m));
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
    Acrescenta(std::move(m));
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

void Ponte_Mqtt::Resultado(const Destino& d, const std::string& carga) {
    Mensagem_Mqtt m;
    m.topico = d.resposta.empty() ? Topico_Resultado(config_.site, d.rele, d.ajuste) : d.resposta;
    m.carga = d.correlacao.empty() ? carga : Envelope(d.correlacao, carga);
    m.qos = config_.mqtt.qos;
    Acrescenta(std::move(m));
}

// A refused command: one line, then at most one a minute with the count of
// those not said (Recusas_Caladas), so that a flood of commands does not
// flood the log. trava_ held.
void Ponte_Mqtt::Diz_Recusa(const std::string& texto) {
    const double agora = Agora_Monotonico();
    if (agora >= proxima_recusa_dita_ && recusas_caladas_ == 0) {
        Aviso(texto);
        proxima_recusa_dita_ = agora + INTERVALO_AVISOS;
        return;
    }
    ++recusas_caladas_;
    ultima_recusa_ = texto;
}

void Ponte_Mqtt::Recusas_Caladas() {
    std::lock_guard<std::mutex> lock(trava_);
    if (recusas_caladas_ == 0 || Agora_Monotonico() < proxima_recusa_dita_)
        return;
    Aviso("MQTT: " + std::to_string(recusas_caladas_) + " more command" + (recusas_caladas_ > 1 ? "s" : "") +
          " refused in the last minute; the last: " + ultima_recusa_.substr(ultima_recusa_.find(' ') + 1));
    recusas_caladas_ = 0;
    proxima_recusa_dita_ = Agora_Monotonico() + INTERVALO_AVISOS;
}

// The error of a write that did not reach the relay.
std::string Ponte_Mqtt::Erro_Escrita(Estado_Escrita estado, const std::string& rele) const {
    switch (estado) {
    case Estado_Escrita::Substituida:
        return "replaced by a newer command";
    case Estado_Escrita::Expirada: {
        const auto e = reles_.find(rele);
        const bool aberta = e != reles_.end() && e->second.linha && e->second.linha->Aberta();
        return std::string(aberta ? "not written" : "line down: not written") + " within " +
               std::to_string(config_.mqtt.prazo_comando_s) + " s" + (aberta ? " (the line is busy)" : "") +
               "; the command is dropped";
    }
    case Estado_Escrita::Desistida:
        return "the relay did not take the write (no answer after the retries)";
    default:
        return "dropped by the relay's write queue";
    }
}

// The outcome of a write: given up, replaced, or done and then read back.
void Ponte_Mqtt::Escrita(const Resultado_Escrita& r) {
    std::lock_guard<std::mutex> lock(trava_);
    for (auto it = pendentes_.begin(); it != pendentes_.end(); ++it) {
        if (it->ticket != r.ticket)
            continue;
        if (r.estado == Estado_Escrita::Feita) {
            it->escrita = true;
            it->prazo = Agora_Monotonico() + config_.mqtt.prazo_comando_s;  // for the read back
            return;
        }
        Resultado(it->destino, Carga_Resultado_Erro(Erro_Escrita(r.estado, it->destino.rele), it->destino.pedido));
        pendentes_.erase(it);
        return;
    }
}

void Ponte_Mqtt::Confere_Leitura(const Instantaneo_Rele& s) {
    for (auto it = pendentes_.begin(); it != pendentes_.end();) {
        if (it->destino.rele != s.nome || !it->escrita) {
            ++it;
            continue;
        }
        // The value read back, in the setting's unit.
        const auto v = s.Valor(it->registry);
        const Ajuste_Mqtt* a = Ajuste_Do_Modelo(s.modelo, it->destino.ajuste);
        const std::string& pedido = it->destino.pedido;
        if (v && *v == it->valor) {
            Resultado(it->destino,
                      Carga_Resultado_Ok(a ? Unidade_Do_Setpoint(s.modelo, a->tipo, *v) : it->valor_unidade, pedido));
        } else if (v) {
            const std::string lido = a ? Texto_Passos(std::llround(Unidade_Do_Setpoint(s.modelo, a->tipo, *v) *
                                                                   (a->faixa.decimais ? 10 : 1)),
                                                      a->faixa.decimais)
                                       : "register " + std::to_string(it->registry) + " = " + std::to_string(*v);
            Resultado(it->destino,
                      Carga_Resultado_Erro("written, but the relay reads back another value: " + lido, pedido));
        } else if (++it->leituras >= LEITURAS_CONFERENCIA) {
            Resultado(it->destino, Carga_Resultado_Erro("written, but not read back", pedido));
        } else {
            ++it;
            continue;
        }
        it = pendentes_.erase(it);
    }
}

// A command (libmosquitto's thread): refused at once, or queued as a write.
void Ponte_Mqtt::Chegou(const mosquitto_message* msg, const mqtt5__property* props) {
    if (!msg || !msg->topic)
        return;
    const std::string topico = msg->topic;
    const std::string_view carga(static_cast<const char*>(msg->payload),
                                 msg->payload ? static_cast<std::size_t>(msg->payloadlen) : 0);
    auto r = Interpreta_Comando(config_, topico, carga, config_.mqtt.escrita_permitida);
    // A retained command would be carried out again at every reconnect. Under
    // MQTT 5 the subscription keeps the flag as published; under 3.1.1 the
    // broker clears it on a live delivery.
    if (msg->retain && std::holds_alternative<Comando_Mqtt>(r)) {
        const Comando_Mqtt c = std::get<Comando_Mqtt>(r);
        r = Recusa_Mqtt{c.rele, c.ajuste, "a retained command is not carried out; publish it without retain"};
    }
    if (const Recusa_Mqtt* recusa = std::get_if<Recusa_Mqtt>(&r); recusa && recusa->ignorar)
        return;

    Destino d;
    d.pedido = std::string(carga.substr(0, MAX_PEDIDO));
    if (props) {
        char* resposta = nullptr;
        if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &resposta, false) && resposta) {
            const std::string t = resposta;
            if (Topico_Resposta_Aceito(t) && mosquitto_pub_topic_check2(t.data(), t.size()) == MOSQ_ERR_SUCCESS &&
                mosquitto_validate_utf8(t.data(), static_cast<int>(t.size())) == MOSQ_ERR_SUCCESS)
                d.resposta = t;
        }
        std::free(resposta);
        void* dados = nullptr;
        std::uint16_t n = 0;
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &dados, &n, false) && dados &&
            n <= MAX_CORRELACAO)
            d.correlacao.assign(static_cast<const char*>(dados), n);
        std::free(dados);
    }

    std::lock_guard<std::mutex> lock(trava_);
    if (const Recusa_Mqtt* recusa = std::get_if<Recusa_Mqtt>(&r)) {
        figuras_.recusas++;
        Diz_Recusa("MQTT: command on " + Para_Registro(topico) + " refused: " + Para_Registro(recusa->erro));
        // No result for a relay or setting that does not exist (the sender
        // would choose the topics), nor of names not safe in a topic.
        if (!recusa->responder || recusa->rele.empty() || recusa->ajuste.empty())
            return;
        d.rele = recusa->rele;
        d.ajuste = recusa->ajuste;
        Resultado(d, Carga_Resultado_Erro(recusa->erro, d.pedido));
        return;
    }
    const Comando_Mqtt& c = std::get<Comando_Mqtt>(r);
    d.rele = c.rele;
    d.ajuste = c.ajuste;
    const auto recusa = [&](const std::string& erro) {
        figuras_.recusas++;
        Diz_Recusa("MQTT: command on " + Para_Registro(topico) + " refused: " + erro);
        Resultado(d, Carga_Resultado_Erro(erro, d.pedido));
    };
    // The commands of this setting replaced by a newer one get their result.
    const auto substituidas = [&] {
        for (auto it = pendentes_.begin(); it != pendentes_.end();) {
            if (it->destino.rele == c.rele && it->registry == c.registry &&
                coletor_.Resultado(it->ticket).estado == Estado_Escrita::Substituida) {
                Resultado(it->destino, Carga_Resultado_Erro("replaced by a newer command", it->destino.pedido));
                it = pendentes_.erase(it);
            } else {
                ++it;
            }
        }
    };
    substituidas();
    const auto na_fila = std::count_if(pendentes_.begin(), pendentes_.end(),
                                       [&](const Pendente& p) { return p.destino.rele == c.rele; });
    if (static_cast<std::size_t>(na_fila) >= MAX_COMANDOS_RELE) {
        recusa("too many commands waiting for this relay (" + std::to_string(MAX_COMANDOS_RELE) + ")");
        return;
    }
    // Queued and registered under one lock: its outcome cannot come first.
    const double prazo = Agora_Monotonico() + config_.mqtt.prazo_comando_s;
    const auto ticket = coletor_.Escreve(c.rele, c.registry, c.valor, prazo);
    if (!ticket) {
        recusa("the relay does not take this setting");
        return;
    }
    figuras_.comandos++;
    Info("MQTT: command " + c.ajuste + " = " + std::string(carga) + " for relay " + c.rele + " queued");
    substituidas();  // the previous one of this setting, if not yet sent
    Pendente p;
    p.ticket = *ticket;
    p.destino = std::move(d);
    p.registry = c.registry;
    p.valor = c.valor;
    p.valor_unidade = c.valor_unidade;
    p.prazo = prazo;
    pendentes_.push_back(std::move(p));
}

// Commands past their deadline (the sender thread): a write not yet sent is
// dropped by its relay, which reports it (Escrita); one written but not read
// back gets its result here.
void Ponte_Mqtt::Expira_Comandos() {
    const double agora = Agora_Monotonico();
    std::set<Rele*> reles;
    {
        std::lock_guard<std::mutex> lock(trava_);
        for (auto it = pendentes_.begin(); it != pendentes_.end();) {
            if (agora < it->prazo) {
                ++it;
                continue;
            }
            if (!it->escrita) {
                // A request still queued is dropped by its relay (unless it is
                // being sent right now), which reports it; one whose outcome
                // was not reported here (replaced unseen, forgotten) is
                // settled from its relay's word.
                const Estado_Escrita estado = coletor_.Resultado(it->ticket).estado;
                if (estado == Estado_Escrita::Pendente) {
                    const auto e = reles_.find(it->destino.rele);
                    if (e != reles_.end())
                        reles.insert(e->second.rele);
                    ++it;
                } else if (estado == Estado_Escrita::Feita) {
                    it->escrita = true;  // the read back has its own time
                    it->prazo = agora + config_.mqtt.prazo_comando_s;
                    ++it;
                } else {
                    Resultado(it->destino,
                              Carga_Resultado_Erro(Erro_Escrita(estado, it->destino.rele), it->destino.pedido));
                    it = pendentes_.erase(it);
                }
                continue;
            }
            Resultado(it->destino, Carga_Resultado_Erro("written, but not read back within " +
                                                            std::to_string(config_.mqtt.prazo_comando_s) + " s",
                                                        it->destino.pedido));
            it = pendentes_.erase(it);
        }
    }
    for (Rele* r : reles)
        r->Expira_Escritas(agora);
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
            // libmosquitto's error lines say why a connection (TLS) fails. It
            // formats a line for every packet once a log callback is set, and
            // has no level of its own: the callback is on only until connected.
            mosquitto_log_callback_set(mosq_, Cb_Registro);
            std::string porque;
            if (config_.mqtt.tls && !Prepara_Tls(porque)) {
                // Without TLS set up no connection is made: libmosquitto would
                // connect in clear, and send the password so.
                const std::string texto = "MQTT: TLS set-up for " + endereco_ + " failed: " + porque +
                                          "; not connecting, retrying with back-off up to 30 s";
                if (texto != ultima_falha_)
                    Erro(texto);
                ultima_falha_ = texto;
                tls_falhou_ = true;
                proxima = Agora_Monotonico() + espera;
                espera = std::min(espera * 2, ESPERA_MAXIMA);
                continue;
            }
            const int rc = primeira ? mosquitto_connect_async(mosq_, config_.mqtt.host.c_str(), config_.mqtt.porta,
                                                              KEEPALIVE_S)
                                    : mosquitto_reconnect_async(mosq_);
            const int erro_sistema = errno;
            if (rc == MOSQ_ERR_SUCCESS && config_.mqtt.tls && !mosquitto_ssl_get(mosq_)) {
                // A connection not under TLS: cut before the CONNECT, queued
                // only for this thread's loop, is written.
                const int fd = mosquitto_socket(mosq_);
                if (fd >= 0)
                    ::shutdown(fd, SHUT_RDWR);
                const std::string texto = "MQTT: the connection to " + endereco_ +
                                          " was not under TLS; cut before sending anything, retrying with "
                                          "back-off up to 30 s";
                if (texto != ultima_falha_)
                    Erro(texto);
                ultima_falha_ = texto;
            }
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
        Confirmados();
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

// Home Assistant discovery: the current configs are published; those
// published before (listed in <cache_dir>/discovery-topics) that are no longer
// current (a relay that left the configuration, another model, discovery
// turned off) are cleared with an empty retained message, and leave the list
// once the broker confirmed. Without the list (a first run), the topics of the
// earlier naming of the configured relays are cleared.
void Ponte_Mqtt::Discovery() {
    discovery_atual_.clear();
    if (config_.mqtt.discovery)
        for (const auto& r : config_.reles)
            for (const auto& [topico, carga] : Configs_Discovery(config_.site, r)) {
                mosquitto_publish(mosq_, nullptr, topico.c_str(), static_cast<int>(carga.size()), carga.data(), 1,
                                  true);
                discovery_atual_.insert(topico);
            }
    if (!lista_discovery_lida_) {
        lista_discovery_lida_ = true;
        std::ifstream f(Arquivo_Discovery());
        if (f) {
            for (std::string t; std::getline(f, t);)
                if (!t.empty())
                    a_limpar_.insert(t);
        } else {
            for (const auto& r : config_.reles)
                for (const auto& t : Topicos_Discovery_Anteriores(config_.site, r))
                    a_limpar_.insert(t);
        }
    }
    for (const auto& t : discovery_atual_)
        a_limpar_.erase(t);
    limpezas_.clear();
    for (const auto& t : a_limpar_) {
        int mid = 0;
        if (mosquitto_publish(mosq_, &mid, t.c_str(), 0, nullptr, 1, true) == MOSQ_ERR_SUCCESS)
            limpezas_[mid] = t;
    }
    Grava_Discovery();
}

std::string Ponte_Mqtt::Arquivo_Discovery() const {
    return (std::filesystem::path(config_.mqtt.cache_dir) / "discovery-topics").string();
}

// The list: the configs published and those still to clear (one topic a line).
void Ponte_Mqtt::Grava_Discovery() {
    const std::string arquivo = Arquivo_Discovery(), tmp = arquivo + ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        for (const auto& t : discovery_atual_)
            f << t << '\n';
        for (const auto& t : a_limpar_)
            f << t << '\n';
        if (!f.flush())
            return;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, arquivo, ec);
}

// The broker's certificate and host name are always verified: against
// ca_file, or the system's trusted certificates. false (and why): no TLS.
bool Ponte_Mqtt::Prepara_Tls(std::string& porque) {
    const Config_Mqtt& m = config_.mqtt;
    int rc = MOSQ_ERR_SUCCESS;
    if (!m.ca_file.empty()) {
        // libmosquitto only says "invalid" for a file it cannot open.
        if (FILE* f = std::fopen(m.ca_file.c_str(), "r")) {
            std::fclose(f);
        } else {
            porque = "ca_file '" + m.ca_file + "' cannot be read (" + std::strerror(errno) + ")";
            return false;
        }
        rc = mosquitto_tls_set(mosq_, m.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    } else {
        rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    }
    // The certificate is always required. libmosquitto copies the version
    // text at every call without freeing the last copy: set it once.
    if (rc == MOSQ_ERR_SUCCESS && !tls_opcoes_) {
        rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
        tls_opcoes_ = rc == MOSQ_ERR_SUCCESS;
    }
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_tls_insecure_set(mosq_, false);
    if (rc != MOSQ_ERR_SUCCESS) {
        porque = std::string(mosquitto_strerror(rc)) + (m.ca_file.empty() ? "" : " (ca_file '" + m.ca_file + "')");
        return false;
    }
    if (tls_falhou_)
        Info("MQTT: TLS set up again for " + endereco_);
    tls_falhou_ = false;
    return true;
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
    mosquitto_log_callback_set(mosq_, nullptr);  // no line formatted per packet while connected
    const std::string status = Topico_Status(config_.site);
    mosquitto_publish(mosq_, nullptr, status.c_str(), 6, "online", std::max(1, config_.mqtt.qos), true);
    Discovery();
    // MQTT 5: a retained command keeps its flag, and none stored is sent.
    if (config_.mqtt.versao == 5)
        mosquitto_subscribe_v5(mosq_, nullptr, Filtro_Comandos(config_.site).c_str(), 1,
                               MQTT_SUB_OPT_RETAIN_AS_PUBLISHED | MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr);
    else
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
        if (it == em_voo_.end()) {
            // status or discovery; a discovery config cleared is off the list
            const auto l = limpezas_.find(mid);
            if (l != limpezas_.end()) {
                a_limpar_.erase(l->second);
                limpezas_.erase(l);
                if (limpezas_.empty())
                    Grava_Discovery();
            }
            return;
        }
        id = it->second.first;
        topico = std::move(it->second.second);
        em_voo_.erase(it);
        confirmados_.push_back(id);  // removed from the queue after this read (Confirmados)
    }
    // MQTT 5: the broker refused the message (its ACL): sending it again would not help.
    if (motivo >= 128 && !recusadas_.count(topico)) {
        if (recusadas_.size() < MAX_TOPICOS_RECUSADOS) {
            recusadas_.insert(topico);
            Erro("MQTT: the broker refused a message on " + Para_Registro(topico) + " (" +
                 mosquitto_reason_string(motivo) + "); check its ACL. Such messages are dropped");
        } else if (++recusadas_outras_, Agora_Monotonico() >= proxima_recusada_dita_) {
            Erro("MQTT: the broker refused " + std::to_string(recusadas_outras_) + " more message" +
                 (recusadas_outras_ > 1 ? "s" : "") + " on further topics (the last: " + Para_Registro(topico) +
                 "); check its ACL. Such messages are dropped");
            recusadas_outras_ = 0;
            proxima_recusada_dita_ = Agora_Monotonico() + INTERVALO_AVISOS;
        }
    }
}

// The confirmations one read of the socket brought: removed from the queue
// under one lock, then the window refilled once.
void Ponte_Mqtt::Confirmados() {
    std::lock_guard<std::mutex> lock(trava_envio_);
    if (confirmados_.empty())
        return;
    fila_->Confirma(confirmados_);
    figuras_.confirmadas += confirmados_.size();
    confirmados_.clear();
    Entrega();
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
void Ponte_Mqtt::Cb_Mensagem(mosquitto*, void* p, const mosquitto_message* m, const mosquitto_property* props) {
    static_cast<Ponte_Mqtt*>(p)->Chegou(m, props);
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
    const std::uint64_t n = fila_->Descartadas();
    figuras_.descartados += n;
    descartadas_ += n;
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
    std::vector<std::uint64_t> sem_confirmacao;
    // Straight from the queue's bytes to libmosquitto (which keeps its own copy).
    fila_->Entrega_Proximas(JANELA - em_voo_.size(), ultimo_entregue_, [&](std::uint64_t id, const Fila_Disco::Vista& m) {
        if (!conectada_.load())
            return false;
        topico_entrega_.assign(m.topico);
        int mid = 0;
        int rc;
        if (!m.carga.empty() && m.carga[0] == ENVELOPE) {
            const auto [correlacao, carga] = Abre_Envelope(m.carga);
            mosquitto_property* props = nullptr;
            if (config_.mqtt.versao == 5 && !correlacao.empty())
                mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlacao.data(),
                                              static_cast<std::uint16_t>(correlacao.size()));
            rc = mosquitto_publish_v5(mosq_, &mid, topico_entrega_.c_str(), static_cast<int>(carga.size()),
                                      carga.data(), m.qos, m.retida, props);
            mosquitto_property_free_all(&props);
        } else {
            rc = mosquitto_publish(mosq_, &mid, topico_entrega_.c_str(), static_cast<int>(m.carga.size()),
                                   m.carga.data(), m.qos, m.retida);
        }
        if (rc != MOSQ_ERR_SUCCESS)
            return false;  // no link: again after the reconnect
        ultimo_entregue_ = id;
        if (m.qos == 0)
            sem_confirmacao.push_back(id);  // no acknowledgement comes, nor a resend after a reconnect
        else
            em_voo_[mid] = {id, topico_entrega_};
        return true;
    });
    if (!sem_confirmacao.empty())
        fila_->Confirma(sem_confirmacao);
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
            Expira_Comandos();
            Recusas_Caladas();
        }
    }
}

}  // namespace tq::coletor
