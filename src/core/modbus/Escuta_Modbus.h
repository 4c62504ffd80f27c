#pragma once
// What the frame monitor sees of the bus: every exchange of the Modbus master
// (request, reply, outcome), taken on the thread that polls and handed to the
// window in batches.
//
// While no monitor is attached the master pays one relaxed atomic load of a
// null pointer per exchange (Escuta_Modbus::Anexada). An attached recorder
// keeps the exchanges in a bounded queue under a short lock; the window takes
// them all at once with Retira(), on its own timer.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

struct Troca_Modbus {
    enum class Resultado : uint8_t {
        Resposta,          // a reply that answers the request
        Excecao,           // the relay answered with an exception code
        Tempo_Esgotado,    // nothing came back in time
        Erro_CRC,          // RTU reply with a wrong CRC
        Erro_Comprimento,  // a reply shorter than its function needs, or than it announced
        Recusada,          // a reply that cannot answer this request (unit, function, count ...)
        Falha_Link,        // the port or the connection failed
    };

    uint64_t sequencia = 0;
    int64_t envio_ms = 0;    // wall clock at the request, ms since 1970
    int32_t duracao_us = 0;  // request sent to outcome known
    bool tcp = false;
    uint8_t unidade = 0;
    uint8_t funcao = 0;
    uint16_t registro = 0;
    uint16_t quantidade = 0;  // registers or coils; the value of a single write
    Resultado resultado = Resultado::Resposta;
    uint8_t codigo_excecao = 0;
    std::string motivo;  // why a reply was refused, the link's error
    std::vector<uint8_t> pedido;
    std::vector<uint8_t> resposta;  // what came back, whole or in part; empty on a time-out
};

class Escuta_Modbus {
public:
    // Exchanges kept between two Retira(): as many as the window keeps.
    static constexpr std::size_t CAPACIDADE = 10000;

    explicit Escuta_Modbus(std::size_t capacidade = CAPACIDADE) : capacidade_(capacidade) {}

    // The recorder the master feeds, or nullptr (then nothing is recorded).
    static Escuta_Modbus* Anexada() {
        Escuta_Modbus* e = anexada_.load(std::memory_order_relaxed);
        if (e)
            std::atomic_thread_fence(std::memory_order_acquire);
        return e;
    }
    // Attaches `e` (nullptr detaches). The recorder must outlive every exchange
    // in progress: the program's is Global(), which is never destroyed.
    static void Anexa(Escuta_Modbus* e) { anexada_.store(e, std::memory_order_release); }
    static Escuta_Modbus& Global();

    // Worker: one exchange. Beyond the capacity the oldest waiting one is dropped.
    void Registra(Troca_Modbus&& t);
    // GUI: every exchange recorded since the last call, oldest first.
    std::deque<Troca_Modbus> Retira();
    std::size_t Pendentes() const;
    // Exchanges dropped because nobody took them in time.
    uint64_t Descartadas() const;

    // The outcome of an exchange that threw `erro` (the master's error family),
    // with `resposta` what came back of the reply.
    static void Classifica(const std::exception& erro, Troca_Modbus& t);
    // The request's unit, function, register and count or value, from its frame.
    static void Le_Pedido(Troca_Modbus& t);

private:
    static inline std::atomic<Escuta_Modbus*> anexada_{nullptr};

    const std::size_t capacidade_;
    mutable std::mutex mutex_;
    std::deque<Troca_Modbus> fila_;
    uint64_t proxima_ = 1;
    uint64_t descartadas_ = 0;
};

// Texts of the monitor (UTF-8).
std::string Texto_Funcao(uint8_t funcao);
std::string Texto_Resultado(const Troca_Modbus& t);
// "01 03 00 0A 00 01 A4 08"
std::string Texto_Hex(const std::vector<uint8_t>& bytes);
