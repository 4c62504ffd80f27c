// Start-up time of Doza_TQ4: process start to the TQ4 window shown and painted
// (Doza_TQ4 --quit-after-show --no-update prints "shown" then), against a
// minimal Qt program that shows one empty window the same way
// (bench/minimal_window). Offscreen, each in its own temporary working folder,
// runs alternating; medians.
//
//   startup [runs per program, default 10]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef DOZA_TQ4_PATH
#error "DOZA_TQ4_PATH must name the Doza_TQ4 program"
#endif
#ifndef MINIMAL_WINDOW_PATH
#error "MINIMAL_WINDOW_PATH must name the reference program"
#endif

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

struct Medida {
    bool ok = false;
    double ate_mostrar_ms = 0;  // start to the "shown" line
    double ate_sair_ms = 0;     // start to the process's end
};

Medida Executa(const std::string& programa, const std::vector<std::string>& args, const fs::path& pasta) {
    Medida m;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return m;
    const auto inicio = Relogio::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return m;
    if (pid == 0) {
        ::dup2(fds[1], 1);
        const int nulo = ::open("/dev/null", O_RDWR);
        if (nulo >= 0) {
            ::dup2(nulo, 0);
            ::dup2(nulo, 2);
        }
        if (::chdir(pasta.c_str()) != 0)
            ::_exit(127);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<std::string> todos{programa};
        todos.insert(todos.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : todos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(programa.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);

    std::string saida;
    bool mostrou = false;
    const auto limite = inicio + std::chrono::seconds(60);
    while (!mostrou && Relogio::now() < limite) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char b[512];
        const ssize_t n = ::read(fds[0], b, sizeof b);
        if (n <= 0)
            break;
        saida.append(b, static_cast<std::size_t>(n));
        if (saida.find("shown\n") != std::string::npos) {
            mostrou = true;
            m.ate_mostrar_ms = std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
        }
    }
    if (!mostrou)
        ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    m.ate_sair_ms = std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
    ::close(fds[0]);
    m.ok = mostrou && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    return m;
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int execucoes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    char modelo[] = "/tmp/tq_startup_XXXXXX";
    if (!::mkdtemp(modelo)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path base = modelo;
    // The program's logs go to the parent of its working folder: keep both here.
    const fs::path pasta_tq4 = base / "tq4" / "work";
    const fs::path pasta_min = base / "minimal";
    fs::create_directories(pasta_tq4);
    fs::create_directories(pasta_min);

    const std::vector<std::string> args_tq4{"--quit-after-show", "--no-update"};

    // One run each first: the program writes its settings file on its first
    // start, and both get their libraries into the page cache.
    Medida a = Executa(DOZA_TQ4_PATH, args_tq4, pasta_tq4);
    Medida b = Executa(MINIMAL_WINDOW_PATH, {}, pasta_min);
    if (!a.ok || !b.ok) {
        std::fprintf(stderr, "warm-up failed: Doza_TQ4 %s, minimal_window %s\n", a.ok ? "ok" : "FAILED",
                     b.ok ? "ok" : "FAILED");
        fs::remove_all(base);
        return 1;
    }

    std::vector<double> tq4_mostrar, tq4_sair, min_mostrar, min_sair;
    for (int i = 0; i < execucoes; ++i) {
        // Each program goes first in every other round.
        if (i % 2 == 0) {
            a = Executa(DOZA_TQ4_PATH, args_tq4, pasta_tq4);
            b = Executa(MINIMAL_WINDOW_PATH, {}, pasta_min);
        } else {
            b = Executa(MINIMAL_WINDOW_PATH, {}, pasta_min);
            a = Executa(DOZA_TQ4_PATH, args_tq4, pasta_tq4);
        }
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            fs::remove_all(base);
            return 1;
        }
        tq4_mostrar.push_back(a.ate_mostrar_ms);
        tq4_sair.push_back(a.ate_sair_ms);
        min_mostrar.push_back(b.ate_mostrar_ms);
        min_sair.push_back(b.ate_sair_ms);
    }
    fs::remove_all(base);

    const double tq4 = Mediana(tq4_mostrar), minimo = Mediana(min_mostrar);
    std::printf("runs per program: %d (taking turns at going first, after one warm-up run each)\n", execucoes);
    std::printf("Doza_TQ4 start to TQ4 window shown: median %.1f ms (min %.1f, max %.1f); to exit %.1f ms\n", tq4,
                *std::min_element(tq4_mostrar.begin(), tq4_mostrar.end()),
                *std::max_element(tq4_mostrar.begin(), tq4_mostrar.end()), Mediana(tq4_sair));
    std::printf("minimal Qt window start to shown:   median %.1f ms (min %.1f, max %.1f); to exit %.1f ms\n", minimo,
                *std::min_element(min_mostrar.begin(), min_mostrar.end()),
                *std::max_element(min_mostrar.begin(), min_mostrar.end()), Mediana(min_sair));
    std::printf("ratio=%.3f\n", tq4 / minimo);
    return 0;
}
