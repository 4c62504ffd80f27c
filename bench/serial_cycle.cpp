// One serial read cycle of the TQ4 (the poll engine's Scan_Equipamentos_Serial,
// with the link's real pauses) against a libmodbus RTU slave on the other end
// of a pseudo-terminal, against its floor: the pauses the cycle prescribes for
// the read slots enabled in the register table plus the bytes of its requests
// and answers at the configured line settings. A pseudo-terminal has no line
// time, so the slave answers each request after the time its request and
// answer would take on the line.
//
// The same cycles are then run through socat's pseudo-terminal pair, as the
// tests use it, and printed beside: there a relay process wakes up twice per
// exchange, which no line has (about 0.4 ms per exchange on an idle VM).
//
// The cycles alternate between the frame monitor closed (nothing attached to
// the master) and open (a recorder attached, drained every 500 ms by another
// thread as the window's timer does); ratio= is the closed figure, the open
// one is printed beside it.
//
//   serial_cycle [cycles per side, default 30]
#include "ModbusPeers.h"
#include "comm/Defaut_Setup.h"
#include "modbus/Escuta_Modbus.h"
#include "modbus/ModbusClient.h"
#include "poll/PollEngine.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "registers/Equipamentos.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int INTERVALO_MONITOR_MS = 500;  // the monitor window's timer
constexpr int BYTES_PEDIDO = 8;            // unit, function, address, quantity, CRC
constexpr int BYTES_RESPOSTA = 7;          // unit, function, byte count, one register, CRC

struct Piso {
    int leituras = 0;
    double pausas = 0;  // seconds
    double fio = 0;     // seconds
    double total() const { return pausas + fio; }
};

// The floor of the next read cycle, from the table as the cycle will walk it:
// each enabled slot's Sleep, the Inter_Device time where the unit changes.
Piso Piso_Do_Ciclo(int endereco_atual, double bits_por_caractere, int baud) {
    Piso p;
    int endereco = endereco_atual;
    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n) {
        const Read_Registro& r = Read_Registro_RS485[n];
        if (!r.Enable.load())
            continue;
        if (r.Address.load() != endereco) {
            p.pausas += r.Inter_Device.load();
            endereco = r.Address.load();
        }
        p.pausas += r.Sleep.load();
        ++p.leituras;
    }
    p.pausas *= Get_Escala_Pausas();
    p.fio = p.leituras * (BYTES_PEDIDO + BYTES_RESPOSTA) * bits_por_caractere / baud;
    return p;
}

// Characters of the line as the serial transport sets it up: start bit, eight
// data bits, the parity bit, one stop bit or two (one and a half is two here).
double Bits_Por_Caractere(const Supervisorio_Modbus& link) {
    const int paridade = link.Get_Parity() == none ? 0 : 1;
    const int parada = link.Get_StopBits() == one ? 1 : 2;
    return 1 + 8 + paridade + parada;
}

// The slave's values of the TQ4 registers for cycle `c`: different in every
// cycle, so a slot that was not read keeps an old value and spoils the sum.
uint16_t Valor_Escravo(int slot, int c) { return static_cast<uint16_t>(100 + (slot * 37 + c * 11) % 1800); }

// stdout to /dev/null while the cycles print their console lines, and back.
class Silencio {
public:
    Silencio() {
        std::cout.flush();
        std::fflush(stdout);
        salvo_ = ::dup(1);
        const int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, 1);
        ::close(nulo);
    }
    ~Silencio() {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(salvo_, 1);
        ::close(salvo_);
    }

private:
    int salvo_;
};

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Resultado {
    bool ok = false;
    std::string erro;
    Piso piso;
    int unidade = 0, baud = 0;
    double bits = 0, tempo_linha = 0;
    std::vector<double> medidos, razoes, medidos_aberto, razoes_aberto;
    std::size_t tomadas = 0;
    long long soma_lida = 0, soma_escravo = 0, falhas = 0, leituras = 0;
};

