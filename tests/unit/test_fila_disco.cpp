// The collector's on-disk queue of MQTT messages: order, the newest state per
// topic, the bound, what a reopened queue holds (also after a kill in the
// middle of a stream), and damaged files that never crash it nor give garbage.

#include "ColetorTestSupport.h"

#include "coletor/Fila_Disco.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

using namespace coletortest;
using tq::coletor::Fila_Disco;
using tq::coletor::Mensagem_Mqtt;

namespace {

using Lista = std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>>;

Mensagem_Mqtt Evento(const std::string& topico, const std::string& carga, int qos = 1) {
    return {topico, carga, qos, false, true};
}
Mensagem_Mqtt Estado(const std::string& topico, const std::string& carga) {
    return {topico, carga, 1, true, false};
}

bool operator==(const Mensagem_Mqtt& a, const Mensagem_Mqtt& b) {
    return a.topico == b.topico && a.carga == b.carga && a.qos == b.qos && a.retida == b.retida &&
           a.evento == b.evento;
}

std::vector<std::string> Cargas(const Lista& l) {
    std::vector<std::string> r;
    for (const auto& [id, m] : l)
        r.push_back(m.carga);
    return r;
}

std::unique_ptr<Fila_Disco> Abre(const fs::path& p, std::uint64_t max = 64u << 20) {
    std::string erro;
    auto f = Fila_Disco::Abre(p, max, &erro);
    EXPECT_TRUE(f) << erro;
    return f;
}

std::vector<fs::path> Segmentos(const fs::path& p) {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(p))
        if (e.path().extension() == ".fila")
            r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
}

