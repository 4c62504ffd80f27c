// A relay's state shared by its line's poll thread and its consumers: a
// snapshot is one read of the relay, never half of two; every queued write
// is settled (sent or replaced), the last value queued is the last one sent.

#include "coletor/Rele.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tq::coletor;

namespace {

Config_Rele Tq4() { return {"trafo-1", EQ_TQ4, "rs485-1", 1}; }

}  // namespace

TEST(ColetorState, SnapshotIsOneWholeRead) {
    Rele r(Tq4());
    const std::size_t n = r.Registros().size();
    std::atomic<bool> fim{false};
    std::atomic<int> vistas{0};
    int ultimo = 0;
    std::thread leitor([&] {
        for (int k = 1; k <= 200000 && vistas.load() < 500; ++k) {
            r.Conclui_Leitura(std::vector<std::optional<int>>(n, k), true, 1700000000.0 + k);
            ultimo = k;
        }
        fim = true;
    });
    while (!fim.load()) {
        const Instantaneo_Rele s = r.Instantaneo();
        if (!s.registros.front().lido)
            continue;
        ++vistas;
        for (const auto& reg : s.registros) {
            ASSERT_TRUE(reg.lido);
            ASSERT_EQ(reg.valor, s.registros.front().valor);
        }
        ASSERT_EQ(s.tempo, 1700000000.0 + s.registros.front().valor);
    }
    leitor.join();
    EXPECT_GT(vistas, 0);
    EXPECT_EQ(r.Instantaneo().Valor(1), ultimo);
}

TEST(ColetorState, QueuedWritesAllSettledLastValueSentLast) {
    Rele r(Tq4());
    constexpr int N = 3000;  // within the outcomes a relay keeps
    std::vector<std::uint64_t> tickets;
    std::atomic<bool> fim{false};
    std::vector<int> enviados;
    std::thread loop([&] {
        // the poll loop: takes what is pending and sends it
        for (;;) {
            const bool acabou = fim.load();
            for (const auto& e : r.Toma_Escritas()) {
                enviados.push_back(e.w.Value);
                r.Escrita_Enviada(e, true);
            }
            if (acabou)
                break;
        }
    });
    for (int v = 1; v <= N; ++v) {
        const auto t = r.Escreve(1, v);
        ASSERT_TRUE(t);
        tickets.push_back(*t);
    }
    fim = true;
    loop.join();
    ASSERT_FALSE(enviados.empty());
    EXPECT_EQ(enviados.back(), N);
    for (std::size_t i = 1; i < enviados.size(); ++i)
        ASSERT_LT(enviados[i - 1], enviados[i]);  // never an older value after a newer one
    std::size_t feitas = 0;
    for (const auto t : tickets) {
        const Estado_Escrita e = r.Resultado(t).estado;
        ASSERT_TRUE(e == Estado_Escrita::Feita || e == Estado_Escrita::Substituida) << Nome_Estado_Escrita(e);
        feitas += e == Estado_Escrita::Feita;
    }
    EXPECT_EQ(feitas, enviados.size());
    EXPECT_EQ(r.Resultado(tickets.back()).estado, Estado_Escrita::Feita);
}
