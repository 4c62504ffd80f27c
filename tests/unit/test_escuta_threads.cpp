// The monitor's recorder shared by the thread that polls and the GUI thread:
// exchanges recorded while the window takes them and while the monitor is
// attached and detached are neither lost nor duplicated, and the queue stays
// within its bound. Runs under ThreadSanitizer.

#include "modbus/Escuta_Modbus.h"
#include "modbus/ModbusClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

namespace {

// A relay that answers every read of one register with 42.
class Linha_Resposta : public ModbusTransport {
public:
    void open() override { aberta_ = true; }
    void close() override { aberta_ = false; }
    bool isOpen() const override { return aberta_; }
    void send(const std::vector<uint8_t>& pedido) override {
        std::vector<uint8_t> r = {pedido[0], 3, 2, 0, 42};
        const uint16_t crc = modbus_crc16(r.data(), r.size());
        r.push_back(static_cast<uint8_t>(crc));
        r.push_back(static_cast<uint8_t>(crc >> 8));
        pendente_.assign(r.begin(), r.end());
    }
    std::vector<uint8_t> receive(std::size_t count, double) override {
        std::vector<uint8_t> out;
        while (out.size() < count && !pendente_.empty()) {
            out.push_back(pendente_.front());
            pendente_.pop_front();
        }
        return out;
    }

private:
    std::deque<uint8_t> pendente_;
    bool aberta_ = true;
};

TEST(EscutaThreads, ExchangesOfTheWorkerReachTheWindowOnceEach) {
    Escuta_Modbus escuta(500);
    std::atomic<bool> fim{false};
    std::atomic<long long> feitas{0};
    // The worker starts polling once the GUI loop runs: a worker done before
    // the GUI's first turn (a busy machine) would test nothing.
    std::atomic<bool> gui_pronta{false};
    std::thread worker([&] {
        ModbusClient client(std::make_unique<Linha_Resposta>(), ModbusClient::Mode::RTU);
        client.connect();
        while (!gui_pronta.load())
            std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            EXPECT_EQ(client.read_holdingregisters(i % 100, 1), std::vector<int>{42});
            ++feitas;
        }
        fim = true;
    });

    // The GUI: shows and hides the window, takes batches while shown.
    uint64_t tomadas = 0, ultima = 0;
    bool em_ordem = true;
    for (int volta = 0; !fim.load(); ++volta) {
        Escuta_Modbus::Anexa(volta % 3 == 2 ? nullptr : &escuta);
        gui_pronta = true;
        for (const Troca_Modbus& t : escuta.Retira()) {
            em_ordem =
                em_ordem && t.sequencia > ultima && t.resultado == Troca_Modbus::Resultado::Resposta && t.funcao == 3;
            ultima = t.sequencia;
            ++tomadas;
        }
        EXPECT_LE(escuta.Pendentes(), 500u);
        std::this_thread::yield();
    }
    worker.join();
    Escuta_Modbus::Anexa(nullptr);
    tomadas += escuta.Retira().size();

    EXPECT_TRUE(em_ordem);
    EXPECT_GT(tomadas, 0u);
    // Every exchange recorded was taken or counted as dropped: the sequence
    // numbers handed out are exactly those.
    const uint64_t gravadas = tomadas + escuta.Descartadas();
    EXPECT_LE(gravadas, static_cast<uint64_t>(feitas.load()));
    Troca_Modbus marca;
    escuta.Registra(std::move(marca));
    EXPECT_EQ(escuta.Retira().back().sequencia, gravadas + 1);
}

}  // namespace
