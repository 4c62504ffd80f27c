#include "coletor/Linha.h"

#include "coletor/Escritor_Logs.h"
#include "coletor/Registro_Servico.h"
#include "coletor/Rele.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusTransports.h"
#include "records/Arquivo_Alarmes.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Escala.h"

#include <QThread>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace tq::coletor {

double Agora_Monotonico() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr int MAX_REGISTROS_PEDIDO = 125;  // function 3
constexpr double REABRE_APOS = 1.0;        // a lost line is opened again at most once a second
constexpr double PASSO_PAUSA = 0.5;        // the pause between cycles shows life in steps of this
constexpr double ESPERA_ABERTURA = 0.1;    // a line that did not open waits in steps of this

// Bounds of one exchange, from the Modbus client and its transports: a
// gateway's reply is awaited 5 s, its connection and each send take at most
// TcpTransport::kTimeoutMs; a host name's lookup is the resolver's, up to 30 s
// with three name servers (5 s, two attempts each). A serial request has
// timeout_ms for its reply and, on the wire, at most ENVIO_SERIAL beyond its
// bytes' time (8 bytes for a read or a single write).
constexpr double RESPOSTA_TCP = 5.0;
constexpr double LIMITE_TCP = TcpTransport::kTimeoutMs / 1000.0;
constexpr double RESOLUCAO_NOME = 30.0;
constexpr double ENVIO_SERIAL = 0.5;
constexpr double FOLGA_TROCA = 0.1;  // draining stale input, the exception reply's CRC, the bookkeeping

double Envio_Serial(int baud) { return ENVIO_SERIAL + 8 * 11.0 / std::max(baud, 1); }

// The real transport with its bytes counted for the line's figures. It keeps
// its own port or server: the client's settings only carry the line options.
class Transporte_Contado : public ModbusTransport {
public:
    Transporte_Contado(std::unique_ptr<ModbusTransport> t, Figuras_Linha& f, std::string porta, std::string host,
                       int porta_tcp)
        : t_(std::move(t)), f_(f), porta_(std::move(porta)), host_(std::move(host)), porta_tcp_(porta_tcp) {}
    void open() override { t_->open(); }
    void close() override { t_->close(); }
    bool isOpen() const override { return t_->isOpen(); }
    void send(const std::vector<uint8_t>& frame) override {
        t_->send(frame);
        f_.bytes_enviados += frame.size();
    }
    std::vector<uint8_t> receive(std::size_t count, double timeoutSec) override {
        std::vector<uint8_t> r = t_->receive(count, timeoutSec);
        f_.bytes_recebidos += r.size();
        return r;
    }
    void discardInput() override { t_->discardInput(); }
    // The client's time-out bounds the reply; sending a request of a few bytes
    // is bounded apart, so that one exchange never takes two time-outs.
    void configureSerial(const SerialSettings& s) override {
        SerialSettings c = s;
        c.portName = porta_;
        c.timeout = std::min(s.timeout, Envio_Serial(s.baudrate));
        t_->configureSerial(c);
    }
    void configureTcp(const std::string&, int) override { t_->configureTcp(host_, porta_tcp_); }

private:
    std::unique_ptr<ModbusTransport> t_;
    Figuras_Linha& f_;
    std::string porta_, host_;
    int porta_tcp_;
};

// A request of contiguous registers and the block entries it fills.
struct Pedido {
    int inicio = 0;
    int quantidade = 0;
    std::vector<std::pair<int, std::size_t>> destinos;  // register -> index in the block
};

// The read block of a model as requests: registers sorted, the same register
// read once for every entry that names it, split at every gap.
const std::vector<Pedido>& Pedidos_Modelo(int modelo) {
    static std::map<int, std::vector<Pedido>> cache;
    static std::mutex trava;
    std::lock_guard<std::mutex> lock(trava);
    auto it = cache.find(modelo);
    if (it != cache.end())
        return it->second;
    const auto& mapa = Registros_Modelo(modelo);
    std::vector<std::pair<int, std::size_t>> regs;
    for (std::size_t i = 0; i < mapa.size(); ++i)
        regs.push_back({mapa[i].registry, i});
    std::sort(regs.begin(), regs.end());
    std::vector<Pedido> v;
    for (const auto& [reg, idx] : regs) {
        if (v.empty() || reg > v.back().inicio + v.back().quantidade ||
            (reg == v.back().inicio + v.back().quantidade && v.back().quantidade >= MAX_REGISTROS_PEDIDO))
            v.push_back({reg, 0, {}});
        Pedido& p = v.back();
        p.quantidade = std::max(p.quantidade, reg - p.inicio + 1);
        p.destinos.push_back({reg, idx});
    }
    return cache.emplace(modelo, std::move(v)).first->second;
}

