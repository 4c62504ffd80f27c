#include "coletor/Servico.h"

#include "coletor/Coletor.h"
#include "coletor/Fila_Disco.h"
#include "coletor/Ponte_Mqtt.h"
#include "coletor/Registro_Servico.h"
#include "comm/Defaut_Setup.h"
#include "coletor/Servidor_Http.h"

#include <systemd/sd-daemon.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

namespace tq::coletor {

namespace {

// A line's loop is stuck when it has shown no life for longer than its
// longest step plus half the watchdog period (Coletor::Linha_Parada): then the
// pings stop, and systemd ends the service one period later. Without a
// watchdog, the period of the packaged unit.
constexpr double PERIODO_SEM_WATCHDOG = 60.0;

std::string Segundos(double s) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", s);
    return t;
}

int Uso() {
    std::fprintf(stderr,
                 "usage: tq-coletor FILE\n"
                 "       tq-coletor --check FILE\n"
                 "       tq-coletor --once FILE\n"
                 "       tq-coletor --hash-password [NAME]   (the password on stdin)\n");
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
    std::unique_ptr<Servidor_Http> http;
    if (coletor.Config().http.ativo) {
        std::string erro;
        http = Servidor_Http::Cria(coletor, ponte.get(), &erro);
        if (!http) {
            Erro(erro);
            return 1;
        }
        Info("HTTP: metrics on " + std::string(coletor.Config().http.tls_cert.empty() ? "http" : "https") + "://" +
             (coletor.Config().http.host.find(':') != std::string::npos ? "[" + coletor.Config().http.host + "]"
                                                                         : coletor.Config().http.host) +
             ":" + std::to_string(http->Porta()) + "/metrics");
        http->Inicia();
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
    const double periodo = watchdog ? watchdog_us / 1e6 : PERIODO_SEM_WATCHDOG;
    const double folga = periodo / 2;
    // Status and watchdog at least every second, or twice per watchdog period.
    const double passo = std::min(1.0, periodo / 2);
    std::string status_anterior;
    bool parado_dito = false;
    for (;;) {
        const std::string status = "STATUS=" + std::to_string(coletor.Reles().size()) + " relays, " +
                                   std::to_string(coletor.Em_Linha()) + " on line";
        if (status != status_anterior) {
            sd_notify(0, status.c_str());
            status_anterior = status;
        }
        const Linha* parada = coletor.Linha_Parada(folga);
        if (!parada) {
            if (watchdog)
                sd_notify(0, "WATCHDOG=1");
            if (parado_dito)
                Info("every poll loop goes round again" + std::string(watchdog ? "; the watchdog pings resume" : ""));
            parado_dito = false;
        } else if (!parado_dito) {
            parado_dito = true;
            Erro("line " + parada->Config().nome + ": its poll loop has shown no progress for " +
                 Segundos(parada->Passo_Mais_Longo() + folga) + " s, longer than its longest exchange (" +
                 Segundos(parada->Passo_Mais_Longo()) + " s) allows" +
                 (watchdog ? "; the watchdog pings stop" : ""));
        }
        timespec espera{static_cast<time_t>(passo), static_cast<long>((passo - static_cast<time_t>(passo)) * 1e9)};
        const int sinal = sigtimedwait(&sinais, nullptr, &espera);
        if (sinal == SIGHUP) {
            coletor.Reabre_Logs();
        } else if (sinal == SIGTERM || sinal == SIGINT) {
            Info(std::string("stopping on ") + (sinal == SIGTERM ? "SIGTERM" : "SIGINT"));
            sd_notify(0, "STOPPING=1");
            if (http)
                http->Para();
            coletor.Para();
            if (ponte)
                ponte->Para();
            Info("stopped");
            return 0;
        }
    }
}

}  // namespace

// A users_file line for [http]: the password read from stdin (without echo
// on a terminal), "NAME:HASH" or the hash alone on stdout.
static int Hash_Password(const char* nome) {
    if (nome && !Nome_Valido(nome)) {
        std::fprintf(stderr, "tq-coletor: a user name may hold only letters, digits, '-' and '_'\n");
        return 2;
    }
    termios antes{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &antes) == 0;
    if (terminal) {
        std::fprintf(stderr, "password: ");
        termios sem_eco = antes;
        sem_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &sem_eco);
    }
    std::string senha;
    std::getline(std::cin, senha);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &antes);
        std::fprintf(stderr, "\n");
    }
    if (!senha.empty() && senha.back() == '\r')
        senha.pop_back();
    if (senha.empty()) {
        std::fprintf(stderr, "tq-coletor: no password on stdin\n");
        return 2;
    }
    const std::string h = Hash_Senha(senha);
    std::fill(senha.begin(), senha.end(), '\0');
    if (h.empty()) {
        std::fprintf(stderr, "tq-coletor: the password could not be hashed\n");
        return 1;
    }
    std::printf("%s%s%s\n", nome ? nome : "", nome ? ":" : "", h.c_str());
    return 0;
}

int Principal_Coletor(int argc, char** argv) {
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--hash-password") == 0)
        return Hash_Password(argc == 3 ? argv[2] : nullptr);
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
    // One line per fault: a name or a path holding a line end is shown escaped.
    if (!lida.ok()) {
        for (const auto& e : lida.erros)
            std::fprintf(stderr, "%s\n", Texto_Visivel(e).c_str());
        return 2;
    }
    for (const auto& a : lida.avisos)
        Aviso(a);
    if (modo == "--check") {
        // The folders the service writes: made or written by this user now.
        bool pastas_ok = true;
        for (const auto& [chave, pasta] : {std::pair<const char*, std::string>{"log_dir", lida.config.log_dir},
                                           {"cache_dir", lida.config.mqtt.ativo ? lida.config.mqtt.cache_dir : ""}}) {
            if (pasta.empty())
                continue;
            if (const auto porque = Pasta_Inutilizavel(pasta)) {
                std::fprintf(stderr, "%s: %s: %s\n", Texto_Visivel(arquivo).c_str(), chave, porque->c_str());
                pastas_ok = false;
            }
        }
        bool usavel = true;
        auto avisos = Confere_Arquivos_Mqtt(lida.config.mqtt);
        for (auto& a : Confere_Arquivos_Http(lida.config.http))
            avisos.push_back(std::move(a));
        for (const auto& a : avisos) {
            std::fprintf(stderr, "%s: %s%s\n", Texto_Visivel(arquivo).c_str(), a.erro ? "" : "warning: ", a.texto.c_str());
            usavel = usavel && !a.erro;
        }
        if (!usavel)
            return 2;
        if (!pastas_ok)
            return 1;
        std::printf("%s: configuration fits: %zu lines, %zu relays\n", Texto_Visivel(arquivo).c_str(),
                    lida.config.linhas.size(), lida.config.reles.size());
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