std::string Le(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Escreve(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(FilaDisco, OrderAndEveryFieldKeptAcrossReopen) {
    Pasta pasta;
    const std::vector<Mensagem_Mqtt> enviadas = {
        Evento("tq/s/r1/event", "{\"seq\":1}", 1),
        Evento("tq/s/r1/event", std::string("bin\0ary\xff", 8), 0),
        {"tq/s/collector/status", "online", 2, true, true},
        Evento("tq/s/r2/event", ""),
        Estado("tq/s/r1/state", "{\"seq\":2}"),
    };
    Lista antes;
    {
        auto f = Abre(pasta.caminho);
        ASSERT_TRUE(f);
        for (const auto& m : enviadas)
            ASSERT_TRUE(f->Acrescenta(m));
        EXPECT_EQ(f->Tamanho(), enviadas.size());
        EXPECT_EQ(Cargas(f->Proximas(2)), (std::vector<std::string>{enviadas[0].carga, enviadas[1].carga}));
        antes = f->Proximas(100);
        const Lista depois_da_segunda = f->Proximas(2, antes[1].first);
        ASSERT_EQ(depois_da_segunda.size(), 2u);
        EXPECT_EQ(depois_da_segunda[0].first, antes[2].first);
        EXPECT_EQ(depois_da_segunda[1].first, antes[3].first);
        EXPECT_TRUE(f->Proximas(5, antes.back().first).empty());
    }
    ASSERT_EQ(antes.size(), enviadas.size());
    for (std::size_t i = 0; i < enviadas.size(); ++i) {
        EXPECT_TRUE(antes[i].second == enviadas[i]) << i;
        if (i > 0) {
            EXPECT_LT(antes[i - 1].first, antes[i].first);
        }
    }
    auto f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    const Lista depois = f->Proximas(100);
    ASSERT_EQ(depois.size(), antes.size());
    for (std::size_t i = 0; i < antes.size(); ++i) {
        EXPECT_EQ(depois[i].first, antes[i].first);
        EXPECT_TRUE(depois[i].second == antes[i].second) << i;
    }
    ASSERT_TRUE(f->Acrescenta(Evento("t", "after")));
    EXPECT_GT(f->Proximas(100).back().first, antes.back().first) << "ids are never given twice";
}

// A state already taken (being published) is not replaced: its confirmation
// will come; the one queued behind it is.
TEST(FilaDisco, ANewStateReplacesTheQueuedStateOfItsTopic) {
    Pasta pasta;
    using V = std::vector<std::string>;
    {
        auto f = Abre(pasta.caminho);
        ASSERT_TRUE(f);
        for (const auto& m : {Evento("e", "e1"), Estado("a", "a1"), Evento("e", "e2"), Estado("b", "b1"),
                              Estado("a", "a2"), Evento("a", "an event of the same topic")})
            f->Acrescenta(m);
        EXPECT_EQ(Cargas(f->Proximas(100)), (V{"e1", "e2", "b1", "a2", "an event of the same topic"}));  // looks
        const Lista tomadas = f->Proximas(4, 0);
        EXPECT_EQ(Cargas(tomadas), (V{"e1", "e2", "b1", "a2"}));
        f->Acrescenta(Estado("a", "a3"));
        f->Acrescenta(Estado("a", "a4"));
        f->Acrescenta(Estado("b", "b2"));
        EXPECT_EQ(Cargas(f->Proximas(100, 0)), (V{"e1", "e2", "b1", "a2", "an event of the same topic", "a4", "b2"}));
        f->Confirma(tomadas[3].first);
        f->Confirma(tomadas[2].first);
        EXPECT_EQ(f->Tamanho(), 5u);
        f->Acrescenta(Estado("a", "a5"));  // a4 was taken by the last call
    }
    auto f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    // a new process took nothing: of two states of a topic, the newer is kept
    EXPECT_EQ(Cargas(f->Proximas(100)), (V{"e1", "e2", "an event of the same topic", "b2", "a5"}));
}

TEST(FilaDisco, ConfirmedOutOfOrderStayConfirmedAndTheirFilesGo) {
    Pasta pasta;
    std::vector<std::string> restam;
    {
        auto f = Abre(pasta.caminho, 128 * 1024);  // segments of 16 KiB
        ASSERT_TRUE(f);
        const std::string recheio(200, 'x');
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(f->Acrescenta(Evento("e", std::to_string(i) + recheio)));
        ASSERT_EQ(f->Tamanho(), 300u);
        ASSERT_GE(Segmentos(pasta.caminho).size(), 4u);
        const Lista todas = f->Proximas(300);
        std::mt19937 aleatorio(7);
        std::vector<std::size_t> ordem(300);
        for (std::size_t i = 0; i < ordem.size(); ++i)
            ordem[i] = i;
        std::shuffle(ordem.begin(), ordem.end(), aleatorio);
        // the first half all, of the second the even ones, in a shuffled order
        for (const std::size_t i : ordem)
            if (i < 150 || i % 2 == 0) {
                f->Confirma(todas[i].first);
                f->Confirma(todas[i].first);  // twice: harmless
            }
        for (std::size_t i = 151; i < 300; i += 2)
            restam.push_back(todas[i].second.carga);
        EXPECT_EQ(Cargas(f->Proximas(300)), restam);
        EXPECT_LE(f->Bytes(), 48u * 1024) << "the files of the first half are gone";
    }
    auto f = Abre(pasta.caminho, 128 * 1024);
    ASSERT_TRUE(f);
    EXPECT_EQ(Cargas(f->Proximas(300)), restam);
    for (const auto& [id, m] : f->Proximas(300))
        f->Confirma(id);
    EXPECT_EQ(f->Tamanho(), 0u);
    EXPECT_LE(Segmentos(pasta.caminho).size(), 1u);
    EXPECT_LE(f->Bytes(), 16u * 1024);
}

namespace {

// The writes made on the test's own thread (the queue's writer has its own).
std::atomic<int> escritas_do_teste{0};
thread_local bool no_teste = false;
ssize_t Escrita_Contada(int fd, const void* p, std::size_t n) {
    if (no_teste)
        ++escritas_do_teste;
    return ::write(fd, p, n);
}

}  // namespace

// Confirmations, one by one or several at once, between other calls: their
// removals wait to be written together (below 64), not one write(2) each; once
// written they hold across a reopen.
TEST(FilaDisco, ConfirmationsAreWrittenTogetherNotOneWriteEach) {
    Pasta pasta;
    {
        auto f = Abre(pasta.caminho);
        ASSERT_TRUE(f);
        for (int i = 0; i < 40; ++i)
            f->Acrescenta(Evento("e", std::to_string(i)));
        const Lista l = f->Proximas(40, 0);
        ASSERT_EQ(l.size(), 40u);
        no_teste = true;
        const auto antes = Fila_Disco::Troca_Escrita(&Escrita_Contada);
        for (std::size_t i = 0; i < 30; ++i) {
            f->Confirma(l[i].first);
            EXPECT_EQ(f->Tamanho(), 39 - i);
        }
        std::vector<std::uint64_t> resto;
        for (std::size_t i = 30; i < 40; ++i)
            resto.push_back(l[i].first);
        f->Confirma(resto);
        EXPECT_EQ(f->Tamanho(), 0u);
        EXPECT_EQ(escritas_do_teste.load(), 0) << "a confirmation wrote on its own";
        f->Grava_Remocoes();
        EXPECT_LE(escritas_do_teste.load(), 1);
        Fila_Disco::Troca_Escrita(antes);
        no_teste = false;
    }
    auto f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Tamanho(), 0u);
}

// The hand-out without copies: in order, each field as appended, ended by the
// first refused; those taken are taken (a newer state does not replace a taken
// one), and the next hand-out goes on after the last taken.
TEST(FilaDisco, HandedOutInPlaceInOrderUpToTheFirstRefused) {
    Pasta pasta;
    auto f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    f->Acrescenta(Estado("s", "v1"));
    f->Acrescenta(Evento("e", "a", 0));
    f->Acrescenta(Evento("e", "b"));
    f->Acrescenta(Evento("e", "c"));
    std::vector<std::tuple<std::uint64_t, std::string, std::string, int, bool>> vistas;
    const auto aceita_tres = [&](std::uint64_t id, const Fila_Disco::Vista& v) {
        if (vistas.size() == 3)
            return false;
        vistas.emplace_back(id, std::string(v.topico), std::string(v.carga), v.qos, v.retida);
        return true;
    };
    EXPECT_EQ(f->Entrega_Proximas(10, 0, aceita_tres), 3u);
    ASSERT_EQ(vistas.size(), 3u);
    EXPECT_EQ(vistas[0], std::make_tuple(std::uint64_t{1}, std::string("s"), std::string("v1"), 1, true));
    EXPECT_EQ(vistas[1], std::make_tuple(std::uint64_t{2}, std::string("e"), std::string("a"), 0, false));
    EXPECT_EQ(vistas[2], std::make_tuple(std::uint64_t{3}, std::string("e"), std::string("b"), 1, false));
    f->Acrescenta(Estado("s", "v2"));
    EXPECT_EQ(Cargas(f->Proximas(10)), (std::vector<std::string>{"v1", "a", "b", "c", "v2"}))
        << "the taken state stays until confirmed";
    vistas.clear();
    EXPECT_EQ(f->Entrega_Proximas(10, 3, aceita_tres), 2u);
    ASSERT_EQ(vistas.size(), 2u);
    EXPECT_EQ(std::get<2>(vistas[0]), "c");
    EXPECT_EQ(std::get<2>(vistas[1]), "v2");
}

TEST(FilaDisco, PastTheBoundTheOldestEventsAreDroppedAndCounted) {
    Pasta pasta;
    constexpr std::uint64_t MAX = 64 * 1024;
    constexpr int N = 2000;
    std::vector<std::string> restam;
    {
        auto f = Abre(pasta.caminho, MAX);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->Acrescenta(Estado("r1/state", "the first state")));
        std::uint64_t descartadas = 0;
        const std::string recheio(90, '.');
        for (int i = 0; i < N; ++i) {
            ASSERT_TRUE(f->Acrescenta(Evento("r1/event", std::to_string(i) + recheio)));
            if (i == 1) {  // the state and two events taken: published, their drop not counted
                ASSERT_EQ(f->Proximas(3, 0).size(), 3u);
            }
            ASSERT_LE(f->Bytes(), MAX) << i;
            descartadas += f->Descartadas();
            if (i == N / 2) {
                ASSERT_TRUE(f->Acrescenta(Estado("r2/state", "the middle state")));
            }
        }
        EXPECT_EQ(f->Descartadas(), 0u) << "counted once";
        const Lista l = f->Proximas(N + 10);
        ASSERT_EQ(l.size(), f->Tamanho());
        ASSERT_GT(descartadas, 0u);
        EXPECT_GE(f->Bytes(), MAX / 2) << "no more dropped than needed";
        // the states are kept, the events are the newest ones, none missing between
        std::vector<int> eventos;
        for (const auto& [id, m] : l) {
            if (!m.evento)
                continue;
            eventos.push_back(std::stoi(m.carga));
            EXPECT_EQ(m.carga, std::to_string(eventos.back()) + recheio);
        }
        ASSERT_FALSE(eventos.empty());
        EXPECT_EQ(eventos.back(), N - 1);
        for (std::size_t i = 1; i < eventos.size(); ++i)
            ASSERT_EQ(eventos[i], eventos[i - 1] + 1);
        EXPECT_EQ(eventos.size() + descartadas, std::size_t(N - 2));
        EXPECT_EQ(l.size(), eventos.size() + 2);
        EXPECT_EQ(l.front().second.carga, "the first state") << "a state keeps its place";
        restam = Cargas(l);
    }
    auto f = Abre(pasta.caminho, MAX);
    ASSERT_TRUE(f);
    EXPECT_EQ(Cargas(f->Proximas(N + 10)), restam);
    EXPECT_EQ(f->Descartadas(), 0u);
}

