// The collector's on-disk queue used as the MQTT side uses it: a poll thread
// appends while the network thread takes the oldest messages and confirms them.
// Every event is taken once, in order, or counted as dropped for the bound (one
// taken and then dropped is not counted).

#include "ColetorTestSupport.h"

#include "coletor/Fila_Disco.h"

#include <gtest/gtest.h>

#include <atomic>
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
