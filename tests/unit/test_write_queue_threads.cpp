// The queued-write protocol under two threads: a writer queues increasing
// values into a few slots while a drain takes, "sends" and settles them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

#include "registers/Mapa_RS485.h"

namespace {

constexpr int SLOTS[] = {Write_TQ4_ATA_S1, Write_TQ4_TEMP_S1, Write_TQ9_RESF, Write_TQ3_HDA};
constexpr int N_SLOTS = sizeof(SLOTS) / sizeof(SLOTS[0]);

struct Resultado {
    std::array<std::vector<int>, N_SLOTS> enviados;  // values sent per slot, in order
    std::array<int, N_SLOTS> desistencias{};         // writes given up
};

// Small deterministic generator for the drain's decisions.
struct Lcg {
    std::uint32_t s;
    std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

// Stands for the time a write spends on the wire, so that the writer often
// queues while the drain is between taking and settling a request.
void Envia() {
    for (volatile int k = 0; k < 2000; k = k + 1) {
    }
}

void Limpa() {
    for (int slot : SLOTS) {
        Write_Registro_RS485[slot].Flag = 0;
        Write_Registro_RS485[slot].Retry = 3;
        Write_Registro_RS485[slot].Value = 0;
        Read_Registro_RS485[slot].Value = 0;
    }
}

// Runs a writer that queues 1..valores into every slot (round robin) and a drain
// that fails a share of its attempts. A final value is never given up by the
// drain's own choice: that is the legitimate way a value may go unsent.
// falhas_em_4: how many of every 4 attempts fail (on average).
Resultado Executa(int valores, std::uint32_t semente, unsigned falhas_em_4) {
    Limpa();
    Resultado res;
    std::atomic<bool> escritor_terminou{false};
    std::atomic<int> prontos{0};
    std::atomic<int> passes{0};
    auto largada = [&prontos] {  // both threads start together
        prontos.fetch_add(1);
        while (prontos.load() < 2)
            std::this_thread::yield();
    };

    std::thread escritor([&] {
        largada();
        for (int v = 1; v <= valores; ++v) {
            Queue_Write(SLOTS[v % N_SLOTS], v, EQ_TQ4);
            if (v % 16 == 0) {  // let the drain finish a pass now and then, however busy the machine
                const int visto = passes.load();
                while (passes.load() == visto)
                    std::this_thread::yield();
            }
        }
        escritor_terminou.store(true);
    });

    std::thread dreno([&] {
        Lcg rng{semente};
        largada();
        for (;;) {
            const bool terminou = escritor_terminou.load();
            bool algum = false;
            for (int i = 0; i < N_SLOTS; ++i) {
                Write_Pendente p;
                if (!Take_Write(SLOTS[i], p))
                    continue;
                algum = true;
                res.enviados[i].push_back(p.Value);
                Envia();
                const bool ultimo = p.Value > valores - N_SLOTS;  // the last value of its slot
                const bool falha = (rng.next() >> 16) % 4 < falhas_em_4 && !(ultimo && p.Retry == 0);
                if (falha) {
                    if (Write_Failed(p))
                        ++res.desistencias[i];
                } else {
                    Write_Done(p);
                }
            }
            passes.fetch_add(1);
            // Stop after a full quiet pass that began after the writer was done.
            if (terminou && !algum)
                break;
        }
    });

    escritor.join();
    dreno.join();
    return res;
}

void Verifica(const Resultado& res, int valores) {
    std::size_t envios = 0;
    int desistencias = 0;
    for (int i = 0; i < N_SLOTS; ++i) {
        envios += res.enviados[i].size();
        desistencias += res.desistencias[i];
    }
    std::cout << "queued " << valores << ", sent " << envios << ", given up " << desistencias << "\n";
    for (int i = 0; i < N_SLOTS; ++i) {
        SCOPED_TRACE(::testing::Message() << "slot " << SLOTS[i]);
        const auto& e = res.enviados[i];
        ASSERT_FALSE(e.empty());
        for (std::size_t k = 1; k < e.size(); ++k)
            ASSERT_LE(e[k - 1], e[k]) << "an older value was sent after a newer one at send " << k;
        for (int v : e)
            ASSERT_EQ(v % N_SLOTS, i) << "value " << v << " belongs to another slot";
        // The last value queued for the slot is eventually sent.
        int ultimo = 0;
        for (int v = 1; v <= valores; ++v)
            if (v % N_SLOTS == i)
                ultimo = v;
        EXPECT_EQ(e.back(), ultimo);
        EXPECT_EQ(Write_Registro_RS485[SLOTS[i]].Flag.load(), 0u);
        EXPECT_FALSE(Write_Pending(SLOTS[i]));
        EXPECT_EQ(Read_Registro_RS485[SLOTS[i]].Value.load(), ultimo);
    }
}

}  // namespace

TEST(write_queue_threads, NoValueLostWhileEveryAttemptSucceeds) {
    Inicializa_Mapa_Registros();
    constexpr int valores = 4000;
    const Resultado res = Executa(valores, 1u, 0u);
    Verifica(res, valores);
}

TEST(write_queue_threads, NoValueLostWithFailuresAndGiveUps) {
    Inicializa_Mapa_Registros();
    constexpr int valores = 4000;
    for (std::uint32_t semente : {7u, 1234u, 99991u}) {
        SCOPED_TRACE(semente);
        const Resultado res = Executa(valores, semente, 3u);  // three attempts in four fail
        Verifica(res, valores);
    }
}

// Many short rounds, each ending with a quiet table: the last value queued in
// every round must have been sent. Attempts fail often but are never given up,
// so nothing may go unsent.
TEST(write_queue_threads, LastValueOfEveryRoundIsSent) {
    Inicializa_Mapa_Registros();
    Limpa();
    constexpr int rodadas = 300;
    constexpr int por_rodada = 12;
    std::array<std::atomic<int>, N_SLOTS> ultimo_enfileirado{};
    std::atomic<int> fechada{0};     // last round the writer has finished queuing
    std::atomic<int> confirmada{0};  // last round the drain has checked
    std::atomic<int> passes{0};
    int perdidos = 0;
    int envios = 0;

    std::thread escritor([&] {
        int v = 0;
        for (int r = 1; r <= rodadas; ++r) {
            for (int k = 1; k <= por_rodada; ++k) {
                ++v;
                Queue_Write(SLOTS[v % N_SLOTS], v, EQ_TQ9);
                ultimo_enfileirado[v % N_SLOTS].store(v);
                if (k % 4 == 0) {
                    const int visto = passes.load();
                    while (passes.load() == visto)
                        std::this_thread::yield();
                }
            }
            fechada.store(r);
            while (confirmada.load() != r)
                std::this_thread::yield();
        }
    });

    std::thread dreno([&] {
        Lcg rng{4242u};
        std::array<int, N_SLOTS> ultimo_enviado{};
        for (;;) {
            const int r = fechada.load();
            bool algum = false;
            for (int i = 0; i < N_SLOTS; ++i) {
                Write_Pendente p;
                if (!Take_Write(SLOTS[i], p))
                    continue;
                algum = true;
                ++envios;
                ultimo_enviado[i] = p.Value;
                Envia();
                if (p.Retry > 0 && (rng.next() >> 16) % 2 == 0)
                    Write_Failed(p);  // with retries left: never given up
                else
                    Write_Done(p);
            }
            passes.fetch_add(1);
            if (!algum && r > confirmada.load()) {
                // A quiet pass that began after round r was closed.
                for (int i = 0; i < N_SLOTS; ++i)
                    if (ultimo_enviado[i] != ultimo_enfileirado[i].load())
                        ++perdidos;
                confirmada.store(r);
                if (r == rodadas)
                    break;
            }
        }
    });

    escritor.join();
    dreno.join();
    std::cout << "rounds " << rodadas << ", sent " << envios << "\n";
    EXPECT_EQ(perdidos, 0);
    for (int slot : SLOTS)
        EXPECT_FALSE(Write_Pending(slot));
}

TEST(write_queue_threads, CancelRacingWithTheWriterNeverLeavesAHalfPublishedRequest) {
    Inicializa_Mapa_Registros();
    Limpa();
    const int slot = SLOTS[0];
    constexpr int valores = 4000;
    std::atomic<bool> terminou{false};
    std::atomic<int> voltas{0};
    std::thread escritor([&] {
        for (int v = 1; v <= valores; ++v) {
            Queue_Write(slot, v, EQ_TQ4);
            if (v % 16 == 0) {
                const int vista = voltas.load();
                while (voltas.load() == vista)
                    std::this_thread::yield();
            }
        }
        terminou.store(true);
    });
    int ultimo_visto = 0;
    int tomados = 0;
    while (!terminou.load()) {
        voltas.fetch_add(1);
        Write_Pendente p;
        if (Take_Write(slot, p)) {
            ASSERT_GE(p.Value, ultimo_visto);
            ASSERT_GE(p.Retry, 0);
            ASSERT_LE(p.Retry, 3);
            ultimo_visto = p.Value;
            ++tomados;
        }
        Cancel_Write(slot);
    }
    escritor.join();
    std::cout << "queued " << valores << ", taken between cancels " << tomados << "\n";
    // After the writer's last request, a cancel clears it and nothing is left.
    Cancel_Write(slot);
    EXPECT_FALSE(Write_Pending(slot));
    EXPECT_EQ(Write_Registro_RS485[slot].Value.load(), valores);
}
