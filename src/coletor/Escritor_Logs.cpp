/*
 * Takes log lines from any thread into a bounded queue and appends them to their files from one
 * background thread, so callers do not wait for the disk. The thread swaps out the whole queue as
 * a batch and writes it without the lock; what fails goes back to the front. `trava_` guards the
 * queue and the flags, and the two condition variables wake the writer and those waiting in
 * Esvazia.
 */
#include "coletor/Escritor_Logs.h"

#include "coletor/Registro_Servico.h"
#include "records/LogArquivos.h"

#include <chrono>
#include <map>

namespace tq::coletor {

// The thread may run before the constructor ends, so the members Executa uses must be initialised
// before `thread_`.
Escritor_Logs::Escritor_Logs() : thread_([this] { Executa(); }) {}

Escritor_Logs::~Escritor_Logs() {
    {
        // The writer still tries to write what is queued, but gives up after the first failure
        // once `parar_` is set.
        std::lock_guard<std::mutex> lock(trava_);
        parar_ = true;
    }
    acorda_.notify_all();
    thread_.join();
}

void Escritor_Logs::Acrescenta(const std::filesystem::path& pasta, const std::string& arquivo, std::string linha) {
    {
        std::lock_guard<std::mutex> lock(trava_);
        if (fila_.size() >= MAX_PENDENTES) {
            fila_.pop_front();
            if (descartadas_++ == 0)
                Aviso("log files: more than " + std::to_string(MAX_PENDENTES) +
                      " lines wait for the disk; the oldest are dropped");
        }
        fila_.push_back({pasta, arquivo, std::move(linha)});
    }
    acorda_.notify_one();
}

void Escritor_Logs::Reabre() {
    {
        // Cuts short the pause after a failed write.
        std::lock_guard<std::mutex> lock(trava_);
        reabrir_ = true;
    }
    Info("log files: reopened");
    acorda_.notify_one();
}

bool Escritor_Logs::Esvazia(double segundos) {
    std::unique_lock<std::mutex> lock(trava_);
    // A failing disk ends the wait early, and the result is then false while lines remain.
    return vazio_.wait_for(lock, std::chrono::duration<double>(segundos),
                           [this] { return (fila_.empty() && !gravando_) || falhando_; }) &&
           fila_.empty() && !gravando_;
}

bool Escritor_Logs::Falhando() const {
    std::lock_guard<std::mutex> lock(trava_);
    return falhando_;
}

// One batch: the lines of each file joined and appended in one go. On a
// failure the whole batch goes back to the front of the queue.
bool Escritor_Logs::Grava(std::deque<Linha>& lote) {
    // Grava takes the lock itself, so call it unlocked. Lines of one file keep their order.
    std::map<std::pair<std::filesystem::path, std::string>, std::string> arquivos;
    for (auto& l : lote)
        arquivos[{l.pasta, l.arquivo}] += l.texto;
    try {
        for (auto it = arquivos.begin(); it != arquivos.end();) {
            tq::records::Acrescenta_Linha(it->first.first, it->first.second, it->second);
            it = arquivos.erase(it);  // written: not again after a later failure
        }
    } catch (const std::exception& e) {
        ++falhas_escrita_;
        // Lines of files already written are not kept for the retry.
        std::deque<Linha> resto;
        // If the second of three files fails, the lines of the second and third are kept.
        for (auto& l : lote)
            if (arquivos.count({l.pasta, l.arquivo}))
                resto.push_back(std::move(l));
        lote.swap(resto);
        std::lock_guard<std::mutex> lock(trava_);
        if (!falhando_) {
            falhando_ = true;
            Aviso(std::string("log files: writing fails: ") + e.what());
        }
        return false;
    }
    std::lock_guard<std::mutex> lock(trava_);
    if (falhando_) {
        falhando_ = false;
        Info("log files: writing works again");
    }
    return true;
}

void Escritor_Logs::Executa() {
    std::unique_lock<std::mutex> lock(trava_);
    for (;;) {
        // New lines do not end this wait, so a failing disk is tried about once a second.
        if (falhando_)
            acorda_.wait_for(lock, std::chrono::seconds(1), [this] { return parar_ || reabrir_; });
        else
            acorda_.wait(lock, [this] { return parar_ || reabrir_ || !fila_.empty(); });
        reabrir_ = false;
        if (fila_.empty()) {
            vazio_.notify_all();
            if (parar_)
                return;
            continue;
        }
        std::deque<Linha> lote;
        lote.swap(fila_);
        gravando_ = true;
        no_lote_ = lote.size();
        lock.unlock();
        const bool ok = Grava(lote);
        lock.lock();
        gravando_ = false;
        if (!ok) {
            // back in front of what came meanwhile, in order
            for (auto it = lote.rbegin(); it != lote.rend(); ++it)
                fila_.push_front(std::move(*it));
            vazio_.notify_all();
            if (parar_)
                return;  // the last attempt failed: nothing more to do
            continue;
        }
        vazio_.notify_all();
        if (parar_ && fila_.empty())
            return;
    }
}

std::size_t Escritor_Logs::Pendentes() const {
    std::lock_guard<std::mutex> lock(trava_);
    // Lines in the batch being written still count as pending.
    return fila_.size() + (gravando_ ? no_lote_ : 0);
}

}  // namespace tq::coletor
