// One screen tick (Manipula_Tela_Apresentacao) with every window built and the
// TQ4 in the scan, offscreen: the TQ4 screen shown, the read table holding a
// live-looking relay whose temperatures and status bits change from tick to
// tick. Each tick is followed by the pending events, so the repaint it causes
// is counted. The reference is the tick interval itself, 2500 ms.
//
// The ticks run in rounds that alternate between the frame monitor closed and
// open. Open, the window is shown and, within each tick interval, takes the
// exchanges a serial scan of the TQ4 makes in 2.5 s (about 400) in the batches
// its timer takes (one per 500 ms), each followed by its repaint; that work is
// timed apart from the tick and printed as the monitor's own.
//
// Two series: ticks back to back (each finds the caches and branch predictors
// as the tick before left it, which only a benchmark does), then ticks 100 ms
// apart with the GUI thread idle in between, as the program's ticks come (2.5 s
// apart). ratio= is the closed back-to-back figure; the others are printed.
// About a minute and a half.
//
//   screen_tick [ticks per side back to back, default 400] [ticks per side apart, default 400]
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Monitor_Modbus.h"
#include "modbus/Escuta_Modbus.h"
#include "modbus/ModbusClient.h"
#include "poll/PollEngine.h"
#include "registers/Equipamentos.h"
#include "registers/Mapa_RS485.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double INTERVALO_TICK_MS = 2500.0;
constexpr int LOTES_POR_TICK = 5;    // 2500 ms / the monitor's 500 ms
constexpr int TROCAS_POR_LOTE = 80;  // a serial TQ4 scan: about 27 reads per 160 ms
constexpr int TICKS_POR_RODADA = 20;
// The program's ticks are 2500 ms apart; from about 50 ms of idle on, a tick
// takes as long as after the whole interval (measured), and 100 ms keeps the
// run short.
constexpr int PAUSA_ENTRE_TICKS_MS = 100;

// One read of the TQ4 as the master records it: request and answer frames.
Troca_Modbus Troca_Leitura(int registro, int valor) {
    Troca_Modbus t;
    using namespace std::chrono;
    t.envio_ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    t.duracao_us = 5800;
    t.pedido = {1, 3, 0, static_cast<uint8_t>(registro), 0, 1};
    uint16_t crc = modbus_crc16(t.pedido.data(), t.pedido.size());
    t.pedido.push_back(static_cast<uint8_t>(crc));
    t.pedido.push_back(static_cast<uint8_t>(crc >> 8));
    t.resposta = {1, 3, 2, static_cast<uint8_t>(valor >> 8), static_cast<uint8_t>(valor)};
    crc = modbus_crc16(t.resposta.data(), t.resposta.size());
    t.resposta.push_back(static_cast<uint8_t>(crc));
    t.resposta.push_back(static_cast<uint8_t>(crc >> 8));
    Escuta_Modbus::Le_Pedido(t);
    return t;
}

void Valor(int slot, int v) { Read_Registro_RS485[slot].Value.store(v); }

struct Lado {
    std::vector<double> fechado, aberto, monitor;  // ms per tick closed / open; the monitor's per interval
};

double Media(const std::vector<double>& v) {
    double soma = 0;
    for (double x : v)
        soma += x;
    return v.empty() ? 0 : soma / static_cast<double>(v.size());
}

