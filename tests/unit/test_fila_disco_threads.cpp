// The collector's on-disk queue used as the MQTT side uses it: a poll thread
// appends while the network thread takes the oldest messages and confirms them.
// Every event is taken once, in order, or counted as dropped for the bound (one
// taken and then dropped is not counted). And a disk that stalls never holds a
// poll thread's append up.

#include "ColetorTestSupport.h"

#include "coletor/Fila_Disco.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace coletortest;
using tq::coletor::Fila_Disco;
using tq::coletor::Mensagem_Mqtt;

TEST(FilaDiscoThreads, AppendedOnOneThreadTakenAndConfirmedOnAnother) {
    Pasta pasta;
    constexpr int N = 20000;
    for (const std::uint64_t max : {std::uint64_t(64) << 20, std::uint64_t(96) << 10}) {
        SCOPED_TRACE(max);
        std::string erro;
        auto f = Fila_Disco::Abre(pasta.caminho / std::to_string(max), max, &erro);
        ASSERT_TRUE(f) << erro;
        std::atomic<bool> fim{false};
        std::uint64_t descartadas = 0;
        std::thread produtor([&] {
            for (int i = 0; i < N; ++i) {
                f->Acrescenta({"r/event", std::to_string(i) + std::string(40, '.'), 1, false, true});
                if (i % 16 == 0)
                    f->Acrescenta({"r/state", std::to_string(i), 1, true, false});
                if (i % 64 == 0)
                    descartadas += f->Descartadas();
            }
            fim = true;
        });
        std::vector<int> eventos;
        int ultimo_estado = -1;
        std::uint64_t ultimo_id = 0;
        bool estados_em_ordem = true;
        for (;;) {
            const bool acabou = fim.load();
            const auto l = f->Proximas(64, ultimo_id);
            for (const auto& [id, m] : l) {
                ultimo_id = id;
                if (m.evento) {
                    eventos.push_back(std::stoi(m.carga));
                } else {
                    estados_em_ordem &= std::stoi(m.carga) > ultimo_estado;
                    ultimo_estado = std::stoi(m.carga);
                }
                f->Confirma(id);
            }
            if (acabou && l.empty())
                break;
        }
        produtor.join();
        descartadas += f->Descartadas();
        EXPECT_TRUE(estados_em_ordem);
        EXPECT_EQ(ultimo_estado, (N - 1) / 16 * 16) << "the newest state is never lost";
        EXPECT_EQ(eventos.size() + descartadas, std::size_t(N));
        for (std::size_t i = 1; i < eventos.size(); ++i)
            ASSERT_LT(eventos[i - 1], eventos[i]);
        if (max > (1u << 20)) {
            EXPECT_EQ(descartadas, 0u);
        }
        EXPECT_EQ(f->Tamanho(), 0u);
        // only the file being appended to is left, past its size by removal records at most
        EXPECT_LE(f->Bytes(), max / 4);
        int arquivos = 0;
        for (const auto& e : fs::directory_iterator(pasta.caminho / std::to_string(max)))
            arquivos += e.path().extension() == ".fila";
        EXPECT_EQ(arquivos, 1);
    }
}

namespace {

// A disk whose write(2) stalls while `parado` holds.
std::mutex trava_disco;
std::condition_variable solta_disco;
bool parado = false;
std::atomic<int> escritas_paradas{0};

ssize_t Escrita_Que_Para(int fd, const void* p, std::size_t n) {
    {
        std::unique_lock<std::mutex> l(trava_disco);
        if (parado) {
            ++escritas_paradas;
            solta_disco.wait(l, [] { return !parado; });
        }
    }
    return ::write(fd, p, n);
}

}  // namespace

