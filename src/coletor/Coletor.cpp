/*
 * Ties the configured relays, their lines and the shared log writer together. The constructor
 * builds the relays and hands each line raw pointers to its own; after that the lines do the
 * polling, on threads of their own, while the methods here start them, stop them and read results
 * back from the relays. Stopping has a fixed order: the loops end first, then the writer's queue
 * is flushed, so the last readings reach the files too.
 */
#include "coletor/Coletor.h"

#include "registers/Escala.h"

#include <QThread>

#include <cstdio>
#include <iomanip>
#include <sstream>

namespace tq::coletor {

// Relays come first because the lines keep plain pointers to them. Each relay sits behind a
// unique_ptr, so its address stays the same while the vector grows. Since linhas_ is declared
// after reles_, the lines are also destroyed before the relays they point to.
Coletor::Coletor(Configuracao config) : config_(std::move(config)) {
    for (const auto& r : config_.reles)
        reles_.push_back(std::make_unique<Rele>(r));
    for (const auto& l : config_.linhas) {
        std::vector<Rele*> da_linha;
        for (const auto& r : reles_)
            if (r->Config().linha == l.nome)
                da_linha.push_back(r.get());
        if (da_linha.empty())
            continue;  // nothing to poll: not opened (the configuration's check says so)
        linhas_.push_back(std::make_unique<Linha>(l, std::move(da_linha), escritor_, Pasta_Linha(l.nome)));
    }
}

Coletor::~Coletor() { Para(); }

std::filesystem::path Coletor::Pasta_Linha(const std::string& linha) const {
    return std::filesystem::path(config_.log_dir) / linha;
}

Rele* Coletor::Rele_Por_Nome(const std::string& nome) const {
    for (const auto& r : reles_)
        if (r->Nome() == nome)
            return r.get();
    return nullptr;
}

void Coletor::Observa(Observador_Rele* o) {
    for (const auto& r : reles_)
        r->Observa(o);
}

void Coletor::Inicia() {
    if (rodando_)
        return;
    rodando_ = true;
    for (const auto& l : linhas_)
        l->Inicia();
}

bool Coletor::Espera_Linhas(double segundos) const {
    const double fim = Agora_Monotonico() + segundos;
    for (;;) {
        bool todas = true;
        for (const auto& l : linhas_)
            todas = todas && l->Tentou_Abrir();
        // Tested before the deadline, so a wait of 0 seconds still reports lines that are ready.
        // With no lines at all the answer is true at once.
        if (todas)
            return true;
        if (Agora_Monotonico() > fim)
            return false;
        QThread::msleep(10);
    }
}

void Coletor::Para(double segundos) {
    if (rodando_) {
        rodando_ = false;
        // Every line at once: the stop takes the longest exchange in progress,
        // not their sum.
        for (const auto& l : linhas_)
            l->Pede_Parada();
        for (const auto& l : linhas_)
            l->Para();
    }
    // Outside the if, so the queue is also flushed when the loops never ran or were stopped
    // before.
    escritor_.Esvazia(segundos);
}

void Coletor::Uma_Vez(bool arquivos) {
    std::vector<QThread*> threads;
    for (const auto& l : linhas_) {
        // Each thread gets a copy of the plain pointer; the unique_ptr itself cannot be copied and
        // stays with the collector.
        Linha* linha = l.get();
        threads.push_back(QThread::create([linha, arquivos] {
            if (linha->Abre()) {
                linha->Ciclo(arquivos);
                linha->Fecha();
            }
        }));
        threads.back()->start();
    }
    // The wait starts only after every thread is running, so the pass lasts about as long as its
    // slowest line. QThread::create leaves the thread to the caller, and it may be deleted only
    // once it has finished.
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    escritor_.Esvazia(10.0);
}

void Coletor::Imprime_Tabela(std::ostream& out) const {
    // Pads to w characters; a text that already fills the column still gets one space, so
    // neighbours never run together.
    auto coluna = [](const std::string& s, std::size_t w) {
        return s.size() < w ? s + std::string(w - s.size(), ' ') : s + " ";
    };
    // The starting widths are the lengths of the headings "relay" and "line". With "trafo-1" as
    // the longest name, wr becomes 7 and the column 9 wide.
    std::size_t wr = 5, wl = 4;
    for (const auto& r : reles_) {
        wr = std::max(wr, r->Nome().size());
        wl = std::max(wl, r->Config().linha.size());
    }
    out << coluna("relay", wr + 2) << coluna("line", wl + 2) << "unit  model  on line  temperatures (°C)\n";
    for (const auto& r : reles_) {
        const Instantaneo_Rele s = r->Instantaneo();
        std::ostringstream t;
        for (int i = 0; i < Numero_Sensores(s.modelo); ++i) {
            const auto g = s.Temperatura(i);
            if (i)
                t << ' ';
            if (g)
                t << std::fixed << std::setprecision(1) << *g;
            else
                t << '-';
        }
        std::ostringstream unidade;
        unidade << std::setw(4) << s.unidade;
        out << coluna(s.nome, wr + 2) << coluna(s.linha, wl + 2) << unidade.str() << "  " << coluna(Nome_Modelo(s.modelo), 7)
            << coluna(s.em_linha ? "yes" : "no", 9) << t.str() << "\n";
    }
}

std::optional<std::uint64_t> Coletor::Escreve(const std::string& rele, int registry, int valor, double prazo) {
    Rele* r = Rele_Por_Nome(rele);
    if (!r)
        return std::nullopt;
    return r->Escreve(registry, valor, prazo);
}

// A ticket does not say which relay issued it, so the relays are asked in turn and the first one
// that knows it answers.
Resultado_Escrita Coletor::Resultado(std::uint64_t ticket) const {
    for (const auto& r : reles_) {
        Resultado_Escrita res = r->Resultado(ticket);
        if (res.estado != Estado_Escrita::Desconhecida)
            return res;
    }
    return {ticket, {}, 0, 0, Estado_Escrita::Desconhecida};
}

std::size_t Coletor::Em_Linha() const {
    std::size_t n = 0;
    for (const auto& r : reles_)
        n += r->Em_Linha();
    return n;
}

const Linha* Coletor::Linha_Parada(double folga) const {
    const double agora = Agora_Monotonico();
    // With the last sign of life at 100 s, a longest step of 8 s and a folga of 5 s, the line is
    // reported once the clock passes 113 s.
    for (const auto& l : linhas_)
        if (agora - l->Progresso() > l->Passo_Mais_Longo() + folga)
            return l.get();
    return nullptr;
}

}  // namespace tq::coletor
