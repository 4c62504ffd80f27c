// One screen tick (Manipula_Tela_Apresentacao) with every window built and the
// TQ4 in the scan, offscreen: the TQ4 screen shown, the read table holding a
// live-looking relay whose temperatures and status bits change from tick to
// tick. Each tick is followed by the pending events, so the repaint it causes
// is counted. The reference is the tick interval itself, 2500 ms.
//
//   screen_tick [ticks, default 400]
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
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
#include <vector>

namespace {

constexpr double INTERVALO_TICK_MS = 2500.0;

void Valor(int slot, int v) { Read_Registro_RS485[slot].Value.store(v); }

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
    int qt_argc = 1;
    QApplication app(qt_argc, argv);

    QTemporaryDir pasta;
    if (!pasta.isValid() || !QDir::setCurrent(pasta.path())) {
        std::fprintf(stderr, "no temporary working folder\n");
        return 1;
    }
    Inicializa_Mapa_Registros();
    Inicia_Supervisorio_Modbus();

    double media = 0, mediana = 0, maior = 0;
    {
        VisualizerApp controlador;
        controlador.timer->stop();  // the ticks are driven here
        controlador.show_Tela_Scan_TQ4();
        controlador.Set_Scan_Equipamento_TQ4(true);
        Desabilita_leitura_TQ4(true);
        QApplication::processEvents();

        auto tick = [&](int n) {
            Rele_TQ4(n);
            Msg_TQ4_TX.fetch_add(30);
            Msg_TQ4_RX.fetch_add(30);
            Atualiza_Equipamento[2].store(true);  // the worker's news of the TQ4
            controlador.Manipula_Tela_Apresentacao();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        };

        for (int n = 0; n < 20; ++n)  // warm-up: images loaded, layouts settled
            tick(n);

        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(ticks));
        for (int n = 0; n < ticks; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            tick(20 + n);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        for (double v : ms)
            media += v;
        media /= static_cast<double>(ms.size());
        std::sort(ms.begin(), ms.end());
        mediana = ms[ms.size() / 2];
        maior = ms.back();
        controlador.Set_Scan_Equipamento_TQ4(false);
    }
    Encerra_Supervisorio_Modbus();
    QDir::setCurrent(QDir::tempPath());

    std::printf("ticks: %d, TQ4 screen shown and scanned, every window built, offscreen\n", ticks);
    std::printf("ms per tick (with its repaint): mean %.3f, median %.3f, max %.3f\n", media, mediana, maior);
    std::printf("tick interval: %.0f ms\n", INTERVALO_TICK_MS);
    std::printf("ratio=%.6f\n", media / INTERVALO_TICK_MS);
    return 0;
}