// Cycles of the TQ4 through the program's serial link on `porta`, against the
// slave `escravo_em` puts on the other end, alternating the monitor closed and open.
template <typename FazEscravo>
Resultado Mede(const fs::path& base, const std::string& porta, int ciclos, FazEscravo escravo_em) {
    constexpr int aquecimento = 3;
    Resultado res;
    // The program's own line settings and TQ4 unit; only the port is this line's.
    Supervisorio_Modbus link(base / "work");
    link.Set_SerialPort(porta);
    res.unidade = link.Get_Address_TQ4();
    res.baud = link.Get_BaudRate_Valor();
    res.bits = Bits_Por_Caractere(link);

    std::unique_ptr<ModbusRtuPeer> escravo = escravo_em(res.unidade, res.baud);
    if (!escravo->ok()) {
        res.erro = "RTU slave: " + escravo->error();
        return res;
    }
    res.tempo_linha = (BYTES_PEDIDO + BYTES_RESPOSTA) * res.bits / res.baud;
    escravo->setReplyDelay(res.tempo_linha);

    // The TQ4 in the scan, as Play leaves the table.
    PollEngine engine(link);
    Configura_Valores_Iniciais();
    Configura_Endereco_Equipamento();
    Desabilita_leitura_TQ3(false);
    Desabilita_leitura_TQ9(false);
    Configura_Endereco_TQ4(res.unidade);
    Desabilita_leitura_TQ4(true);
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
        Cancel_Write(n);
    engine.Set_Scan_Equipamento_TQ4 = true;
    engine.Scan_Equipamento(true);
    // As the worker starts a serial scan.
    engine.Eddress_Show = 1;
    link.viewAddress = 1;
    if (!link.conect_Serial()) {
        res.erro = "cannot open " + porta;
        return res;
    }

    Escuta_Modbus escuta;
    std::atomic<bool> fim{false};
    std::thread janela([&] {  // the monitor window's timer
        while (!fim.load()) {
            res.tomadas += escuta.Retira().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(INTERVALO_MONITOR_MS));
        }
    });
    for (int c = 0; c < aquecimento + 2 * ciclos; ++c) {
        const bool aberto = c % 2 == 1;
        Escuta_Modbus::Anexa(aberto ? &escuta : nullptr);
        for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
            escravo->setHoldingRegister(Read_Registro_RS485[n].Registry, Valor_Escravo(n, c));
        const Piso p = Piso_Do_Ciclo(engine.Eddress_Show.load(), res.bits, res.baud);
        const long long rx0 = Msg_TQ4_RX.load(), erro0 = Msg_TQ4_Error.load();

        std::chrono::steady_clock::time_point t0, t1;
        {
            Silencio silencio;
            t0 = std::chrono::steady_clock::now();
            engine.Scan_Equipamentos_Serial();
            t1 = std::chrono::steady_clock::now();
        }
        if (c < aquecimento)
            continue;

        const double s = std::chrono::duration<double>(t1 - t0).count();
        (aberto ? res.medidos_aberto : res.medidos).push_back(s);
        (aberto ? res.razoes_aberto : res.razoes).push_back(s / p.total());
        res.piso = p;
        res.leituras += Msg_TQ4_RX.load() - rx0;
        res.falhas += Msg_TQ4_Error.load() - erro0;
        for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n)
            if (Read_Registro_RS485[n].Enable.load()) {
                res.soma_lida += Read_Registro_RS485[n].Value.load();
                res.soma_escravo += Valor_Escravo(n, c);
            }
    }
    engine.Scan_Equipamento(false);
    Escuta_Modbus::Anexa(nullptr);
    fim = true;
    janela.join();
    res.tomadas += escuta.Retira().size();
    res.ok = res.soma_lida == res.soma_escravo && res.falhas == 0 &&
             res.leituras == static_cast<long long>(res.piso.leituras) * 2 * ciclos;
    if (!res.ok)
        res.erro = "the cycles did not read what the slave holds";
    return res;
}