// Eight relays' states replaced 200 times each (800 KB of superseded
// records, 12 times the bound) and 320 events (about 41 KB live in all), all far under the bound once only what is
// queued counts: the files are compacted, no event is dropped, the files stay
// within the bound.
TEST(FilaDisco, ReplacedStatesAreCompactedAwayBeforeAnyEventIsDropped) {
    Pasta pasta;
    constexpr std::uint64_t MAX = 64 * 1024;
    const std::string estado(500, 's');
    std::vector<std::string> eventos;
    {
        auto f = Abre(pasta.caminho, MAX);
        ASSERT_TRUE(f);
        for (int i = 0; i < 1600; ++i) {
            ASSERT_TRUE(f->Acrescenta(Estado("r" + std::to_string(i % 8) + "/state", std::to_string(i) + estado)));
            if (i % 5 == 0) {
                eventos.push_back("event " + std::to_string(i) + std::string(80, '.'));
                ASSERT_TRUE(f->Acrescenta(Evento("r/event", eventos.back())));
            }
            ASSERT_LE(f->Bytes(), MAX) << i;
        }
        EXPECT_EQ(f->Descartadas(), 0u);
        EXPECT_LT(f->Bytes_Vivos(), MAX * 3 / 4);
    }
    auto f = Abre(pasta.caminho, MAX);
    ASSERT_TRUE(f);
    std::vector<std::string> lidos_eventos, lidos_estados;
    for (const auto& [id, m] : f->Proximas(1000))
        (m.evento ? lidos_eventos : lidos_estados).push_back(m.carga);
    EXPECT_EQ(lidos_eventos, eventos);
    ASSERT_EQ(lidos_estados.size(), 8u);
    EXPECT_EQ(lidos_estados.back(), "1599" + estado);
}

