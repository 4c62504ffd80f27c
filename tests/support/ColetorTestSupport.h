/*
 * Gives tests a polling wait, a temporary folder and a capture of log messages. The folder and the
 * capture work by lifetime: the constructor sets them up and the destructor undoes them. Captured
 * lines are shared between the logging code and the test under one mutex.
 */
#pragma once
// Fixture pieces of the site collector's tests: a temporary log folder, the
// collector's own messages captured, a configuration written as text.

#include "coletor/Registro_Servico.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace coletortest {

namespace fs = std::filesystem;

// Checks every 5 ms until the time is up.
inline bool Espera(const std::function<bool()>& pred, double segundos = 20.0) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
    while (std::chrono::steady_clock::now() < fim) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check catches a condition that came true during the final sleep, and makes a limit
    // of 0 still test once.
    return pred();
}

struct Pasta {
    fs::path caminho;
    Pasta() {
        std::string modelo = (fs::temp_directory_path() / "tq_coletor_XXXXXX").string();
        // On failure caminho stays empty.
        if (mkdtemp(modelo.data()))
            caminho = modelo;
    }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(caminho, ec);
    }
};

// The collector's messages while it lives, instead of stderr.
class Mensagens {
public:
    Mensagens() {
        // The receiver holds `this`, so the destructor must take it out before the lines and the
        // mutex go away.
        tq::coletor::Troca_Receptor_Registro([this](tq::coletor::Nivel, const std::string& t) {
            std::lock_guard<std::mutex> lock(m_);
            linhas_.push_back(t);
        });
    }
    ~Mensagens() { tq::coletor::Troca_Receptor_Registro(nullptr); }
    // Lines containing `trecho`.
    int Conta(const std::string& trecho) const {
        std::lock_guard<std::mutex> lock(m_);
        int n = 0;
        // The comparison adds 1 or 0, so a line with several matches counts once.
        for (const auto& l : linhas_)
            n += l.find(trecho) != std::string::npos;
        return n;
    }
    std::string Todas() const {
        std::lock_guard<std::mutex> lock(m_);
        std::string s;
        for (const auto& l : linhas_)
            s += l + "\n";
        return s;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> linhas_;
};

}  // namespace coletortest