void Imprime(const char* linha, const Resultado& r, int ciclos) {
    std::printf("%s:\n", linha);
    std::printf("  measured cycle: median %.3f ms (min %.3f, max %.3f) over %d cycles\n", Mediana(r.medidos) * 1e3,
                *std::min_element(r.medidos.begin(), r.medidos.end()) * 1e3,
                *std::max_element(r.medidos.begin(), r.medidos.end()) * 1e3, ciclos);
    std::printf("  monitor closed: median %.3f ms, ratio %.3f\n", Mediana(r.medidos) * 1e3, Mediana(r.razoes));
    std::printf("  monitor open:   median %.3f ms, ratio %.3f (%d cycles, alternating with the closed ones)\n",
                Mediana(r.medidos_aberto) * 1e3, Mediana(r.razoes_aberto), ciclos);
    std::printf("  open over closed: %.3f; exchanges the open monitor took: %zu\n",
                Mediana(r.razoes_aberto) / Mediana(r.razoes), r.tomadas);
    std::printf("  readings %lld (expected %lld), failed %lld; checksum read %lld, slave %lld\n", r.leituras,
                static_cast<long long>(r.piso.leituras) * 2 * ciclos, r.falhas, r.soma_lida, r.soma_escravo);
}

}  // namespace

int main(int argc, char** argv) {
    const int ciclos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QCoreApplication app(argc, argv);  // the serial port's notifiers need one, as in the program

    PtyLine linha;
    if (!linha.available()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", linha.error().c_str());
        return 1;
    }
    SocatPair par;
    if (!par.available()) {
        std::fprintf(stderr, "no pseudo-terminal pair: %s\n", par.error().c_str());
        return 1;
    }
    char modelo[] = "/tmp/tq_serial_cycle_XXXXXX";
    if (!::mkdtemp(modelo)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path base = modelo;
    fs::create_directories(base / "work");
    tq::records::Set_Diretorio_Registros(base);

    // The line the ratio is taken on: one pseudo-terminal, the slave on its other end.
    const Resultado direto = Mede(base, linha.path(), ciclos, [&](int unidade, int) {
        return std::make_unique<ModbusRtuPeer>(ModbusRtuPeer::LineEnd{linha.peerFd()}, unidade,
                                               MappingSizes{0, 0, 256, 0});
    });
    // The same through socat's pair of pseudo-terminals, as the tests run: socat
    // relays each frame through its own process, which no RS-485 line has.
    const Resultado socat = Mede(base, par.pathA(), ciclos, [&](int unidade, int baud) {
        return std::make_unique<ModbusRtuPeer>(par.pathB(), unidade, MappingSizes{0, 0, 256, 0}, baud);
    });
    fs::remove_all(base);

    for (const Resultado* r : {&direto, &socat})
        if (!r->ok) {
            std::fprintf(stderr, "%s: no ratio\n", r->erro.c_str());
            return 1;
        }
    const Resultado& r = direto;
    std::printf("TQ4 at unit %d: %d read slots enabled, line %d baud, %.0f bits per character\n", r.unidade,
                r.piso.leituras, r.baud, r.bits);
    std::printf("floor per cycle: %.3f ms = pauses %.3f ms + %d bytes on the wire %.3f ms\n", r.piso.total() * 1e3,
                r.piso.pausas * 1e3, r.piso.leituras * (BYTES_PEDIDO + BYTES_RESPOSTA), r.piso.fio * 1e3);
    std::printf("the slave answers %.3f ms after each request (the line time of request and answer)\n",
                r.tempo_linha * 1e3);
    Imprime("one pseudo-terminal, the slave on its other end", direto, ciclos);
    Imprime("socat's pseudo-terminal pair (a relay process between master and slave)", socat, ciclos);
    std::printf("socat's relay over the direct line (closed): %.3f\n", Mediana(socat.razoes) / Mediana(direto.razoes));
    std::printf("ratio=%.3f\n", Mediana(direto.razoes));
    return 0;
}
