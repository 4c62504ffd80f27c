#pragma once
// The state of one relay of the site: its model's read block as read-table
// records (values with their read flags, extremes), the write queue of its
// set-points, on-line status, message counters and the TQ4 statistics. The
// poll loop of its line is the only writer of readings; any thread may take a
// snapshot, queue a write or ask for a write's outcome.
//
// Consumers (the MQTT side) take a consistent snapshot with Instantaneo() and
// learn about changes through an Observador_Rele: the per-bit transitions of
// the status registers (alarm, trip, countdown, fan, failure) and of the
// on-line state, and every finished read of the relay.

#include "coletor/Configuracao.h"
#include "records/Estatisticas.h"
#include "relay/Transicoes_Alarme.h"
#include "registers/Equipamentos.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tq::coletor {

// One register of a snapshot. `valor` is a reading only when `lido` holds.
struct Registro_Instantaneo {
    int registry = 0;
    std::string texto;  // "Temp. Sensor 1"
    bool lido = false;
    int valor = 0;
};

struct Instantaneo_Rele {
    std::string nome, linha;
    int modelo = 0;  // EQ_TQ3, EQ_TQ4, EQ_TQ9
    int unidade = 0;
    bool em_linha = false;
    double tempo = 0;  // seconds since the epoch of the last read of the relay (0: none)
    std::vector<Registro_Instantaneo> registros;  // the model's read block, in order
    long long tx = 0, rx = 0, falhas = 0;         // requests sent, answered, failed

    // The reading of a register, or nothing when it was not read.
    std::optional<int> Valor(int registry) const;
    // Degrees Celsius of sensor 0..n-1, or nothing when not read.
    std::optional<double> Temperatura(int sensor) const;
};

enum class Sinal { Alarme, Desligamento, Contagem, Ventilacao, Falha, EmLinha };
const char* Nome_Sinal(Sinal s);  // "alarm", "trip", "countdown", "fan", "failure", "online"

// A bit that changed between two readings of a status register (or the
// relay's on-line state: bit -1, registry -1). Sensor n is bit n-1; the relay
// bit is Bit_Rele(model). The first reading after start reports every bit
// that is set; a reading after the register was unreadable reports every bit
// that differs from the last reading reported (a bit that cleared meanwhile
// gets its "off").
struct Transicao_Rele {
    std::string rele;
    Sinal sinal = Sinal::Alarme;
    int registry = -1;
    int bit = -1;
    bool ativo = false;
    double tempo = 0;
};

// Expirada: its deadline passed before it was sent; it is never sent.
enum class Estado_Escrita { Pendente, Feita, Desistida, Substituida, Expirada, Desconhecida };
const char* Nome_Estado_Escrita(Estado_Escrita e);

struct Resultado_Escrita {
    std::uint64_t ticket = 0;
    std::string rele;
    int registry = 0;
    int valor = 0;
    Estado_Escrita estado = Estado_Escrita::Desconhecida;
};

// Called on the line's poll thread: keep it short, never block.
class Observador_Rele {
public:
    virtual ~Observador_Rele() = default;
    virtual void Transicao(const Transicao_Rele&) {}
    virtual void Leitura(const Instantaneo_Rele&) {}
    virtual void Escrita(const Resultado_Escrita&) {}
};

class Rele {
public:
    explicit Rele(const Config_Rele& config);
    Rele(const Rele&) = delete;
    Rele& operator=(const Rele&) = delete;

    const Config_Rele& Config() const { return config_; }
    const std::string& Nome() const { return config_.nome; }
    int Modelo() const { return config_.modelo; }
    int Unidade() const { return config_.unidade; }
    const std::vector<Registro_Modelo>& Registros() const { return Registros_Modelo(config_.modelo); }

    Instantaneo_Rele Instantaneo() const;
    // Whole reads of the block (Conclui_Leitura): with at least one register
    // read, and with none (the line down included).
    std::uint64_t Leituras_Ok() const { return leituras_ok_.load(std::memory_order_relaxed); }
    std::uint64_t Leituras_Falhas() const { return leituras_falhas_.load(std::memory_order_relaxed); }
    bool Em_Linha() const { return em_linha_.load(); }

