// rtdb_emulator: a Realtime Database REST server on loopback for the tests and
// the demonstration (see Rtdb_Emulador.h for what it serves).
//
//   rtdb_emulator [--host ADDRESS] [--port N] [--load FILE]
//
// Prints "rtdb emulator ready: http://HOST:PORT" once it listens, then runs
// until SIGINT or SIGTERM.
#include "Rtdb_Emulador.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int porta = 0;
    std::string carga;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--host" || a == "--port" || a == "--load") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--host")
                host = v;
            else if (a == "--port")
                porta = std::atoi(v.c_str());
            else
                carga = v;
        } else {
            std::fprintf(stderr, "usage: rtdb_emulator [--host ADDRESS] [--port N (0: free)] [--load FILE.json]\n");
            return a == "--help" ? 0 : 2;
        }
    }

    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);  // the server threads inherit the mask

    tq::emulador::Rtdb_Emulador banco;
    if (!carga.empty()) {
        std::ifstream f(carga);
        const nlohmann::json v = nlohmann::json::parse(f, nullptr, false);
        if (v.is_discarded()) {
            std::fprintf(stderr, "rtdb_emulator: %s is not JSON\n", carga.c_str());
            return 1;
        }
        banco.Escreve("/", v);
    }
    if (!banco.Inicia(host, porta)) {
        std::fprintf(stderr, "rtdb_emulator: cannot listen on %s:%d\n", host.c_str(), porta);
        return 1;
    }
    std::cout << "rtdb emulator ready: " << banco.Url() << std::endl;
    int sinal = 0;
    sigwait(&sinais, &sinal);
    banco.Para();
    return 0;
}
