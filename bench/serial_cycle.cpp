// One serial read cycle of the TQ4 (the poll engine's Scan_Equipamentos_Serial,
// with the link's real pauses) against a libmodbus RTU slave on a socat
// pseudo-terminal pair, against its floor: the pauses the cycle prescribes for
// the read slots enabled in the register table plus the bytes of its requests
// and answers at the configured line settings. A pseudo-terminal has no line
// time, so the slave answers each request after the time its request and
// answer would take on the line.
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

}  // namespace

int main(int argc, char** argv) {
    const int ciclos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QCoreApplication app(argc, argv);  // the serial port's notifiers need one, as in the program
    const int aquecimento = 3;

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

    int rc = 0;
    {
        // The program's own line settings and TQ4 unit; only the port is this pair's.
        Supervisorio_Modbus link(base / "work");
        link.Set_SerialPort(par.pathA());
        const int unidade = link.Get_Address_TQ4();
        const int baud = link.Get_BaudRate_Valor();
        const double bits = Bits_Por_Caractere(link);

        ModbusRtuPeer escravo(par.pathB(), unidade, MappingSizes{0, 0, 256, 0}, baud);
        if (!escravo.ok()) {
            std::fprintf(stderr, "RTU slave: %s\n", escravo.error().c_str());
            fs::remove_all(base);
            return 1;
        }
        const double tempo_linha = (BYTES_PEDIDO + BYTES_RESPOSTA) * bits / baud;
        escravo.setReplyDelay(tempo_linha);

        // The TQ4 in the scan, as Play leaves the table.
        PollEngine engine(link);
        Configura_Valores_Iniciais();
        Configura_Endereco_Equipamento();
        Desabilita_leitura_TQ3(false);
        Desabilita_leitura_TQ9(false);
        Configura_Endereco_TQ4(unidade);
        Desabilita_leitura_TQ4(true);
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
            Cancel_Write(n);
        engine.Set_Scan_Equipamento_TQ4 = true;
        engine.Scan_Equipamento(true);
        // As the worker starts a serial scan.
        engine.Eddress_Show = 1;
        link.viewAddress = 1;
        if (!link.conect_Serial()) {
            std::fprintf(stderr, "cannot open %s\n", par.pathA().c_str());
            fs::remove_all(base);
            return 1;
        }

        std::vector<double> medidos, razoes, medidos_aberto, razoes_aberto;
        Escuta_Modbus escuta;
        std::atomic<bool> fim{false};
        std::size_t tomadas = 0;
        std::thread janela([&] {  // the monitor window's timer
            while (!fim.load()) {
                tomadas += escuta.Retira().size();
                std::this_thread::sleep_for(std::chrono::milliseconds(INTERVALO_MONITOR_MS));
            }
        });
        Piso piso;
        long long soma_lida = 0, soma_escravo = 0;
        long long falhas = 0, leituras = 0;
        for (int c = 0; c < aquecimento + 2 * ciclos; ++c) {
            const bool aberto = c % 2 == 1;
            Escuta_Modbus::Anexa(aberto ? &escuta : nullptr);
            for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
                escravo.setHoldingRegister(Read_Registro_RS485[n].Registry, Valor_Escravo(n, c));
            const Piso p = Piso_Do_Ciclo(engine.Eddress_Show.load(), bits, baud);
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
            (aberto ? medidos_aberto : medidos).push_back(s);
            (aberto ? razoes_aberto : razoes).push_back(s / p.total());
            piso = p;
            leituras += Msg_TQ4_RX.load() - rx0;
            falhas += Msg_TQ4_Error.load() - erro0;
            for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n)
                if (Read_Registro_RS485[n].Enable.load()) {
                    soma_lida += Read_Registro_RS485[n].Value.load();
                    soma_escravo += Valor_Escravo(n, c);
                }
        }
        engine.Scan_Equipamento(false);
        Escuta_Modbus::Anexa(nullptr);
        fim = true;
        janela.join();
        tomadas += escuta.Retira().size();
        std::printf("TQ4 at unit %d: %d read slots enabled, line %d baud, %.0f bits per character\n", unidade,
                    piso.leituras, baud, bits);
        std::printf("floor per cycle: %.3f ms = pauses %.3f ms + %d bytes on the wire %.3f ms\n", piso.total() * 1e3,
                    piso.pausas * 1e3, piso.leituras * (BYTES_PEDIDO + BYTES_RESPOSTA), piso.fio * 1e3);
        std::printf("the slave answers %.3f ms after each request (the line time of request and answer)\n",
                    tempo_linha * 1e3);
        std::printf("measured cycle: median %.3f ms (min %.3f, max %.3f) over %d cycles after %d warm-up\n",
                    Mediana(medidos) * 1e3, *std::min_element(medidos.begin(), medidos.end()) * 1e3,
                    *std::max_element(medidos.begin(), medidos.end()) * 1e3, ciclos, aquecimento);
        std::printf("monitor closed: median %.3f ms, ratio %.3f\n", Mediana(medidos) * 1e3, Mediana(razoes));
        std::printf("monitor open:   median %.3f ms, ratio %.3f (%d cycles, alternating with the closed ones)\n",
                    Mediana(medidos_aberto) * 1e3, Mediana(razoes_aberto), ciclos);
        std::printf("open over closed: %.3f\n", Mediana(razoes_aberto) / Mediana(razoes));
        std::printf("exchanges the open monitor took: %zu\n", tomadas);
        std::printf("readings %lld (expected %lld), failed %lld; checksum read %lld, slave %lld\n", leituras,
                    static_cast<long long>(piso.leituras) * 2 * ciclos, falhas, soma_lida, soma_escravo);
        if (soma_lida != soma_escravo || falhas != 0 ||
            leituras != static_cast<long long>(piso.leituras) * 2 * ciclos) {
            std::fprintf(stderr, "the cycles did not read what the slave holds: no ratio\n");
            rc = 1;
        } else {
            std::printf("ratio=%.3f\n", Mediana(razoes));
        }
    }
    fs::remove_all(base);
    return rc;
}