    // --- write queue (any thread) ---
    // Queues raw `valor` (0..65535) for a set-point register of the model
    // (not a status register, a temperature or the firmware). Returns the request's ticket, or nothing for a
    // register the model does not let write or a value out of range. A newer
    // value for the same register replaces a request not yet sent.
    // `prazo` (monotonic seconds, 0: none): a request not yet sent by then is
    // dropped (Expirada), by Expira_Escritas or when the loop takes it.
    std::optional<std::uint64_t> Escreve(int registry, int valor, double prazo = 0);
    // Drops the requests whose deadline passed and that are not being sent;
    // each is reported to the observer. Any thread.
    void Expira_Escritas(double agora);
    Resultado_Escrita Resultado(std::uint64_t ticket) const;

    void Observa(Observador_Rele* o) { observador_ = o; }

    // --- poll loop side (the line's thread only) ---
    struct Escrita_Tomada {
        Write_Pendente w;
        int indice;
    };
    // Pending writes, oldest register first.
    // A request whose deadline passed is dropped here instead (Expirada).
    std::vector<Escrita_Tomada> Toma_Escritas();
    void Escrita_Enviada(const Escrita_Tomada& e, bool ok);
    // A request taken but not tried (the line went before its turn, or the
    // collector stops): it stays queued, and a newer value may replace it.
    void Escrita_Nao_Tentada(const Escrita_Tomada& e);

    // One read of the whole block: values[i] for Registros()[i], nothing for a
    // register that failed. `respondeu`: the relay answered anything at all.
    // Returns the lines of the relay's alarm file this reading makes, as the
    // desktop programs find them (tq::alarmes::Detector_Transicoes): rises and
    // falls of the status bits, the relay going off line and coming back.
    std::vector<tq::alarmes::Evento_Alarme> Conclui_Leitura(const std::vector<std::optional<int>>& valores,
                                                           bool respondeu, double T);
    // The line is down: a failed cycle for this relay.
    std::vector<tq::alarmes::Evento_Alarme> Ciclo_Sem_Linha(double T);
    void Conta(long long tx, long long rx, long long falhas);

    // Set once the relay refused multi-register reads.
    bool unitario = false;
    // Set once a mismatch of model was reported.
    bool modelo_suspeito = false;
    int ciclos_falhos = 0;

    // Statistics of a TQ4 (band tables per sensor, fan and transformer timers).
    std::array<tq::records::temp_Dic, 4> faixas;
    tq::records::Timer_RESF_Dic timer_ventilacao;
    tq::records::Timer_TRAFO_Dic timer_trafo;

    // Extremes: the read records themselves (Maxima, Minima and timestamps).
    Read_Registro& Registro(std::size_t i) { return leituras_[i]; }

private:
    bool Gravavel(std::size_t i) const;
    void Marca_Em_Linha(bool on, double T);
    void Avisa_Escrita(const Resultado_Escrita& r);
    bool Expira_Se_Vencida(std::size_t i, std::uint64_t t, double agora, std::vector<Resultado_Escrita>& expiradas);
    std::vector<tq::alarmes::Evento_Alarme> Eventos_Alarme(double T);

    Config_Rele config_;
    std::unique_ptr<Read_Registro[]> leituras_;
    std::unique_ptr<Write_Registro[]> escritas_;
    mutable std::mutex trava_;  // readings as a whole, counters, tickets
    double tempo_ = 0;
    long long tx_ = 0, rx_ = 0, falhas_ = 0;
    std::atomic<bool> em_linha_{false};
    std::atomic<std::uint64_t> leituras_ok_{0}, leituras_falhas_{0};
    bool julgado_ = false;  // on or off line said once (line thread only)
    struct Ticket {
        Resultado_Escrita r;
        double prazo = 0;  // monotonic seconds; 0: none
    };
    std::map<std::uint64_t, Ticket> tickets_;
    std::vector<std::optional<int>> status_anterior_;  // per register: the last status reading reported
    std::vector<std::uint64_t> enviando_;  // per register: the ticket being sent, 0 none
    std::vector<std::uint64_t> ultimo_;    // per register: the latest ticket queued
    Observador_Rele* observador_ = nullptr;
    std::unique_ptr<tq::alarmes::Detector_Transicoes> alarmes_;  // line thread only
};

}  // namespace tq::coletor
