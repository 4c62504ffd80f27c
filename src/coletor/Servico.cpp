#include "coletor/Servico.h"

#include "coletor/Coletor.h"
#include "coletor/Fila_Disco.h"
#include "coletor/Ponte_Mqtt.h"
#include "coletor/Registro_Servico.h"

#include <systemd/sd-daemon.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

namespace tq::coletor {

namespace {

// A loop that showed no life for this long is stuck: the watchdog pings stop.
constexpr double LIMITE_PROGRESSO = 30.0;

int Uso() {
    std::fprintf(stderr,
                 "usage: tq-coletor FILE\n"
                 "       tq-coletor --check FILE\n"
                 "       tq-coletor --once FILE\n");
    return 2;
}

// The service's signals, taken by sigtimedwait on the main thread only.
sigset_t Sinais_Servico() {
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGHUP);
    return sinais;
}

int Servico(Coletor& coletor, sigset_t sinais) {
    // The broker side first, so that it sees every relay's first reading.
    std::unique_ptr<Ponte_Mqtt> ponte;
    if (coletor.Config().mqtt.ativo) {
        std::string erro;
        ponte = Ponte_Mqtt::Cria(coletor, &erro);
        if (!ponte) {
            Erro(erro);
            return 1;
        }
        Info("MQTT: publishing to " + coletor.Config().mqtt.url + " as " + coletor.Config().mqtt.client_id +
             ", queue in " + coletor.Config().mqtt.cache_dir);
        ponte->Inicia();
    }
    coletor.Inicia();
    // Ready once every line was opened (or tried: a missing port is retried
    // every second and does not hold the start up).
    coletor.Espera_Linhas(15.0);
    Info("collecting: " + std::to_string(coletor.Reles().size()) + " relays on " +
         std::to_string(coletor.Linhas().size()) + " lines, logs under " + coletor.Config().log_dir);
    sd_notify(0, "READY=1");

    std::uint64_t watchdog_us = 0;
    const bool watchdog = sd_watchdog_enabled(0, &watchdog_us) > 0;
    // Status and watchdog at least every second, or twice per watchdog period.
    double passo = 1.0;
    if (watchdog)
        passo = std::min(passo, watchdog_us / 2e6);
    std::string status_anterior;
    bool parado_dito = false;
    for (;;) {
        const std::string status = "STATUS=" + std::to_string(coletor.Reles().size()) + " relays, " +
                                   std::to_string(coletor.Em_Linha()) + " on line";
        if (status != status_anterior) {
            sd_notify(0, status.c_str());
            status_anterior = status;
        }
        if (coletor.Progredindo(LIMITE_PROGRESSO)) {
            if (watchdog)
                sd_notify(0, "WATCHDOG=1");
            parado_dito = false;
        } else if (!parado_dito) {
            parado_dito = true;
            Erro("a poll loop shows no progress for " + std::to_string(static_cast<int>(LIMITE_PROGRESSO)) +
                 " s; the watchdog pings stop");
        }
        timespec espera{static_cast<time_t>(passo), static_cast<long>((passo - static_cast<time_t>(passo)) * 1e9)};
        const int sinal = sigtimedwait(&sinais, nullptr, &espera);
        if (sinal == SIGHUP) {
            coletor.Reabre_Logs();
        } else if (sinal == SIGTERM || sinal == SIGINT) {
            Info(std::string("stopping on ") + (sinal == SIGTERM ? "SIGTERM" : "SIGINT"));
            sd_notify(0, "STOPPING=1");
            coletor.Para();
            if (ponte)
                ponte->Para();
            Info("stopped");
            return 0;
        }
    }
}

}  // namespace

int Principal_Coletor(int argc, char** argv) {
    std::string modo, arquivo;
    if (argc == 2 && argv[1][0] != '-') {
        arquivo = argv[1];
    } else if (argc == 3 && (std::strcmp(argv[1], "--check") == 0 || std::strcmp(argv[1], "--once") == 0)) {
        modo = argv[1];
        arquivo = argv[2];
    } else {
        return Uso();
    }

    const Resultado_Configuracao lida = Le_Configuracao(arquivo);
    if (!lida.ok()) {
        for (const auto& e : lida.erros)
            std::fprintf(stderr, "%s\n", e.c_str());
        return 2;
    }
    if (modo == "--check") {
        // The folders the service writes: made or written by this user now.
        bool pastas_ok = true;
        for (const auto& [chave, pasta] : {std::pair<const char*, std::string>{"log_dir", lida.config.log_dir},
                                           {"cache_dir", lida.config.mqtt.ativo ? lida.config.mqtt.cache_dir : ""}}) {
            if (pasta.empty())
                continue;
            if (const auto porque = Pasta_Inutilizavel(pasta)) {
                std::fprintf(stderr, "%s: %s: %s\n", arquivo.c_str(), chave, porque->c_str());
                pastas_ok = false;
            }
        }
        if (!pastas_ok)
            return 1;
        std::printf("%s: configuration fits: %zu lines, %zu relays\n", arquivo.c_str(), lida.config.linhas.size(),
                    lida.config.reles.size());
        return 0;
    }

    // The service's signals are blocked before any thread starts (the log
    // writer's starts with the Coletor): a thread created earlier would keep
    // them unblocked, and a SIGTERM or SIGHUP the kernel handed to it would end
    // the process by the default action instead of stopping it in order.
    const sigset_t sinais = Sinais_Servico();
    if (modo.empty())
        pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    // Qt's serial ports and sockets, without any display.
    QCoreApplication app(argc, argv);
    Coletor coletor(lida.config);
    if (modo == "--once") {
        coletor.Uma_Vez();
        coletor.Imprime_Tabela(std::cout);
        std::cout.flush();
        return 0;
    }
    return Servico(coletor, sinais);
}

}  // namespace tq::coletor