// The disk stalls in the middle of a write: a poll thread's 2000 appends all
// return meanwhile; once the disk is back, what gathered is written in one
// write(2), nothing lost, in order.
TEST(FilaDiscoThreads, AStalledDiskNeverHoldsAnAppendUp) {
    Pasta pasta;
    std::string erro;
    auto f = Fila_Disco::Abre(pasta.caminho, 64u << 20, &erro);
    ASSERT_TRUE(f) << erro;
    const auto antes = Fila_Disco::Troca_Escrita(&Escrita_Que_Para);
    {
        std::lock_guard<std::mutex> l(trava_disco);
        parado = true;
    }
    std::thread primeira([&] { f->Acrescenta({"r/event", "0", 1, false, true}); });
    ASSERT_TRUE(Espera([] { return escritas_paradas.load() > 0; }, 20)) << "a write reached the disk";
    auto poll = std::async(std::launch::async, [&] {
        for (int i = 1; i <= 2000; ++i) {
            f->Acrescenta({"r/event", std::to_string(i), 1, false, true});
            if (i % 100 == 0)
                f->Acrescenta({"r/state", std::to_string(i), 1, true, false});
        }
    });
    // A hang, not a time: 2000 appends in memory take milliseconds.
    const bool voltou = poll.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> l(trava_disco);
        parado = false;
    }
    solta_disco.notify_all();
    primeira.join();
    poll.get();
    Fila_Disco::Troca_Escrita(antes);
    EXPECT_TRUE(voltou) << "an append waited for the stalled disk";
    std::vector<std::string> cargas;
    for (const auto& [id, m] : f->Proximas(3000))
        cargas.push_back(m.carga);
    ASSERT_EQ(cargas.size(), 2002u);
    for (int i = 0; i <= 2000; ++i)
        ASSERT_EQ(cargas[i], std::to_string(i));
    EXPECT_EQ(cargas.back(), "2000") << "the newest state";
    EXPECT_GE(f->Lote_Maximo(), 2000u) << "what gathered went in one write";
}

namespace {

// A disk whose reads stall while `leitura_parada` holds.
bool leitura_parada = false;

ssize_t Leitura_Que_Para(int fd, void* p, std::size_t n, off_t pos) {
    {
        std::unique_lock<std::mutex> l(trava_disco);
        if (leitura_parada) {
            solta_disco.wait(l, [] { return !leitura_parada; });
        }
    }
    return ::pread(fd, p, n, pos);
}

}  // namespace

// A queue left by an earlier run is loaded behind the start: while its files
// cannot be read yet, the queue opens, numbers go on from the counters and
// appends return; once read, the earlier run's messages go out first.
TEST(FilaDiscoThreads, AStartNeverWaitsForTheQueueLeftBehind) {
    Pasta pasta;
    {
        std::string erro;
        auto f = Fila_Disco::Abre(pasta.caminho, 64u << 20, &erro);
        ASSERT_TRUE(f) << erro;
        for (int i = 0; i < 1000; ++i)
            f->Acrescenta({"r/event", "old " + std::to_string(f->Proximo_Numero("r")), 1, false, true});
    }
    const auto antes = Fila_Disco::Troca_Leitura(&Leitura_Que_Para);
    {
        std::lock_guard<std::mutex> l(trava_disco);
        leitura_parada = true;
    }
    std::unique_ptr<Fila_Disco> f;
    auto inicio = std::async(std::launch::async, [&] {
        std::string erro;
        f = Fila_Disco::Abre(pasta.caminho, 64u << 20, &erro);
        for (int i = 0; i < 10 && f; ++i)
            f->Acrescenta({"r/event", "new " + std::to_string(f->Proximo_Numero("r")), 1, false, true});
    });
    // A hang, not a time: opening and ten appends take milliseconds.
    const bool voltou = inicio.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> l(trava_disco);
        leitura_parada = false;
    }
    solta_disco.notify_all();
    inicio.get();
    Fila_Disco::Troca_Leitura(antes);
    EXPECT_TRUE(voltou) << "the start waited for the files to be read";
    ASSERT_TRUE(f);
    std::vector<std::string> cargas;
    for (const auto& [id, m] : f->Proximas(2000))
        cargas.push_back(m.carga);
    ASSERT_EQ(cargas.size(), 1010u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(cargas[i], "old " + std::to_string(i + 1));
    // numbers go on from the counters (past the reservation made ahead): rising
    std::uint64_t anterior = 1000;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(cargas[1000 + i].rfind("new ", 0), 0u);
        const std::uint64_t n = std::stoull(cargas[1000 + i].substr(4));
        EXPECT_GT(n, anterior);
        anterior = n;
    }
}