// How an exchange ended (Parada: not made, the collector stops).
enum class Fim { Ok, Excecao, Silencio, Lixo, Linha, Parada };

// A host given as an address needs no lookup.
bool Endereco_Numerico(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Exception replies (codes 1 to 4) as the Modbus client reports them.
bool Resposta_De_Excecao(const ModbusException& e) {
    return dynamic_cast<const FunctionCodeNotSupportedException*>(&e) ||
           dynamic_cast<const StartingAddressInvalidException*>(&e) ||
           dynamic_cast<const QuantityInvalidException*>(&e) || e.message == "error reading";
}

}  // namespace

Linha::Linha(Config_Linha config, std::vector<Rele*> reles, Escritor_Logs& escritor, std::filesystem::path pasta)
    : config_(std::move(config)), reles_(std::move(reles)), escritor_(escritor), pasta_(std::move(pasta)) {
    Vivo();
}

Linha::~Linha() { Para(); }

void Linha::Vivo() { progresso_.store(Agora_Monotonico()); }

double Linha::Passo_Mais_Longo() const {
    double troca, abertura;
    if (config_.serial) {
        troca = config_.timeout_ms / 1000.0 + Envio_Serial(config_.baud);
        abertura = 0;
    } else {
        troca = LIMITE_TCP + RESPOSTA_TCP;
        abertura = LIMITE_TCP + (Endereco_Numerico(config_.host) ? 0.0 : RESOLUCAO_NOME);
    }
    return std::max({troca, abertura, PASSO_PAUSA, ESPERA_ABERTURA}) + FOLGA_TROCA;
}

static std::string Descricao(const Config_Linha& c) {
    return c.serial ? c.porta : c.host + ":" + std::to_string(c.porta_tcp);
}

bool Linha::Abre() {
    Vivo();
    try {
        std::unique_ptr<ModbusTransport> real;
        if (config_.serial)
            real = std::make_unique<SerialTransport>(config_.porta);
        else
            real = std::make_unique<TcpTransport>(config_.host, config_.porta_tcp);
        auto contado = std::make_unique<Transporte_Contado>(std::move(real), figuras_, config_.porta, config_.host,
                                                            config_.porta_tcp);
        cliente_ = std::make_unique<ModbusClient>(std::move(contado),
                                                  config_.serial ? ModbusClient::Mode::RTU : ModbusClient::Mode::TCP);
        cliente_->baudrate(config_.baud);
        cliente_->parity(config_.paridade);
        cliente_->stopbits(config_.stop_bits == 2 ? two : one);
        cliente_->timeout(config_.timeout_ms / 1000.0);
        cliente_->connect();
    } catch (const std::exception& e) {
        Vivo();
        cliente_.reset();
        aberta_.store(false);
        if (!falha_dita_) {
            falha_dita_ = true;
            Erro("line " + config_.nome + " (" + Descricao(config_) + "): cannot open: " + e.what() +
                 "; trying again every second");
        }
        return false;
    }
    aberta_.store(true);
    if (falha_dita_) {
        falha_dita_ = false;
        ++figuras_.reaberturas;
        Info("line " + config_.nome + " (" + Descricao(config_) + ") open again");
    } else {
        Info("line " + config_.nome + " (" + Descricao(config_) + ") open");
    }
    Vivo();
    return true;
}

void Linha::Fecha() {
    if (cliente_) {
        try {
            cliente_->close();
        } catch (...) {
        }
        cliente_.reset();
    }
    aberta_.store(false);
}

void Linha::Perde_Linha(const std::string& motivo) {
    Fecha();
    falha_dita_ = true;
    Erro("line " + config_.nome + " (" + Descricao(config_) + ") lost: " + motivo + "; trying again every second");
}

