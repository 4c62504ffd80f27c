// Statistics resets made on the GUI thread while the worker updates the same
// group (the extremes, a band table, a timer).
//
// First, every update and every reset of a group waits while that group's lock
// is held, so the two never interleave. Then the interleaving itself: each
// round prepares the group, and the worker runs one update while the GUI thread
// runs one reset at nearly the same moment, from a shared start flag with a
// varying head start. Whichever comes first, the round's result is the same;
// an update that loaded its entries before the reset and stored them after it
// leaves a value no order of the two can give. The rounds need both threads on
// a core at once, so on a busy machine they may miss a missing lock; the first
// test never does.

#include "TempoLocal.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>

using namespace tq::records;

namespace {

using Relogio = std::chrono::steady_clock;

// Busy wait of about n short steps: shifts one side's start against the other's.
void Adianta(int n) {
    for (volatile int i = 0; i < n; i = i + 1) {
    }
}

struct Corrida {
    std::function<void()> prepara;   // both threads idle
    std::function<void()> atualiza;  // worker thread
    std::function<void()> reseta;    // GUI thread
    // The group after both ran: empty when it is a result of either order,
    // otherwise what is wrong.
    std::function<std::string()> confere;
};

// Runs rounds for about `segundos` (at least 2000 of them); returns the first
// wrong result, or an empty text, and the number of rounds run.
std::string Disputa(const Corrida& c, double segundos, long& rodadas) {
    std::atomic<int> rodada{0};     // the worker's start flag: round number
    std::atomic<int> terminada{0};  // the last round the worker finished
    std::atomic<bool> fim{false};
    std::atomic<int> atraso_worker{0};

    std::thread worker([&] {
        int vista = 0;
        while (true) {
            int r;
            for (int giros = 0; (r = rodada.load(std::memory_order_acquire)) == vista; ++giros) {
                if (fim.load())
                    return;
                if (giros > 5000)
                    std::this_thread::yield();  // two cores shared with other work
            }
            vista = r;
            Adianta(atraso_worker.load());
            c.atualiza();
            terminada.store(r, std::memory_order_release);
        }
    });

    std::mt19937 aleatorio(12345);
    std::uniform_int_distribution<int> atraso(0, 200);
    std::string erro;
    const auto limite = Relogio::now() + std::chrono::duration<double>(segundos);
    rodadas = 0;
    for (int r = 1; erro.empty() && (rodadas < 2000 || Relogio::now() < limite); ++r) {
        c.prepara();
        atraso_worker.store(atraso(aleatorio));
        const int atraso_gui = atraso(aleatorio);
        rodada.store(r, std::memory_order_release);
        Adianta(atraso_gui);
        c.reseta();
        for (int giros = 0; terminada.load(std::memory_order_acquire) != r; ++giros)
            if (giros > 5000)
                std::this_thread::yield();
        erro = c.confere();
        ++rodadas;
    }
    fim = true;
    worker.join();
    return erro;
}

long long Segundos_Timer(const Timer_RESF_Dic& t) { return ((t.Dia * 24 + t.Horas) * 60 + t.Minuto) * 60 + t.Segundos; }

class EstatisticasThreads : public ::testing::Test {
protected:
    void SetUp() override {
        Inicializa_Mapa_Registros();
        char modelo[] = "/tmp/tq_records_threads_XXXXXX";
        ASSERT_NE(::mkdtemp(modelo), nullptr);
        base_ = modelo;
        Set_Diretorio_Registros(base_);  // event lines of the live extremes check
        Zera_Estatisticas();
        for (int s = 0; s < 4; ++s) {
            auto& r = Read_Registro_RS485[static_cast<std::size_t>(Read_TQ4_TEMP_S1 + s)];
            r.Maxima = 0;
            r.Minima = 2000;
            r.Value = 0;
        }
    }
    void TearDown() override {
        Zera_Estatisticas();
        Set_Diretorio_Registros({});
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    static Read_Registro& S1() { return Read_Registro_RS485[Read_TQ4_TEMP_S1]; }
    static int Registro_S1() { return S1().Registry; }

    const double T0 = Local(2024, 3, 14, 10, 0, 0);
    const long long K0 = Chave_Tempo(T0);
    std::filesystem::path base_;
};

TEST_F(EstatisticasThreads, UpdatesAndResetsWaitForTheGroupsLock) {
    struct Caso {
        const char* nome;
        std::mutex& trava;
        std::function<void()> prepara;
        std::function<void()> opera;
        std::function<long long()> estado;  // changes when the operation went through
    };
    auto timer_resf = [] { return Segundos_Timer(TIMER_TQ4_RESF) * 1000 + TIMER_TQ4_RESF.Anterior % 1000; };
    auto timer_trafo = [] {
        const Timer_TRAFO_Dic& t = TIMER_TQ4_TRAFO;
        return (((t.Dia * 24 + t.Horas) * 60 + t.Minuto) * 60 + t.Segundos) * 1000 + t.Anterior % 1000;
    };
    auto faixa_s1 = [] { return TEMPERATURA_TQ4_S1[TEMP_TOTAL] * 1000 + TEMPERATURA_TQ4_S1[TEMP_ANTERIOR] % 1000; };
    auto extremos_s1 = [] { return S1().Minima * 10000LL + S1().Maxima; };
    auto timers_em_uso = [&] {
        for (auto* f : {&TIMER_TQ4_RESF.Horas, &TIMER_TQ4_TRAFO.Horas})
            *f = 5;
        TIMER_TQ4_RESF.Anterior = K0;
        TIMER_TQ4_TRAFO.Anterior = K0;
    };
    auto faixa_em_uso = [&] {
        TEMPERATURA_TQ4_S1[TEMP_ANTERIOR] = K0;
        TEMPERATURA_TQ4_S1[TEMP_TOTAL] = 3600;
    };
    auto extremos_em_uso = [] {
        S1().Value = 300;
        S1().Minima = 400;
        S1().Maxima = 250;
    };
    const int ventilacao = Read_Registro_RS485[Read_TQ4_ST_TAR].Registry;
    const std::string liga = Formata_Linha_Log(1, ventilacao, 1, T0);
    const std::string desliga = Formata_Linha_Log(1, ventilacao, 0, T0 + 600);
    const Caso casos[] = {
        {"fan timer step", TIMER_TQ4_RESF.Trava, timers_em_uso, [&] { Passo_Timer(TIMER_TQ4_RESF, K0 + 60, true); },
         timer_resf},
        {"fan timer sum", TIMER_TQ4_RESF.Trava, timers_em_uso, [] { Soma_Timer(TIMER_TQ4_RESF, 61); }, timer_resf},
        {"fan timer replay", TIMER_TQ4_RESF.Trava, timers_em_uso,
         [&] {
             Mudanca_Registrada({liga, desliga});
         },
         timer_resf},
        {"Reset Horimetro da Ventilacao", TIMER_TQ4_RESF.Trava, timers_em_uso, Reset_Horimetro_Ventilacao_TQ4,
         timer_resf},
        {"transformer timer step", TIMER_TQ4_TRAFO.Trava, timers_em_uso,
         [&] { Passo_Timer(TIMER_TQ4_TRAFO, K0 + 60, true); }, timer_trafo},
        {"transformer timer reset", TIMER_TQ4_TRAFO.Trava, timers_em_uso, [] { Zera_Timer(TIMER_TQ4_TRAFO); },
         timer_trafo},
        {"band step", TEMPERATURA_TQ4_S1.Trava, faixa_em_uso, [&] { Passo_Faixa(TEMPERATURA_TQ4_S1, K0 + 60, 253); },
         faixa_s1},
        {"band table reset", TEMPERATURA_TQ4_S1.Trava, faixa_em_uso, [] { TEMPERATURA_TQ4_S1.Zera(); }, faixa_s1},
        {"live extremes", Trava_Extremos(), extremos_em_uso,
         [&] { Verifica_Temperaturas_Atingida(Read_TQ4_TEMP_S1, T0); }, extremos_s1},
        {"replayed extremes", Trava_Extremos(), extremos_em_uso,
         [&] { Verifica_Valor_Temparatura(Registro_S1(), 200, T0); }, extremos_s1},
        {"Reset Temperatura Minima", Trava_Extremos(), extremos_em_uso, [] { Reset_Temperatura_Minima_TQ4(true); },
         extremos_s1},
        {"Reset Temperatura Maxima", Trava_Extremos(), extremos_em_uso, [] { Reset_Temperatura_Maxima_TQ4(true); },
         extremos_s1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Zera_Estatisticas();
        c.prepara();
        const long long antes = c.estado();
        std::future<void> feito;
        {
            std::lock_guard<std::mutex> segura(c.trava);
            feito = std::async(std::launch::async, c.opera);
            EXPECT_EQ(feito.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
                << "went through while the group was held";
            EXPECT_EQ(c.estado(), antes);
        }
        feito.get();
        EXPECT_NE(c.estado(), antes) << "the operation changed nothing once the group was free";
    }
}

TEST_F(EstatisticasThreads, FanTimerResetIsNeverUndoneByATimerStep) {
    // A step one minute after the last reading, against "Reset Horimetro da
    // Ventilacao": either order ends with the timer at zero.
    Corrida c;
    c.prepara = [&] {
        Timer_RESF_Dic& t = TIMER_TQ4_RESF;
        t.Dia = 2;
        t.Horas = 5;
        t.Minuto = 59;
        t.Segundos = 30;
        t.Anterior = K0;
    };
    c.atualiza = [&] { Passo_Timer(TIMER_TQ4_RESF, K0 + 60, true); };
    c.reseta = [] { Reset_Horimetro_Ventilacao_TQ4(); };
    c.confere = [&]() -> std::string {
        const Timer_RESF_Dic& t = TIMER_TQ4_RESF;
        const long long a = t.Anterior;
        if (Segundos_Timer(t) != 0 || (a != 0 && a != K0 + 60)) {
            std::ostringstream s;
            s << "fan timer after the reset: " << t.Dia << " d " << t.Horas << " h " << t.Minuto << " min "
              << t.Segundos << " s, Anterior " << a;
            return s.str();
        }
        return {};
    };
    long rodadas = 0;
    EXPECT_EQ(Disputa(c, 0.5, rodadas), "") << "after " << rodadas << " rounds";
}

TEST_F(EstatisticasThreads, BandTableResetIsNeverUndoneByABandStep) {
    // A sensor-1 reading of 25.3 degrees one minute after the last, against a
    // reset of the band table: either order ends with every entry but Anterior at 0.
    temp_Dic& B = TEMPERATURA_TQ4_S1;
    Corrida c;
    c.prepara = [&] {
        B[TEMP_ANTERIOR] = K0;
        B[TEMP_TOTAL] = 7200;
        B["20-30"] = 3600;
        B["10-20"] = 3600;
    };
    c.atualiza = [&] { Passo_Faixa(B, K0 + 60, 253); };
    c.reseta = [&] { B.Zera(); };
    c.confere = [&]() -> std::string {
        for (std::size_t i = TEMP_TOTAL; i < TEMP_DIC_TAMANHO; ++i)
            if (B[i].load() != 0)
                return "band table after the reset: " + std::string(temp_Dic_Chaves[i]) + " = " +
                       std::to_string(B[i].load());
        const long long a = B[TEMP_ANTERIOR];
        if (a != 0 && a != K0 + 60)
            return "band table after the reset: Anterior = " + std::to_string(a);
        return {};
    };
    long rodadas = 0;
    EXPECT_EQ(Disputa(c, 0.5, rodadas), "") << "after " << rodadas << " rounds";
}

TEST_F(EstatisticasThreads, ExtremesResetIsNeverUndoneByAReplayedReading) {
    // The relay reads 30.0 degrees now; a replayed history reading of 100.0
    // (minimum case) or 20.0 (maximum case) meets "Reset Temperatura Minima" /
    // "Maxima". Reset first: the replayed value is no new extreme against 30.0.
    // Replay first: the reset takes 30.0 anyway. Either order leaves 30.0.
    struct Caso {
        const char* nome;
        int replay;
        std::function<void()> reset;
        std::atomic<int> Read_Registro::*campo;
        int antes;
    };
    const Caso casos[] = {
        {"minimum", 1000, [] { Reset_Temperatura_Minima_TQ4(true); }, &Read_Registro::Minima, 2000},
        {"maximum", 200, [] { Reset_Temperatura_Maxima_TQ4(true); }, &Read_Registro::Maxima, 0},
    };
    // 30.0 degrees read from the scanned relay.
    S1().Value = 300;
    Verifica_Temperaturas_Atingida(Read_TQ4_TEMP_S1, T0);
    for (const auto& k : casos) {
        SCOPED_TRACE(k.nome);
        Corrida c;
        c.prepara = [&] {
            S1().Value = 300;
            (S1().*k.campo) = k.antes;
            TEMPERATURA_TQ4_S1.Zera();
        };
        c.atualiza = [&] { Verifica_Valor_Temparatura(Registro_S1(), k.replay, T0); };
        c.reseta = k.reset;
        c.confere = [&]() -> std::string {
            const int v = (S1().*k.campo).load();
            return v == 300 ? std::string() : std::string(k.nome) + " after the reset: " + std::to_string(v);
        };
        long rodadas = 0;
        EXPECT_EQ(Disputa(c, 0.5, rodadas), "") << "after " << rodadas << " rounds";
    }
}

}  // namespace