// What an earlier run left (kept in memory apart, compactly) is taken,
// confirmed, replaced and dropped for the bound like the rest.
TEST(FilaDisco, WhatAnEarlierRunLeftIsTakenConfirmedReplacedAndBoundLikeTheRest) {
    Pasta pasta;
    constexpr std::uint64_t MAX = 32 * 1024;
    const std::string recheio(100, '.');
    {
        auto f = Abre(pasta.caminho, MAX);
        ASSERT_TRUE(f);
        f->Acrescenta(Estado("a", "a1"));
        f->Acrescenta(Estado("b", "b1"));
        for (int i = 0; i < 100; ++i)
            f->Acrescenta(Evento("e", "old " + std::to_string(i) + recheio));
        f->Acrescenta(Estado("c", "c1"));
        ASSERT_TRUE(f->Grava_Agora());
    }
    std::vector<std::string> restam;
    {
        auto f = Abre(pasta.caminho, MAX);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Carregadas(), 103u);
        const Lista tomadas = f->Proximas(12, 0);  // a1, b1 and old 0..9
        ASSERT_EQ(tomadas.size(), 12u);
        f->Acrescenta(Estado("a", "a2"));  // a1 was taken: both stay
        for (std::size_t i = 2; i < 12; ++i)
            f->Confirma(tomadas[i].first);
        f->Confirma(tomadas[1].first);     // b1
        f->Acrescenta(Estado("b", "b2"));
        f->Acrescenta(Estado("c", "c2"));  // c1 was not taken: replaced
        EXPECT_EQ(Cargas(f->Proximas(3)), (std::vector<std::string>{"a1", "old 10" + recheio, "old 11" + recheio}));
        EXPECT_EQ(f->Tamanho(), 1u + 90u + 3u);
        for (int i = 0; i < 250; ++i)
            f->Acrescenta(Evento("e", "new " + std::to_string(i) + recheio));
        const std::uint64_t descartadas = f->Descartadas();
        EXPECT_GT(descartadas, 0u);
        EXPECT_LE(f->Bytes(), MAX);
        restam = Cargas(f->Proximas(1000));
        ASSERT_EQ(restam.size() + descartadas, 1u + 90u + 3u + 250u);
        EXPECT_EQ(restam[0], "a1");
        // the oldest events went first: what is left of the old ones is their newest
        std::vector<std::string> velhos, estados;
        for (const auto& c : restam) {
            if (c.rfind("old ", 0) == 0)
                velhos.push_back(c);
            else if (c.rfind("new ", 0) != 0)
                estados.push_back(c);
        }
        EXPECT_EQ(estados, (std::vector<std::string>{"a1", "a2", "b2", "c2"}));
        if (!velhos.empty()) {
            EXPECT_EQ(velhos.back(), "old 99" + recheio);
        }
        EXPECT_EQ(restam.back(), "new 249" + recheio);
    }
    auto f = Abre(pasta.caminho, MAX);
    ASSERT_TRUE(f);
    // the same after a restart, but of two states of a topic only the newer (nothing is taken)
    restam.erase(restam.begin());
    EXPECT_EQ(Cargas(f->Proximas(1000)), restam);
}