void Linha::Inicia() {
    parar_.store(false);
    thread_ = QThread::create([this] { Executa(); });
    thread_->start();
}

void Linha::Pede_Parada() {
    {
        std::lock_guard<std::mutex> lock(trava_);
        parar_.store(true);
    }
    acorda_.notify_all();
}

void Linha::Para() {
    if (!thread_)
        return;
    Pede_Parada();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void Linha::Executa() {
    if (reles_.empty())
        return;  // a cycle without exchanges would only spin
    double ultima_abertura = -1e9;
    while (!parar_.load()) {
        Vivo();
        if (!aberta_.load()) {
            const double agora = Agora_Monotonico();
            if (agora - ultima_abertura >= REABRE_APOS) {
                ultima_abertura = agora;
                const bool aberta = Abre();
                tentou_.store(true);
                if (!aberta) {
                    const double T = tq::records::Timestamp_Agora();
                    for (Rele* r : reles_)
                        Registra_Alarmes(*r, r->Ciclo_Sem_Linha(T));
                }
            }
            if (!aberta_.load()) {
                std::unique_lock<std::mutex> lock(trava_);
                acorda_.wait_for(lock, std::chrono::duration<double>(ESPERA_ABERTURA), [this] { return parar_.load(); });
                continue;
            }
        }
        Ciclo();
        // The pause, in steps so that the watchdog sees the loop alive.
        const double fim = Agora_Monotonico() + config_.poll_ms / 1000.0;
        std::unique_lock<std::mutex> lock(trava_);
        while (!parar_.load()) {
            const double falta = fim - Agora_Monotonico();
            if (falta <= 0)
                break;
            acorda_.wait_for(lock, std::chrono::duration<double>(std::min(falta, PASSO_PAUSA)));
            Vivo();
        }
    }
    Fecha();
}

void Linha::Ciclo(bool arquivos) {
    const double t0 = Agora_Monotonico();
    bool completo = true;
    for (Rele* r : reles_) {
        if (parar_.load() || !aberta_.load()) {
            completo = false;
            break;
        }
        Envia_Escritas(*r);
        if (!aberta_.load()) {
            completo = false;
            break;
        }
        Le_Rele(*r, arquivos);
        Vivo();
    }
    if (!completo)
        return;
    const double d = Agora_Monotonico() - t0;
    figuras_.duracao_ultimo_ciclo.store(d);
    figuras_.duracao_total_ciclos.store(figuras_.duracao_total_ciclos.load() + d);
    ++figuras_.ciclos;
    figuras_.Conta_Ciclo(d);
}

// Pending set-points of the relay, each one attempt per cycle; a failed one
// stays queued with one retry less (the desktop programs' rule: three retries).
// When the collector stops, the writes not yet sent stay queued untouched.
void Linha::Envia_Escritas(Rele& r) {
    const auto escritas = r.Toma_Escritas();
    for (std::size_t i = 0; i < escritas.size(); ++i) {
        const auto& e = escritas[i];
        if (parar_.load()) {
            for (; i < escritas.size(); ++i)
                r.Escrita_Nao_Tentada(escritas[i]);
            return;
        }
        bool ok = false;
        try {
            cliente_->unitidentifier(r.Unidade());
            ++figuras_.pedidos;
            ok = cliente_->write_single_register(e.w.Registry, e.w.Value);
        } catch (const TransportError& ex) {
            Vivo();
            r.Escrita_Enviada(e, false);
            r.Conta(1, 0, 1);
            // The writes behind it were not tried: queued still, replaceable.
            for (++i; i < escritas.size(); ++i)
                r.Escrita_Nao_Tentada(escritas[i]);
            Perde_Linha(ex.what());
            return;
        } catch (const std::exception& ex) {
            ok = false;
        }
        Vivo();
        r.Conta(1, ok ? 1 : 0, ok ? 0 : 1);
        r.Escrita_Enviada(e, ok);
        if (ok)
            Info("relay " + r.Nome() + ": register " + std::to_string(e.w.Registry) + " written with " +
                 std::to_string(e.w.Value));
        else
            Aviso("relay " + r.Nome() + ": writing register " + std::to_string(e.w.Registry) + " failed");
    }
}

void Linha::Le_Rele(Rele& r, bool arquivos) {
    const double T = tq::records::Timestamp_Agora();
    const auto& pedidos = Pedidos_Modelo(r.Modelo());
    std::vector<std::optional<int>> valores(r.Registros().size());
    bool respondeu = false;     // anything at all came back
    bool so_excecoes = true;    // every answer was an exception reply
    long long tx = 0, rx = 0, falhas = 0;

    // One exchange; fills `lidos` on success. None once the collector stops.
    auto troca_uma = [&](int inicio, int quantidade, std::vector<int>& lidos) -> Fim {
        ++tx;
        ++figuras_.pedidos;
        try {
            cliente_->unitidentifier(r.Unidade());
            lidos = cliente_->read_holdingregisters(inicio, quantidade);
            if (static_cast<int>(lidos.size()) != quantidade) {
                ++falhas;
                return Fim::Lixo;
            }
            ++rx;
            respondeu = true;
            so_excecoes = false;
            return Fim::Ok;
        } catch (const TransportError& e) {
            ++falhas;
            Perde_Linha(e.what());
            return Fim::Linha;
        } catch (const TimeoutError&) {
            ++falhas;
            ++figuras_.tempos_esgotados;
            return Fim::Silencio;
        } catch (const ModbusException& e) {
            ++falhas;
            if (Resposta_De_Excecao(e)) {
                respondeu = true;
                return Fim::Excecao;
            }
            so_excecoes = false;
            return Fim::Lixo;  // another unit, a bad CRC, a flood: refused by the client
        } catch (const std::exception&) {
            ++falhas;  // the TCP client's "Read Timeout"
            ++figuras_.tempos_esgotados;
            return Fim::Silencio;
        }
    };
    auto troca = [&](int inicio, int quantidade, std::vector<int>& lidos) -> Fim {
        if (parar_.load())
            return Fim::Parada;
        const Fim f = troca_uma(inicio, quantidade, lidos);
        // The loop went round, whatever came of the exchange: a relay that
        // does not answer is no sign of a stuck line.
        Vivo();
        return f;
    };
    // The exchange ends the relay's reading for this cycle.
    auto encerra = [&](Fim f) { return f == Fim::Linha || f == Fim::Parada || (f == Fim::Silencio && !respondeu); };

    auto le_unitario = [&](const Pedido& p) -> Fim {
        Fim ultimo = Fim::Ok;
        for (const auto& [reg, idx] : p.destinos) {
            std::vector<int> v;
            ultimo = troca(reg, 1, v);
            if (ultimo == Fim::Ok)
                valores[idx] = v[0];
            if (encerra(ultimo))
                return ultimo;
        }
        return ultimo;
    };

    Fim fim = Fim::Ok;  // how the last exchange that ended the reading ended
    for (const Pedido& p : pedidos) {
        if (r.unitario || p.quantidade == 1) {
            fim = le_unitario(p);
            if (encerra(fim))
                break;  // a silent relay costs one time-out per cycle
            continue;
        }
        std::vector<int> v;
        fim = troca(p.inicio, p.quantidade, v);
        if (fim == Fim::Ok) {
            for (const auto& [reg, idx] : p.destinos)
                valores[idx] = v[static_cast<std::size_t>(reg - p.inicio)];
            continue;
        }
        if (fim == Fim::Linha || fim == Fim::Parada)
            break;
        // A silent relay already off line is not probed: one time-out a cycle.
        if (fim == Fim::Silencio && !respondeu && r.ciclos_falhos >= 3)
            break;
        if (fim == Fim::Excecao || fim == Fim::Silencio) {
            // Does the relay answer one register at a time?
            std::vector<int> um;
            fim = troca(p.destinos.front().first, 1, um);
            if (fim == Fim::Ok) {
                r.unitario = true;
                Aviso("relay " + r.Nome() + " refuses reads of several registers; reading one register at a time");
                for (const auto& [reg, idx] : p.destinos)
                    if (reg == p.destinos.front().first)
                        valores[idx] = um[0];
                Pedido resto = p;
                resto.destinos.erase(std::remove_if(resto.destinos.begin(), resto.destinos.end(),
                                                    [&](const auto& d) { return d.first == p.destinos.front().first; }),
                                     resto.destinos.end());
                fim = le_unitario(resto);
                if (fim == Fim::Linha || fim == Fim::Parada)
                    break;
                continue;
            }
            if (encerra(fim))
                break;
        }
    }
    r.Conta(tx, rx, falhas);
    // The line went, or the collector stops between two requests: this relay
    // is not judged on a broken cycle (the registers not asked yet did not fail).
    if (!aberta_.load() || fim == Fim::Parada)
        return;

    // Every request answered with an exception: the relay is there but is not
    // the model configured (or has no such registers). Said once; it stays off line.
    if (respondeu && so_excecoes) {
        if (!r.modelo_suspeito) {
            r.modelo_suspeito = true;
            Erro("relay " + r.Nome() + " (line " + config_.nome + ", unit " + std::to_string(r.Unidade()) +
                 ") answers every read of a " + Nome_Modelo(r.Modelo()) +
                 " with an exception: is the model right? Kept off line");
        }
        std::fill(valores.begin(), valores.end(), std::nullopt);
    }
    std::size_t n = 0;
    for (const auto& v : valores)
        n += v.has_value();
    figuras_.leituras += n;
    const auto alarmes = r.Conclui_Leitura(valores, respondeu, T);
    if (!arquivos)
        return;
    Registra_Arquivos(r, valores, T);
    Registra_Alarmes(r, alarmes);
}

// The desktop programs' alarm file of the relay, beside its temperature log.
void Linha::Registra_Alarmes(Rele& r, const std::vector<tq::alarmes::Evento_Alarme>& eventos) {
    const std::filesystem::path log = pasta_ / "Log";
    for (const auto& e : eventos)
        escritor_.Acrescenta(log, tq::records::Nome_Alarmes(r.Modelo(), r.Unidade()),
                             tq::records::Formata_Linha_Alarme(e));
}

// The desktop programs' files of the readings: the temperature log of the
// model, and for a TQ4 the event file of new extremes and the statistics.
void Linha::Registra_Arquivos(Rele& r, const std::vector<std::optional<int>>& valores, double T) {
    const auto& mapa = r.Registros();
    const int modelo = r.Modelo();
    const int primeiro = modelo == EQ_TQ3 ? Read_TQ3_TEMP_S1 : modelo == EQ_TQ4 ? Read_TQ4_TEMP_S1 : Read_TQ9_TEMP_S1;
    const int sensores = Numero_Sensores(modelo);
    const std::filesystem::path log = pasta_ / "Log", evento = pasta_ / "Event";
    std::optional<long long> K;
    for (std::size_t i = 0; i < mapa.size(); ++i) {
        if (!valores[i] || Leitura_Falhou(*valores[i]))
            continue;
        const int v = *valores[i];
        const int sensor = mapa[i].slot - primeiro;
        const bool temperatura = sensor >= 0 && sensor < sensores;
        if (temperatura)
            escritor_.Acrescenta(log, tq::records::Nome_Log(modelo, r.Unidade()),
                                 tq::records::Formata_Linha_Log(r.Unidade(), mapa[i].registry, v, T));
        if (modelo != EQ_TQ4)
            continue;
        const bool fan = mapa[i].slot == Read_TQ4_ST_TAR;
        if (!temperatura && !fan)
            continue;
        if (!K) {
            try {
                K = tq::records::Chave_Tempo(T);
            } catch (const std::out_of_range&) {
                return;
            }
        }
        if (temperatura) {
            const auto novos = tq::records::Atualiza_Extremos(r.Registro(i), v, T);
            const std::string linha = tq::records::Formata_Linha_Log(r.Unidade(), mapa[i].registry, v, T);
            if (novos.maxima)
                escritor_.Acrescenta(evento, tq::records::Nome_Evento(r.Unidade()), linha);
            if (novos.minima)
                escritor_.Acrescenta(evento, tq::records::Nome_Evento(r.Unidade()), linha);
            tq::records::Passo_Faixa(r.faixas[static_cast<std::size_t>(sensor)], *K, v);
        } else {
            tq::records::Passo_Timer(r.timer_ventilacao, *K, v != 0);
            tq::records::Passo_Timer(r.timer_trafo, *K, true);
        }
    }
}

}  // namespace tq::coletor