double Mediana(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The state a polled TQ4 would leave in the read table at tick `n`: the four
// temperatures around the alarm set-point, the alarm, fan and pre-trip bits
// following them, a sensor failing now and then.
void Rele_TQ4(int n) {
    for (int s = 0; s < 4; ++s) {
        Valor(Read_TQ4_ATA_S1 + s, 1400);
        Valor(Read_TQ4_DTA_S1 + s, 1500);
        Valor(Read_TQ4_TAR_S1 + s, 900);
    }
    Valor(Read_TQ4_HDA, 100);
    Valor(Read_TQ4_HDR, 50);
    Valor(Read_TQ4_TRD, 2);
    Valor(Read_TQ4_RESF, 0);
    Valor(Read_TQ4_ST_SEN, 15);
    Valor(Read_TQ4_FIRMWARE, 1536);

    int ata = 0, tar = 0, pre = 0;
    for (int s = 0; s < 4; ++s) {
        const int t = 850 + 10 * s + ((n * 37 + s * 101) % 700);  // 85.0 .. 158.9 degrees
        Valor(Read_TQ4_TEMP_S1 + s, t);
        if (t >= 1400)
            ata |= 1 << s;
        if (t >= 900)
            tar |= 1 << s;
        if (t >= 1500)
            pre |= 1 << s;
    }
    Valor(Read_TQ4_ST_ATA, ata);
    Valor(Read_TQ4_ST_TAR, tar);
    Valor(Read_TQ4_ST_PRE_DES, pre);
    Valor(Read_TQ4_ST_DTA, 0);
    Valor(Read_TQ4_ST_FALHA, (n % 10 == 9) ? 2 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    const int ticks_espacados = argc > 2 ? std::max(1, std::atoi(argv[2])) : 400;
    int qt_argc = 1;
    QApplication app(qt_argc, argv);

    QTemporaryDir pasta;
    if (!pasta.isValid() || !QDir::setCurrent(pasta.path())) {
        std::fprintf(stderr, "no temporary working folder\n");
        return 1;
    }
    Inicializa_Mapa_Registros();
    Inicia_Supervisorio_Modbus();

    Lado seguidos, espacados;
    std::size_t linhas_monitor = 0;
    {
        VisualizerApp controlador;
        controlador.timer->stop();  // the ticks are driven here
        controlador.show_Tela_Scan_TQ4();
        controlador.Set_Scan_Equipamento_TQ4(true);
        Desabilita_leitura_TQ4(true);
        QApplication::processEvents();

        controlador.Poll().Respondeu_TQ4 = true;  // an answering relay: the whole screen is redrawn
        auto tick = [&](int n) {
            Rele_TQ4(n);
            Msg_TQ4_TX.fetch_add(30);
            Msg_TQ4_RX.fetch_add(30);
            controlador.Poll().counterMsgTx = static_cast<int>(Msg_TQ4_TX.load());
            Atualiza_Equipamento[2].store(true);  // the worker's news of the TQ4
            controlador.Manipula_Tela_Apresentacao();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        };

        Monitor_Modbus& monitor = controlador.Monitor();
        Escuta_Modbus& escuta = Escuta_Modbus::Global();
        // The monitor's share of a tick interval: the worker's exchanges (not
        // timed, they are the worker's) taken in batches, each with its repaint.
        auto lotes = [&](int n, double& ms) {
            for (int l = 0; l < LOTES_POR_TICK; ++l) {
                for (int k = 0; k < TROCAS_POR_LOTE; ++k)
                    escuta.Registra(Troca_Leitura(k, (n * 31 + k) % 1800));
                const auto t0 = std::chrono::steady_clock::now();
                monitor.Recolhe();
                for (int k = 0; k < 6; ++k) {  // the view's delayed layout, then its repaint
                    QApplication::sendPostedEvents();
                    QApplication::processEvents();
                }
                ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            }
        };

        for (int n = 0; n < 20; ++n)  // warm-up: images loaded, layouts settled
            tick(n);
        controlador.Show_Monitor();
        for (int n = 0; n < 20; ++n) {  // and the monitor's table filled
            double ms = 0;
            tick(n);
            lotes(n, ms);
        }
        monitor.Janela()->hide();
        QApplication::processEvents();

        // Rounds alternate the monitor closed and open. With `pausa_ms` > 0 the
        // GUI thread idles that long before each tick (after the monitor's
        // batches, when open), as between the program's ticks.
        auto mede = [&](int total, int pausa_ms, int primeiro) {
            Lado r;
            for (int feitos = 0, rodada = 0; feitos < total; ++rodada) {
                const int n_rodada = std::min(TICKS_POR_RODADA, total - feitos);
                for (int lado = 0; lado < 2; ++lado) {
                    // Closed first in the even rounds, open first in the odd ones.
                    const bool aberto = (lado == 1) != (rodada % 2 == 1);
                    if (aberto)
                        controlador.Show_Monitor();
                    else
                        monitor.Janela()->hide();
                    QApplication::processEvents();
                    for (int k = 0; k < n_rodada; ++k) {
                        const int n = primeiro + feitos + k;
                        const auto t0 = std::chrono::steady_clock::now();
                        tick(n);
                        const double v =
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                        (aberto ? r.aberto : r.fechado).push_back(v);
                        if (aberto) {
                            double m = 0;
                            lotes(n, m);
                            r.monitor.push_back(m);
                        }
                        if (pausa_ms > 0)  // the same idle after the last work on both sides
                            std::this_thread::sleep_for(std::chrono::milliseconds(pausa_ms));
                    }
                }
                feitos += n_rodada;
            }
            return r;
        };
        seguidos = mede(ticks, 0, 20);
        espacados = mede(ticks_espacados, PAUSA_ENTRE_TICKS_MS, 20 + ticks);
        linhas_monitor = monitor.Modelo().Trocas();
        monitor.Janela()->hide();
        controlador.Set_Scan_Equipamento_TQ4(false);
    }
    Encerra_Supervisorio_Modbus();
    QDir::setCurrent(QDir::tempPath());

    const double media = Media(seguidos.fechado), mediana = Mediana(seguidos.fechado);
    std::printf("ticks: %d a side back to back, %d a side %d ms apart; TQ4 screen shown and scanned, every window "
                "built, offscreen\n",
                ticks, ticks_espacados, PAUSA_ENTRE_TICKS_MS);
    std::printf("ms per tick (with its repaint), back to back: mean %.3f, median %.3f, max %.3f\n", media, mediana,
                *std::max_element(seguidos.fechado.begin(), seguidos.fechado.end()));
    std::printf("tick interval: %.0f ms\n", INTERVALO_TICK_MS);
    std::printf("back to back (each tick finds the caches as the tick before left them):\n");
    std::printf("  monitor closed: mean %.3f ms, median %.3f, ratio %.6f\n", media, mediana, media / INTERVALO_TICK_MS);
    std::printf("  monitor open: mean %.3f ms, median %.3f, ratio %.6f; open over closed %.3f\n",
                Media(seguidos.aberto), Mediana(seguidos.aberto), Media(seguidos.aberto) / INTERVALO_TICK_MS,
                Media(seguidos.aberto) / media);
    std::printf("%d ms apart, the GUI thread idle between ticks as in the program:\n", PAUSA_ENTRE_TICKS_MS);
    std::printf("  monitor closed: mean %.3f ms, median %.3f, ratio %.6f\n", Media(espacados.fechado),
                Mediana(espacados.fechado), Media(espacados.fechado) / INTERVALO_TICK_MS);
    std::printf("  monitor open: mean %.3f ms, median %.3f, ratio %.6f; open over closed %.3f (medians %.3f)\n",
                Media(espacados.aberto), Mediana(espacados.aberto), Media(espacados.aberto) / INTERVALO_TICK_MS,
                Media(espacados.aberto) / Media(espacados.fechado),
                Mediana(espacados.aberto) / Mediana(espacados.fechado));
    std::vector<double> trabalho = seguidos.monitor;
    trabalho.insert(trabalho.end(), espacados.monitor.begin(), espacados.monitor.end());
    std::printf(
        "the open monitor's own work per tick interval (%d exchanges in %d batches, each with its repaint; "
        "%zu exchanges in its table): mean %.3f ms, %.2f %% of the interval\n",
        LOTES_POR_TICK * TROCAS_POR_LOTE, LOTES_POR_TICK, linhas_monitor, Media(trabalho),
        100.0 * Media(trabalho) / INTERVALO_TICK_MS);
    std::printf("ratio=%.6f\n", media / INTERVALO_TICK_MS);
    return 0;
}