// A child appends and reports each message once it was written (Grava_Agora
// returned, every few appends); it is killed in the middle; every message it
// reported is there, in order, and only the newest of its states. Of those it confirmed, only the last few (whose
// removals were still waiting to be written together) may come back.
TEST(FilaDisco, AProcessKilledMidStreamLosesNothingItAppended) {
    Pasta pasta;
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ::close(tubo[0]);
        std::string erro;
        auto f = Fila_Disco::Abre(pasta.caminho, 1u << 20, &erro);  // segments of 128 KiB
        for (std::uint32_t i = 0; f; ++i) {
            const bool estado = i % 10 == 9;
            const std::string carga = std::to_string(i);
            f->Acrescenta(estado ? Estado("s", carga) : Evento("e", carga));
            if (i % 5 == 0)
                f->Confirma(i + 1);  // ids start at 1 in a new folder
            if (i % 7 == 6 && (!f->Grava_Agora() || ::write(tubo[1], &i, sizeof i) != sizeof i))
                break;
        }
        ::_exit(1);
    }
    ::close(tubo[1]);
    std::uint32_t relatadas = 0, i = 0;
    while (relatadas < 30000 && ::read(tubo[0], &i, sizeof i) == sizeof i)
        relatadas = i + 1;
    ::kill(filho, SIGKILL);
    int st = 0;
    ASSERT_EQ(::waitpid(filho, &st, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(st));
    while (::read(tubo[0], &i, sizeof i) == sizeof i)
        relatadas = i + 1;
    ::close(tubo[0]);
    ASSERT_GE(relatadas, 30000u);

    auto f = Abre(pasta.caminho, 1u << 20);
    ASSERT_TRUE(f);
    const Lista l = f->Proximas(relatadas + 10);
    std::vector<std::uint32_t> esperadas;
    std::uint32_t ultimo_estado = 0;
    for (std::uint32_t k = 0; k < relatadas; ++k) {
        if (k % 10 == 9)
            ultimo_estado = k;
        else if (k % 5 != 0)
            esperadas.push_back(k);
    }
    std::vector<std::uint32_t> eventos;
    std::vector<std::uint32_t> estados;
    for (const auto& [id, m] : l) {
        const std::uint32_t k = static_cast<std::uint32_t>(std::stoul(m.carga));
        EXPECT_EQ(m.topico, m.evento ? "e" : "s");
        EXPECT_EQ(id, k + 1);
        (m.evento ? eventos : estados).push_back(k);
    }
    std::size_t de_volta = 0;
    eventos.erase(std::remove_if(eventos.begin(), eventos.end(),
                                 [&](std::uint32_t k) {
                                     if (k % 5 != 0)
                                         return false;
                                     EXPECT_GE(k + 5 * 64, relatadas) << "a confirmation long before the kill";
                                     ++de_volta;
                                     return true;
                                 }),
                  eventos.end());
    EXPECT_LT(de_volta, 64u);
    // those appended after the last report (at most a report's 7) may be there too, in order
    const auto depois = std::find_if(eventos.begin(), eventos.end(), [&](std::uint32_t k) { return k >= relatadas; });
    EXPECT_TRUE(std::is_sorted(depois, eventos.end()));
    EXPECT_TRUE(std::all_of(depois, eventos.end(), [&](std::uint32_t k) { return k < relatadas + 7; }));
    eventos.erase(depois, eventos.end());
    EXPECT_EQ(eventos, esperadas);
    ASSERT_EQ(estados.size(), 1u);
    EXPECT_GE(estados[0], ultimo_estado);
    EXPECT_LT(estados[0], relatadas + 7);
}

