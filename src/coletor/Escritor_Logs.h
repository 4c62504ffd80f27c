#pragma once
// The log files of the relays, written on a thread of their own so that a slow
// or failing disk never holds a poll loop up. Lines go to disk in the desktop
// programs' format through their file appender (tq::records::Acrescenta_Linha):
// every batch opens the file, appends whole lines and closes it, so nothing
// stays open and a rotated file is simply created again.
//
// A disk that fails (full, read-only, folder gone) gives one warning when the
// writing starts to fail and one line when it works again; the lines wait in
// memory meanwhile (at most MAX_PENDENTES, the oldest dropped beyond that, and
// said so) and are retried every second.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace tq::coletor {

class Escritor_Logs {
public:
    static constexpr std::size_t MAX_PENDENTES = 1'000'000;

    Escritor_Logs();
    ~Escritor_Logs();  // writes what is queued (one last attempt), then ends
    Escritor_Logs(const Escritor_Logs&) = delete;
    Escritor_Logs& operator=(const Escritor_Logs&) = delete;

    // Queues one whole line (line end included) for folder/file. Never blocks
    // on the disk.
    void Acrescenta(const std::filesystem::path& pasta, const std::string& arquivo, std::string linha);

    // SIGHUP (logrotate): the files are opened again at the next write (they
    // always are), and lines held back by a failing disk are retried at once.
    void Reabre();

    // Waits at most `segundos` until every queued line was written; false
    // when lines remain (the disk fails or the time ran out).
    bool Esvazia(double segundos);

    bool Falhando() const;
    // Lines not yet on disk (queued or being written), and failed attempts
    // to write a batch since the start.
    std::size_t Pendentes() const;
    std::uint64_t Falhas_Escrita() const { return falhas_escrita_.load(std::memory_order_relaxed); }

private:
    struct Linha {
        std::filesystem::path pasta;
        std::string arquivo;
        std::string texto;
    };
    void Executa();
    bool Grava(std::deque<Linha>& lote);

    mutable std::mutex trava_;
    std::condition_variable acorda_, vazio_;
    std::deque<Linha> fila_;
    bool parar_ = false;
    bool reabrir_ = false;
    bool falhando_ = false;
    bool gravando_ = false;
    std::size_t descartadas_ = 0;
    std::size_t no_lote_ = 0;  // lines of the batch being written
    std::atomic<std::uint64_t> falhas_escrita_{0};
    std::thread thread_;
};

}  // namespace tq::coletor
