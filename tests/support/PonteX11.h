#pragma once
// A display that stands between the programs and a real X server (Xvfb): it
// takes a free display number of its own (its lock file and its socket in the
// abstract namespace, as an X server does) and carries every connection's
// bytes both ways. A test takes the display away in two steps, in the order a
// race can bring them when the server dies:
//   Corta_Escrita()  the programs' writes fail (EPIPE) while their reads still
//                    wait, with no end of file: the write notices first;
//   Fecha()          every connection ends (the reads see the end of file).
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PonteX11 {
public:
    // `servidor`: the real server's display, ":N".
    explicit PonteX11(const std::string& servidor);
    ~PonteX11();
    PonteX11(const PonteX11&) = delete;
    PonteX11& operator=(const PonteX11&) = delete;

    // The display to hand the programs (":M"); empty when none could be taken.
    const std::string& display() const { return display_; }
    // Connections carried so far.
    int conexoes() const { return conexoes_.load(); }

    void Corta_Escrita();
    void Fecha();

private:
    struct Par {
        int programa = -1;
        int servidor = -1;
    };
    void Laco();

    std::string servidor_;
    std::string display_;
    std::string trava_;
    int escuta_ = -1;
    int aviso_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Par> pares_;
    bool cortada_ = false;
    std::atomic<int> conexoes_{0};
    std::atomic<bool> fim_{false};
    std::thread thread_;
};