// Cuts of a file (at, just before and after each record's end, and elsewhere)
// and bytes changed in it: a cut gives back the messages written whole before
// it; a changed byte loses only its own message (the file is then set aside
// whole, unless the change is in the last record: a tail, cut off); and the
// queue goes on after it.
TEST(FilaDisco, ACutOrDamagedFileGivesBackOnlyWholeMessages) {
    Pasta pasta;
    const fs::path origem = pasta.caminho / "origem";
    std::vector<std::string> enviadas;
    std::vector<std::size_t> fins;
    fs::path seg;
    {
        auto f = Abre(origem);
        ASSERT_TRUE(f);
        for (int i = 0; i < 12; ++i) {
            enviadas.push_back(std::string(i * 7, 'p') + std::to_string(i));
            ASSERT_TRUE(f->Acrescenta(Evento("tq/s/r/event", enviadas.back())));
            fins.push_back(f->Bytes());
        }
        ASSERT_EQ(Segmentos(origem).size(), 1u);
        seg = Segmentos(origem).front();
    }
    const std::string inteiro = Le(seg);
    ASSERT_EQ(inteiro.size(), fins.back());
    std::mt19937 aleatorio(11);
    struct Caso {
        std::size_t corte;
        std::optional<std::size_t> muda;  // a byte changed there
        std::size_t inteiras;             // messages that must come back, before the damage
    };
    std::vector<Caso> casos = {{0, {}, 0}, {3, {}, 0}, {8, {}, 0}, {9, {}, 0}};
    for (std::size_t i = 0; i < fins.size(); ++i)
        for (const std::size_t c : {fins[i] - 1, fins[i], fins[i] + 1})
            if (c <= inteiro.size())
                casos.push_back({c, {}, i + (c >= fins[i] ? 1 : 0)});
    const auto registro_de = [&](std::size_t pos) {
        return std::size_t(std::upper_bound(fins.begin(), fins.end(), pos) - fins.begin());
    };
    for (int k = 0; k < 30; ++k) {
        const std::size_t c = aleatorio() % (inteiro.size() + 1);
        casos.push_back({c, {}, registro_de(c)});
        const std::size_t onde = aleatorio() % inteiro.size();
        casos.push_back({inteiro.size(), onde, registro_de(onde)});
    }
    for (const std::size_t r : {std::size_t(0), std::size_t(5), fins.size() - 1})  // a length, a body, the tail
        for (const std::size_t onde : {r ? fins[r - 1] : 8, fins[r] - 2})
            casos.push_back({inteiro.size(), onde, r});
    for (const Caso& caso : casos) {
        SCOPED_TRACE(::testing::Message() << "cut at " << caso.corte << ", changed at " << caso.muda.value_or(0));
        const fs::path p = pasta.caminho / "copia";
        fs::remove_all(p);
        fs::create_directories(p);
        std::string bytes = inteiro.substr(0, caso.corte);
        if (caso.muda)
            bytes[*caso.muda] = static_cast<char>(bytes[*caso.muda] ^ (1 + aleatorio() % 255));
        Escreve(p / seg.filename(), bytes);
        // a changed header makes the file someone else's: nothing read, nothing lost
        const bool de_outro = caso.muda && *caso.muda < 8;
        const bool no_meio = caso.muda && !de_outro && caso.inteiras + 1 < enviadas.size();
        std::vector<std::string> esperadas(enviadas.begin(), enviadas.begin() + (de_outro ? 0 : caso.inteiras));
        if (no_meio)
            esperadas.insert(esperadas.end(), enviadas.begin() + caso.inteiras + 1, enviadas.end());
        std::vector<std::string> lidas;
        {
            Mensagens msgs;
            auto f = Abre(p);
            ASSERT_TRUE(f);
            lidas = Cargas(f->Proximas(100));
            EXPECT_EQ(lidas, esperadas);
            const fs::path de_lado = p / (seg.filename().string() + ".damaged");
            EXPECT_EQ(fs::exists(de_lado), no_meio);
            EXPECT_EQ(msgs.Conta("damaged bytes of the queue file"), no_meio ? 1 : 0) << msgs.Todas();
            if (no_meio) {
                EXPECT_EQ(Le(de_lado), bytes) << "set aside whole";
                EXPECT_NE(msgs.Todas().find("kept as " + de_lado.string()), std::string::npos) << msgs.Todas();
            }
            ASSERT_TRUE(f->Acrescenta(Evento("tq/s/r/event", "after")));
            f->Confirma(f->Proximas(1).front().first);
        }
        auto f = Abre(p);
        ASSERT_TRUE(f);
        std::vector<std::string> depois(lidas.begin() + (lidas.empty() ? 0 : 1), lidas.end());
        if (!lidas.empty())
            depois.push_back("after");
        EXPECT_EQ(Cargas(f->Proximas(100)), depois);
    }
}

// A bit flipped in record 10 of a file of 82 messages: the other 81 go out,
// one line says what was skipped.
TEST(FilaDisco, ADamagedRecordInTheMiddleLosesOnlyItself) {
    Pasta pasta;
    std::vector<std::size_t> fins;
    std::vector<std::string> enviadas;
    {
        auto f = Abre(pasta.caminho);
        ASSERT_TRUE(f);
        for (int i = 0; i < 82; ++i) {
            enviadas.push_back("{\"seq\":" + std::to_string(i + 1) + ",\"kind\":\"alarm\"}");
            ASSERT_TRUE(f->Acrescenta(Evento("tq/s/r/event", enviadas.back())));
            fins.push_back(f->Bytes());
        }
    }
    const fs::path seg = Segmentos(pasta.caminho).front();
    std::string bytes = Le(seg);
    bytes[fins[9] + 20] ^= 0x04;  // record 10's body
    Escreve(seg, bytes);
    enviadas.erase(enviadas.begin() + 10);
    Mensagens msgs;
    auto f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    EXPECT_EQ(Cargas(f->Proximas(100)), enviadas);
    EXPECT_EQ(msgs.Conta(std::to_string(fins[10] - fins[9]) + " damaged bytes of the queue file " + seg.string() +
                         " were skipped"),
              1)
        << msgs.Todas();
    f.reset();
    f = Abre(pasta.caminho);
    EXPECT_EQ(Cargas(f->Proximas(100)), enviadas) << "kept across a restart";
    EXPECT_EQ(msgs.Conta("damaged"), 1) << "said once";
}

