#pragma once
// One line of the site (a serial RS-485 line or a Modbus TCP gateway) and its
// poll loop on a thread of its own. Each cycle walks the line's relays in
// order: the relay's queued set-point writes, then its model's whole read
// block, contiguous registers in one request (function 3, up to 125); then
// the line pauses poll_ms.
//
// Figures for a benchmark or a status page: Figuras() may be read from any
// thread while the loop runs (every field is an atomic, read whole).

#include "coletor/Configuracao.h"
#include "relay/Transicoes_Alarme.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ModbusClient;
class QThread;

namespace tq::coletor {

class Rele;
class Escritor_Logs;

// Per-line cycle figures. A full cycle is one walk over every relay of the
// line (writes and reads); its duration excludes the poll_ms pause that
// follows. Bytes are counted at the transport: whole frames as sent and
// received (RTU with address and CRC, TCP with the MBAP header).
struct Figuras_Linha {
    std::atomic<std::uint64_t> ciclos{0};               // full cycles done (every relay walked once)
    std::atomic<double> duracao_ultimo_ciclo{0.0};     // seconds of the last full cycle, pause excluded
    std::atomic<double> duracao_total_ciclos{0.0};     // seconds of all full cycles, pauses excluded
    std::atomic<std::uint64_t> bytes_enviados{0};      // on the wire, this line, since start
    std::atomic<std::uint64_t> bytes_recebidos{0};
    std::atomic<std::uint64_t> pedidos{0};             // Modbus requests sent
    std::atomic<std::uint64_t> leituras{0};            // registers read successfully
    std::atomic<std::uint64_t> reaberturas{0};         // times the line was opened again after a loss
    std::atomic<std::uint64_t> tempos_esgotados{0};    // requests no answer came to in time
    // Full cycles by duration: ciclos_ate[i] counts those of at most
    // LIMITES_CICLO[i] seconds (and more than the limit before); the last, the rest.
    static constexpr double LIMITES_CICLO[] = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
    std::atomic<std::uint64_t> ciclos_ate[std::size(LIMITES_CICLO) + 1] = {};
    void Conta_Ciclo(double segundos) {
        std::size_t i = 0;
        while (i < std::size(LIMITES_CICLO) && segundos > LIMITES_CICLO[i])
            ++i;
        ++ciclos_ate[i];
    }
};

class Linha {
public:
    // The relays must outlive the line; their log files go under `pasta`
    // (<log_dir>/<line name>/Log and .../Event).
    Linha(Config_Linha config, std::vector<Rele*> reles, Escritor_Logs& escritor, std::filesystem::path pasta);
    ~Linha();  // Para()
    Linha(const Linha&) = delete;
    Linha& operator=(const Linha&) = delete;

    const Config_Linha& Config() const { return config_; }
    const std::vector<Rele*>& Reles() const { return reles_; }
    const Figuras_Linha& Figuras() const { return figuras_; }
    bool Aberta() const { return aberta_.load(); }
    // The loop tried to open the line at least once (with or without success).
    bool Tentou_Abrir() const { return tentou_.load(); }
    // Monotonic seconds of the loop's last sign of life: the end of each
    // exchange, whatever came of it (a time-out included), each step of the
    // pause, each attempt to open the line.
    double Progresso() const { return progresso_.load(); }
    // The longest a loop that goes round can take between two signs of life:
    // its longest exchange (serial: the request on the wire and timeout_ms;
    // TCP: the transport's bounds on sending and on the reply) or its longest
    // attempt to open the line, whichever is longer.
    double Passo_Mais_Longo() const;

    // Opens the line once (false: it could not be opened, said in one line).
    bool Abre();
    // Starts the loop thread (it opens the line itself, again at most once a
    // second while that fails).
    void Inicia();
    // Asks the loop to end after the exchange in progress, without waiting:
    // the lines of a site are asked together, then waited for (Para).
    void Pede_Parada();
    // Ends the loop after the exchange in progress and closes the line.
    void Para();
    // One cycle on the calling thread; the line must be open. `arquivos`
    // false: the readings only, no log, event or alarm file (the
    // commissioning table, which may run beside the service).
    void Ciclo(bool arquivos = true);
    void Fecha();

private:
    void Executa();
    void Le_Rele(Rele& r, bool arquivos);
    void Envia_Escritas(Rele& r);
    void Registra_Arquivos(Rele& r, const std::vector<std::optional<int>>& valores, double T);
    void Registra_Alarmes(Rele& r, const std::vector<tq::alarmes::Evento_Alarme>& eventos);
    void Perde_Linha(const std::string& motivo);
    void Vivo();

    Config_Linha config_;
    std::vector<Rele*> reles_;
    Escritor_Logs& escritor_;
    std::filesystem::path pasta_;
    std::unique_ptr<ModbusClient> cliente_;
    Figuras_Linha figuras_;
    std::atomic<bool> aberta_{false};
    std::atomic<bool> tentou_{false};
    std::atomic<double> progresso_{0.0};
    std::atomic<bool> parar_{false};
    bool falha_dita_ = false;  // the line's failure was said; the next open says it works again
    std::mutex trava_;
    std::condition_variable acorda_;
    QThread* thread_ = nullptr;
};

// Monotonic seconds (the watchdog and the figures).
double Agora_Monotonico();

}  // namespace tq::coletor
