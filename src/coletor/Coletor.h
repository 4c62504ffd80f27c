#pragma once
// The site collector: every relay of the configuration as a Rele, every line
// that has relays as a Linha with its poll loop, and the log writer they share. Used by the
// service (Servico.h), by the tests and by a benchmark in-process:
//
//   tq::coletor::Coletor c(config);      // a checked Configuracao
//   c.Inicia();                          // one poll thread per line
//   c.Linhas()[i]->Figuras()             // cycles, last cycle's duration, bytes on the wire
//   c.Reles()[j]->Instantaneo()          // a consistent snapshot of one relay
//   c.Escreve("trafo-1", 1, 1400)        // queue a set-point, get a ticket
//   c.Resultado(ticket)                  // pending, done, given up, replaced
//   c.Para();                            // exchange in progress finished, files flushed, ports closed
//
// No QCoreApplication is needed: each line's loop runs on a QThread of its own
// and uses its serial port or socket blocking. The collector's messages go to
// stderr unless Troca_Receptor_Registro (Registro_Servico.h) takes them.

#include "coletor/Configuracao.h"
#include "coletor/Escritor_Logs.h"
#include "coletor/Linha.h"
#include "coletor/Rele.h"

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace tq::coletor {

class Coletor {
public:
    explicit Coletor(Configuracao config);
    ~Coletor();  // Para()
    Coletor(const Coletor&) = delete;
    Coletor& operator=(const Coletor&) = delete;

    const Configuracao& Config() const { return config_; }
    const std::vector<std::unique_ptr<Rele>>& Reles() const { return reles_; }
    const std::vector<std::unique_ptr<Linha>>& Linhas() const { return linhas_; }
    Rele* Rele_Por_Nome(const std::string& nome) const;
    Escritor_Logs& Escritor() { return escritor_; }

    // Folder of a line's log files: <log_dir>/<line name>.
    std::filesystem::path Pasta_Linha(const std::string& linha) const;

    // Every relay's changes go to `o` (before Inicia; nullptr: none).
    void Observa(Observador_Rele* o);

    // Starts the poll loops (each line opens itself and keeps trying).
    void Inicia();
    // Waits at most `segundos` until every line tried to open once; false
    // when one has not yet (a gateway that takes long to refuse).
    bool Espera_Linhas(double segundos) const;
    // Ends every loop after its exchange in progress, closes the lines and
    // writes the queued log lines (waiting at most `segundos` for the disk).
    void Para(double segundos = 10.0);

    // The commissioning pass: every line opened and polled once, the lines in
    // parallel; then closed. It writes no file (`arquivos` false): it may run
    // beside the service, whose logs a second writer would disturb (new
    // extremes, alarms again). `arquivos` true: the readings go to the files
    // as one cycle of the service's.
    void Uma_Vez(bool arquivos = false);
    // The table of Uma_Vez: relay, line, unit, on line, temperatures.
    void Imprime_Tabela(std::ostream& out) const;

    // Set-point writes (see Rele::Escreve; `prazo`: monotonic seconds, 0 none):
    // nothing for an unknown relay.
    std::optional<std::uint64_t> Escreve(const std::string& rele, int registry, int valor, double prazo = 0);
    Resultado_Escrita Resultado(std::uint64_t ticket) const;

    // SIGHUP.
    void Reabre_Logs() { escritor_.Reabre(); }

    std::size_t Em_Linha() const;
    // The first line whose loop has shown no life for longer than its longest
    // step (Linha::Passo_Mais_Longo) plus `folga` seconds: a loop that goes
    // round never is one, whatever its relays answer or its configuration
    // allows. nullptr while every loop goes round.
    const Linha* Linha_Parada(double folga) const;

private:
    Configuracao config_;
    Escritor_Logs escritor_;
    std::vector<std::unique_ptr<Rele>> reles_;
    std::vector<std::unique_ptr<Linha>> linhas_;
    bool rodando_ = false;
};

}  // namespace tq::coletor
