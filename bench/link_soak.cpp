// Soak of the poll loop against a peer that is dropped and restored every
// minute: a Modbus TCP gateway that reboots (the server stops, its port is
// refused, then it listens again), or a serial adapter that is unplugged (the
// pseudo-terminal pair vanishes, then comes back at the same path).
//
//   link_soak [--mode tcp|serial] [--minutes N] [--down SECONDS]
//
// Real pauses and timing. Prints, per drop, how long the scan took to read
// again after the peer was back and how many readings were lost against the
// rate of the quiet time before the drop; last, ratio=<readings got / readings
// expected at that rate without drops>.

#include "comm/Defaut_Setup.h"
#include "poll/PollEngine.h"
#include "records/LogArquivos.h"
#include "registers/Equipamentos.h"

#include "ModbusPeers.h"
#include "VanishingLine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The counters are atomics that the worker thread updates while main reads them, so the sum may
// mix slightly different moments.
long long Leituras() { return Msg_TQ3_RX.load() + Msg_TQ4_RX.load() + Msg_TQ9_RX.load(); }
long long Falhas() { return Msg_TQ3_Error.load() + Msg_TQ4_Error.load() + Msg_TQ9_Error.load(); }

double Segundos(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Sleeps until a fixed moment and returns at once if it has passed, so a slow step does not shift
// the later ones.
void Dorme_Ate(Clock::time_point t) { std::this_thread::sleep_until(t); }

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int Conta(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modo = "tcp";
    double minutos = 10, fora = 10;
    // Arguments are taken in pairs; an unknown option is skipped with its value, and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mode")
            modo = argv[i + 1];
        else if (a == "--minutes")
            minutos = std::atof(argv[i + 1]);
        else if (a == "--down")
            fora = std::atof(argv[i + 1]);
    }
    if (modo != "tcp" && modo != "serial") {
        std::fprintf(stderr, "usage: link_soak [--mode tcp|serial] [--minutes N] [--down SECONDS]\n");
        return 2;
    }

    std::random_device rd;
    const fs::path raiz = fs::temp_directory_path() / ("tq-soak-" + std::to_string(rd()));
    fs::create_directories(raiz / "work");
    tq::records::Set_Diretorio_Registros(raiz);
    Set_Escala_Pausas(1.0);

    // The engine's console lines go to a file: counted at the end.
    std::ofstream console(raiz / "console.txt");
    // Only std::cout is redirected. The results below use printf and still reach the terminal.
    std::streambuf* coutOriginal = std::cout.rdbuf(console.rdbuf());

    Inicializa_Mapa_Registros();
    Configura_Valores_Iniciais();
    Configura_Endereco_Equipamento();
    // Despite the name, the branches below pass true for the models they scan, so false here is
    // the starting state for all three.
    Desabilita_leitura_TQ3(false);
    Desabilita_leitura_TQ4(false);
    Desabilita_leitura_TQ9(false);

    auto link = std::make_unique<Supervisorio_Modbus>(raiz / "work");
    auto engine = std::make_unique<PollEngine>(*link);

    // Only the peers of the chosen mode are created; later steps test these pointers to tell which
    // mode is running.
    std::unique_ptr<ModbusTcpPeer> tcp;
    std::unique_ptr<VanishingLine> linha;
    std::unique_ptr<ModbusRtuPeer> rtu;
    if (modo == "tcp") {
        tcp = std::make_unique<ModbusTcpPeer>(MappingSizes{10, 10, 100, 10});
        for (int n = 0; n < 100; ++n)
            tcp->setHoldingRegister(n, static_cast<uint16_t>(200 + n));
        link->Set_SerialEnable(COM_TCP);
        link->Set_TCP_IP(tcp->host());
        link->Set_PORT_TCP_IP(tcp->port());
        link->Set_Pulling_TCP(1);
        Desabilita_leitura_TQ3(true);
        Desabilita_leitura_TQ4(true);
        Desabilita_leitura_TQ9(true);
        engine->Set_Scan_Equipamento_TQ3 = true;
        engine->Set_Scan_Equipamento_TQ4 = true;
        engine->Set_Scan_Equipamento_TQ9 = true;
    } else {
        // The pair has two ends: the peer opens pathB and the link under test opens pathA.
        linha = std::make_unique<VanishingLine>();
        if (!linha->available()) {
            std::fprintf(stderr, "link_soak: %s\n", linha->error().c_str());
            return 1;
        }
        rtu = std::make_unique<ModbusRtuPeer>(linha->pathB(), 1, MappingSizes{10, 10, 200, 10});
        if (!rtu->ok()) {
            std::fprintf(stderr, "link_soak: %s\n", rtu->error().c_str());
            return 1;
        }
        // Fills registers 29 to 32.
        rtu->setHoldingRegisters(29, {253, 310, 405, 512});
        link->Set_SerialEnable(COM_RS485);
        link->Set_SerialPort(linha->pathA());
        link->Set_TimeOut(0.5);
        link->Set_Address_TQ4(1);
        link->Set_Pulling_RS485("100");
        Configura_Endereco_TQ4(1);
        Desabilita_leitura_TQ4(true);
        engine->Set_Scan_Equipamento_TQ4 = true;
    }
    // In serial mode the line disappears while the peer is still running, as with an unplugged
    // adapter; the peer is stopped afterwards.
    auto derruba = [&] {
        if (tcp) {
            tcp->stop();
        } else {
            linha->vanish();
            rtu->stop();
        }
    };
    // The line must be back before the peer starts, because the peer works on one of its paths.
    auto restaura = [&] {
        if (tcp) {
            tcp->start();
        } else {
            linha->restore();
            rtu->start();
        }
    };

    // Scanning is switched on before the thread that runs the poll loop exists.
    engine->Scan_Equipamento(true);
    std::thread worker([&] { engine->execute_this_fn(); });

    const auto inicio = Clock::now();
    // Fractions are cut off: 2.9 minutes gives two drops, and less than one minute gives none.
    const int quedas = static_cast<int>(minutos);
    std::printf("link soak, %s: %d minutes, peer dropped at 20 s of every minute for %.0f s\n", modo.c_str(), quedas,
                fora);
    std::fflush(stdout);
    double perdidasTotal = 0, esperadasTotal = 0;
    double pior = 0;
    for (int k = 0; k < quedas; ++k) {
        // Counted from inicio, not from the previous drop, so delays do not add up: k = 1 drops at
        // 80 s.
        const auto tQueda = inicio + std::chrono::seconds(60 * k + 20);
        // Steady rate over the quiet 15 s before the drop.
        Dorme_Ate(tQueda - std::chrono::seconds(15));
        const long long r0 = Leituras();
        Dorme_Ate(tQueda);
        const long long rQueda = Leituras();
        const long long fQueda = Falhas();
        // 300 readings in the 15 s window give a rate of 20 per second.
        const double taxa = (rQueda - r0) / 15.0;

        derruba();
        const auto tDerrubado = Clock::now();
        Dorme_Ate(tDerrubado + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fora)));
        // Read before the restore, so that the first reading after it already differs from this
        // count.
        const long long rAntes = Leituras();
        restaura();
        const auto tRestaurado = Clock::now();

        // First reading after the peer is back.
        const auto limite = inicio + std::chrono::seconds(60 * (k + 1) + 5);
        while (Leituras() == rAntes && Clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto tVolta = Clock::now();
        // Tells a real return from a wait that ran out of time.
        const bool voltou = Leituras() > rAntes;
        const double janela = Segundos(tDerrubado, tVolta);
        const double obtidas = static_cast<double>(Leituras() - rQueda);
        // Readings expected from the drop to the return, less those that arrived: 20 per second
        // over 12 s is 240, and with 10 obtained 230 are lost. Never below zero, even if more
        // arrived than the rate predicts.
        const double perdidas = std::max(0.0, taxa * janela - obtidas);
        perdidasTotal += perdidas;
        const double atraso = Segundos(tRestaurado, tVolta);
        // A peer that was not read again counts here with the full time waited.
        pior = std::max(pior, atraso);
        std::printf(
            "drop %2d: rate %.1f readings/s; back %s %.2f s after the restore; failed reads %lld; "
            "readings lost %.0f\n",
            k + 1, taxa, voltou ? "reading" : "NOT reading", atraso, Falhas() - fQueda, perdidas);
        std::fflush(stdout);
    }
    const auto tFim = inicio + std::chrono::seconds(60 * quedas);
    // Runs out the last minute, so the quiet time after the final drop is included in the total.
    Dorme_Ate(tFim);
    const long long total = Leituras();
    // The scan is switched off first, since join waits for execute_this_fn to return.
    engine->Scan_Equipamento(false);
    worker.join();
    if (tcp)
        tcp->stop();
    if (rtu)
        rtu->stop();
    std::cout.flush();
    // std::cout must get its own buffer back before console is destroyed, or it would keep
    // pointing at a dead one. Closing the file then puts all its text on disk for the count below.
    std::cout.rdbuf(coutOriginal);
    console.close();

    std::ifstream lido(raiz / "console.txt");
    const std::string texto((std::istreambuf_iterator<char>(lido)), std::istreambuf_iterator<char>());
    // Expected is what arrived plus the estimated losses: 9770 read and 230 lost give a ratio of
    // 0.977.
    esperadasTotal = static_cast<double>(total) + perdidasTotal;
    std::printf("readings %lld, lost %.0f over %d drops (%.1f per drop); slowest return %.2f s after a restore\n",
                total, perdidasTotal, quedas, quedas ? perdidasTotal / quedas : 0.0, pior);
    std::printf("console: %d 'perdida' lines, %d 'de volta' lines\n", Conta(texto, " perdida: "),
                Conta(texto, " de volta"));
    std::printf("ratio=%.3f\n", esperadasTotal > 0 ? total / esperadasTotal : 0.0);
    // The engine was built on *link, so it goes first; both are gone before their directory is
    // removed.
    engine.reset();
    link.reset();
    std::error_code ec;
    fs::remove_all(raiz, ec);
    return 0;
}