TEST(FilaDisco, RandomBytesNeverCrashNorGiveMessages) {
    Pasta pasta;
    std::mt19937 aleatorio(5);
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        const fs::path p = pasta.caminho / std::to_string(k);
        fs::create_directories(p);
        std::string bytes(aleatorio() % 4096, '\0');
        for (auto& c : bytes)
            c = static_cast<char>(aleatorio());
        if (k % 2)
            bytes.replace(0, std::min<std::size_t>(8, bytes.size()), "TQFILA1\n");  // our header, then noise
        Escreve(p / "segmento-000000000001.fila", bytes);
        auto f = Abre(p);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Tamanho(), 0u);
        EXPECT_TRUE(f->Proximas(10).empty());
        ASSERT_TRUE(f->Acrescenta(Evento("t", "whole")));
        f.reset();
        f = Abre(p);
        ASSERT_TRUE(f);
        EXPECT_EQ(Cargas(f->Proximas(10)), std::vector<std::string>{"whole"});
        if (k % 2 == 0 && bytes.size() >= 8) {
            ASSERT_TRUE(fs::exists(p / "segmento-000000000001.fila")) << "a file not of this queue is left alone";
            EXPECT_EQ(Le(p / "segmento-000000000001.fila"), bytes);
        }
    }
}

// A folder that cannot be used (a file stands in its path) holds nothing up:
// the messages wait in memory and are handed out, one line says why (the
// system's reason), and once the folder can be made they are written, with one
// line more. Only another process on the folder makes it fail to open.
TEST(FilaDisco, AFolderThatCannotBeUsedHoldsMessagesInMemoryUntilItCan) {
    Pasta pasta;
    Escreve(pasta.caminho / "a file", "x");
    Mensagens msgs;
    auto f = Abre(pasta.caminho / "a file" / "q");
    ASSERT_TRUE(f);
    EXPECT_EQ(msgs.Conta("cannot be written"), 1) << msgs.Todas();
    EXPECT_EQ(msgs.Conta("Not a directory"), 1) << msgs.Todas();
    EXPECT_FALSE(f->Acrescenta(Evento("e", "e1")));
    EXPECT_FALSE(f->Acrescenta(Estado("s", "s1")));
    EXPECT_FALSE(f->Acrescenta(Estado("s", "s2")));
    EXPECT_EQ(Cargas(f->Proximas(10)), (std::vector<std::string>{"e1", "s2"}));
    EXPECT_EQ(msgs.Conta("cannot be written"), 1) << "said once";
    fs::remove(pasta.caminho / "a file");
    ASSERT_TRUE(Espera([&] {
        f->Grava_Remocoes();  // the publisher's idle call tries the folder again
        return msgs.Conta("is written again") == 1;
    }, 10)) << msgs.Todas();
    EXPECT_TRUE(f->Acrescenta(Evento("e", "e2")));
    f.reset();
    f = Abre(pasta.caminho / "a file" / "q");
    ASSERT_TRUE(f);
    EXPECT_EQ(Cargas(f->Proximas(10)), (std::vector<std::string>{"e1", "s2", "e2"}));
    std::string erro;
    EXPECT_FALSE(Fila_Disco::Abre(pasta.caminho / "a file" / "q", 1 << 20, &erro)) << "one user at a time";
    EXPECT_NE(erro.find("in use"), std::string::npos) << erro;
    f.reset();
    EXPECT_TRUE(Abre(pasta.caminho / "a file" / "q"));
    EXPECT_EQ(msgs.Conta("cannot be written"), 1) << msgs.Todas();
}

