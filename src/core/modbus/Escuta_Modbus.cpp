/*
 * Keeps a bounded record of Modbus exchanges for a monitor and turns them into text. Registra
 * numbers each exchange and queues it, and Retira empties the queue in one step; the queue and
 * both counters share one mutex. The client fills in the frames of an exchange, has Le_Pedido
 * decode the request and, if the exchange threw, has Classifica pick the outcome from the
 * exception and the reply bytes. The Texto functions only format what they are given and take no
 * lock.
 */
#include "Escuta_Modbus.h"

#include "ModbusException.h"

Escuta_Modbus& Escuta_Modbus::Global() {
    // Never destroyed: a worker may still finish an exchange while the program ends.
    static Escuta_Modbus* const global = new Escuta_Modbus();
    return *global;
}

void Escuta_Modbus::Registra(Troca_Modbus&& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbered under the lock, so queue order and number order agree; a dropped exchange shows as
    // a gap in the numbers.
    t.sequencia = proxima_++;
    // With a capacity of 3 and exchanges 1, 2, 3 waiting, recording 4 drops 1 and leaves 2, 3, 4.
    if (fila_.size() >= capacidade_) {
        fila_.pop_front();
        ++descartadas_;
    }
    fila_.push_back(std::move(t));
}

std::deque<Troca_Modbus> Escuta_Modbus::Retira() {
    std::deque<Troca_Modbus> out;
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping moves no single exchange, so the polling thread is held up only briefly however
    // many wait. The counters carry on.
    out.swap(fila_);
    return out;
}

std::size_t Escuta_Modbus::Pendentes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fila_.size();
}

uint64_t Escuta_Modbus::Descartadas() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return descartadas_;
}

void Escuta_Modbus::Le_Pedido(Troca_Modbus& t) {
    const std::size_t u = t.tcp ? 6 : 0;  // the unit byte; the PDU follows it
    const std::vector<uint8_t>& p = t.pedido;
    // t.tcp and t.pedido must be set before. A shorter frame leaves the fields as they were.
    if (p.size() < u + 2)
        return;
    t.unidade = p[u];
    t.funcao = p[u + 1];
    if (p.size() >= u + 6) {
        // High byte first: 01 03 00 0A 00 01 gives unit 1, function 3, register 10, quantity 1.
        t.registro = static_cast<uint16_t>(p[u + 2] << 8 | p[u + 3]);
        t.quantidade = static_cast<uint16_t>(p[u + 4] << 8 | p[u + 5]);
    }
}

namespace {

// The exception code of an exception reply, 0 when `r` is none.
uint8_t Codigo_Excecao(const Troca_Modbus& t) {
    const std::size_t f = t.tcp ? 7 : 1;
    const std::vector<uint8_t>& r = t.resposta;
    // The size test covers the code byte too. The RTU reply 01 83 02 gives 2.
    if (r.size() > f + 1 && (r[f] & 0x80))
        return r[f + 1];
    return 0;
}

std::string Bytes_Recebidos(std::size_t n) {
    return n == 1 ? std::string("1 byte recebido") : std::to_string(n) + " bytes recebidos";
}

}  // namespace

void Escuta_Modbus::Classifica(const std::exception& erro, Troca_Modbus& t) {
    using R = Troca_Modbus::Resultado;
    t.motivo.clear();
    // Tested before the reply bytes are looked at, so an exception reply from the wrong unit
    // counts as refused and not as the relay's exception.
    if (dynamic_cast<const InvalidReplyException*>(&erro)) {
        t.resultado = R::Recusada;
        t.motivo = erro.what();
    } else if (dynamic_cast<const CRCCheckFailedException*>(&erro)) {
        t.resultado = R::Erro_CRC;
    } else if (dynamic_cast<const TransportError*>(&erro) || dynamic_cast<const InputFloodException*>(&erro)) {
        t.resultado = R::Falha_Link;
        t.motivo = erro.what();
    } else if (const uint8_t codigo = Codigo_Excecao(t); codigo != 0 && dynamic_cast<const ModbusException*>(&erro) &&
                                                         !dynamic_cast<const TimeoutError*>(&erro)) {
        t.resultado = R::Excecao;
        t.codigo_excecao = codigo;
    } else if (t.resposta.empty()) {
        // The TCP time-out is a plain runtime_error, so the empty reply identifies it here.
        t.resultado = R::Tempo_Esgotado;
    } else {
        // A reply cut short: the RTU time-out with part of it, or a TCP reply
        // shorter than its header or than its length field.
        t.resultado = R::Erro_Comprimento;
        t.motivo = Bytes_Recebidos(t.resposta.size());
    }
}

std::string Texto_Funcao(uint8_t funcao) {
    static const char* const nomes[] = {
        nullptr,           "Ler bobinas",      "Ler entradas", "Ler registros", "Ler registros de entrada",
        "Escrever bobina", "Escrever registro"};
    const char* nome = nullptr;
    if (funcao < sizeof nomes / sizeof nomes[0])
        nome = nomes[funcao];
    else if (funcao == 15)
        nome = "Escrever bobinas";
    else if (funcao == 16)
        nome = "Escrever registros";
    // The code comes first even without a name: 3 gives "03 Ler registros", 7 gives "07".
    const std::string codigo = Texto_Hex({funcao});
    return nome ? codigo + " " + nome : codigo;
}

std::string Texto_Resultado(const Troca_Modbus& t) {
    using R = Troca_Modbus::Resultado;
    switch (t.resultado) {
    case R::Resposta:
        return "Resposta";
    case R::Excecao: {
        static const char* const textos[] = {"", ": função não suportada", ": endereço inválido", ": valor inválido",
                                             ": falha no escravo"};
        const uint8_t c = t.codigo_excecao;
        return "Exceção " + Texto_Hex({c}) + (c < 5 ? textos[c] : "");
    }
    case R::Tempo_Esgotado:
        return "Tempo esgotado";
    case R::Erro_CRC:
        return "Erro de CRC";
    case R::Erro_Comprimento:
        return "Erro de comprimento: " + t.motivo;
    case R::Recusada:
        return "Resposta recusada: " + t.motivo;
    case R::Falha_Link:
        return "Falha do link: " + t.motivo;
    }
    return {};
}

std::string Texto_Hex(const std::vector<uint8_t>& bytes) {
    static const char* const digitos = "0123456789ABCDEF";
    std::string s;
    // Two digits and a separator per byte.
    s.reserve(bytes.size() * 3);
    for (const uint8_t b : bytes) {
        if (!s.empty())
            s += ' ';
        s += digitos[b >> 4];
        s += digitos[b & 0xF];
    }
    return s;
}