// The folder reached only later holds a queue of an earlier process: its
// messages go out behind those held meanwhile (an older state of a topic held
// is dropped), under new ids, and stay so across a restart.
TEST(FilaDisco, AQueueFoundLaterGoesOutBehindWhatWasHeld) {
    Pasta pasta;
    const fs::path antiga = pasta.caminho / "old";
    {
        auto f = Abre(antiga);
        ASSERT_TRUE(f);
        for (const auto& m : {Evento("e", "old1"), Estado("s", "old state"), Estado("t", "old t"), Evento("e", "old2")})
            ASSERT_TRUE(f->Acrescenta(m));
    }
    Escreve(pasta.caminho / "a file", "x");
    const fs::path elo = pasta.caminho / "q";
    fs::create_symlink(pasta.caminho / "a file", elo);
    Mensagens msgs;
    auto f = Abre(elo);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->Acrescenta(Evento("e", "held")));
    EXPECT_FALSE(f->Acrescenta(Estado("s", "held state")));
    const auto tomadas = f->Proximas(1, 0);
    ASSERT_EQ(tomadas.size(), 1u);
    fs::remove(elo);
    fs::create_directory_symlink(antiga, elo);
    ASSERT_TRUE(Espera([&] {
        f->Grava_Remocoes();
        return msgs.Conta("is written again") == 1;
    }, 10)) << msgs.Todas();
    const std::vector<std::string> esperadas = {"held", "held state", "old1", "old t", "old2"};
    EXPECT_EQ(Cargas(f->Proximas(10)), esperadas);
    const auto resto = f->Proximas(10, tomadas.back().first);
    EXPECT_EQ(Cargas(resto), std::vector<std::string>(esperadas.begin() + 1, esperadas.end())) << "behind the taken";
    f.reset();
    f = Abre(elo);
    ASSERT_TRUE(f);
    EXPECT_EQ(Cargas(f->Proximas(10)), esperadas);
}

// A disk that refuses (a file size limit here): the message waits in memory,
// is handed out all the same, and is written whole once the disk takes it.
TEST(FilaDisco, WhatTheDiskRefusedIsWrittenLater) {
    Pasta pasta;
    auto f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Acrescenta(Evento("t", "before")));
    const auto antigo_sinal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
    rlimit curto = antes;
    curto.rlim_cur = f->Bytes() + 60;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &curto), 0);
    const std::string grande(100, 'g');
    f->Acrescenta(Evento("t", "small"));
    const bool primeira = f->Grava_Agora();
    f->Acrescenta(Evento("t", grande));
    const bool segunda = f->Grava_Agora();
    EXPECT_FALSE(f->Acrescenta(Evento("t", "third"))) << "says the disk refuses";
    const bool terceira = f->Grava_Agora();
    ::setrlimit(RLIMIT_FSIZE, &antes);
    ::signal(SIGXFSZ, antigo_sinal);
    EXPECT_TRUE(primeira);
    EXPECT_FALSE(segunda);
    EXPECT_FALSE(terceira) << "kept behind the one that waits";
    const std::vector<std::string> todas = {"before", "small", grande, "third"};
    EXPECT_EQ(Cargas(f->Proximas(10)), todas);
    f->Acrescenta(Evento("t", "fine again"));
    EXPECT_TRUE(f->Grava_Agora());
    f.reset();
    f = Abre(pasta.caminho);
    ASSERT_TRUE(f);
    std::vector<std::string> esperadas = todas;
    esperadas.push_back("fine again");
    EXPECT_EQ(Cargas(f->Proximas(10)), esperadas);
}

// What waits for a refusing disk is bound too: the oldest events go, counted.
TEST(FilaDisco, WhatWaitsForTheDiskIsBound) {
    Pasta pasta;
    constexpr std::uint64_t MAX = 8 * 1024;
    auto f = Abre(pasta.caminho, MAX);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Acrescenta(Estado("s", "the state")));
    const auto antigo_sinal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
    rlimit nada = antes;
    nada.rlim_cur = f->Bytes();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &nada), 0);
    int recusadas = 0;
    for (int i = 0; i < 300; ++i) {
        f->Acrescenta(Evento("e", std::to_string(i) + std::string(100, '.')));
        recusadas += !f->Grava_Agora();
    }
    ::setrlimit(RLIMIT_FSIZE, &antes);
    ::signal(SIGXFSZ, antigo_sinal);
    EXPECT_EQ(recusadas, 300);
    const std::uint64_t descartadas = f->Descartadas();
    EXPECT_GT(descartadas, 200u);
    const std::vector<std::string> restam = Cargas(f->Proximas(400));
    ASSERT_EQ(restam.size() + descartadas, 301u);
    EXPECT_EQ(restam.front(), "the state");
    EXPECT_EQ(restam.back(), "299" + std::string(100, '.')) << "the newest kept";
    f->Acrescenta(Evento("e", "fine again"));
    ASSERT_TRUE(f->Grava_Agora());
    f.reset();
    f = Abre(pasta.caminho, MAX);
    ASSERT_TRUE(f);
    std::vector<std::string> esperadas = restam;
    esperadas.push_back("fine again");
    EXPECT_EQ(Cargas(f->Proximas(400)), esperadas);
}
