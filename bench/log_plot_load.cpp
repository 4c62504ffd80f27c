// Loading a year of a TQ4 log into the log plot, offscreen. A log of 1 000 000
// lines (four sensors, the log writer's own line format) is made in a temporary
// folder; each round times (a) reading the file into memory, the floor, and (b)
// clickMethod("COM_RS485") followed by the first replot of the log plot. Also
// printed: the peak resident memory that (b) adds on the first load, and the
// time of a replot after zooming into one hour.
//
//   log_plot_load [lines, default 1000000] [rounds, default 5]
#include "BenchRatio.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Draw_Run_Plot.h"
#include "records/LogLine.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

double Ms(Relogio::time_point a, Relogio::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// kB of a line of /proc/self/status ("VmRSS:", "VmHWM:").
long Status_kB(const char* campo) {
    std::ifstream f("/proc/self/status");
    for (std::string linha; std::getline(f, linha);)
        if (linha.rfind(campo, 0) == 0)
            return std::strtol(linha.c_str() + std::strlen(campo), nullptr, 10);
    return -1;
}

// Restarts the peak resident size from the current one.
bool Zera_Pico() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return static_cast<bool>(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long linhas = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rodadas = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Supervisorio_Modbus& link = Inicia_Supervisorio_Modbus();
    const std::string arquivo = dir.path().toStdString() + "/LogAddress_1.TQ4";
    {
        // One read cycle every 126 s: a year of four sensors.
        std::ofstream out(arquivo, std::ios::binary);
        std::string bloco;
        const double inicio = 1700000000.0;
        for (long i = 0; i < linhas; ++i) {
            const long ciclo = i / 4;
            const int s = static_cast<int>(i % 4);
            const double t = inicio + ciclo * 126.0 + s * 0.000125;
            const int v = 600 + 10 * s + static_cast<int>(250 * std::sin(ciclo * 126.0 / 86400.0 * 6.2832)) +
                          static_cast<int>(ciclo % 17);
            bloco += tq::records::Formata_Linha_Log(1, 29 + s, v, t);
            if (bloco.size() > (1 << 20)) {
                out << bloco;
                bloco.clear();
            }
        }
        out << bloco;
    }
    std::ifstream tamanho_f(arquivo, std::ios::binary | std::ios::ate);
    const double tamanho_mb = static_cast<double>(tamanho_f.tellg()) / 1e6;
    std::printf("log: %ld lines, %.1f MB\n", linhas, tamanho_mb);

    Draw_Run_TQ4_Plot draw(link);
    QCustomPlot* plot = draw.PlotGraphic();
    plot->resize(1000, 600);
    plot->show();
    app.processEvents();
    draw.Set_path(QString::fromStdString(arquivo));

    // Memory added by the first load and replot.
    const long rss_antes = Status_kB("VmRSS:");
    const bool pico_ok = Zera_Pico();
    draw.clickMethod(COM_RS485);
    plot->replot();
    const long pico = Status_kB("VmHWM:");
    if (draw.Timer_Log(1).size() != linhas / 4) {
        std::printf("load failed: %d points on sensor 1\n", draw.Timer_Log(1).size());
        return 1;
    }

    // (a) the floor: the file read into memory, its lines counted; (b) ours:
    // the reload and the first replot, the points it loaded counted. The two
    // counts must agree.
    const auto leitura = [&] {
        Lado_Rodada lado;
        auto t0 = Relogio::now();
        std::string memoria;
        if (std::FILE* f = std::fopen(arquivo.c_str(), "rb")) {
            memoria.resize(static_cast<std::size_t>(tamanho_mb * 1e6 + 0.5));
            memoria.resize(std::fread(&memoria[0], 1, memoria.size(), f));
            std::fclose(f);
        }
        lado.segundos = Ms(t0, Relogio::now()) / 1000.0;
        lado.soma = std::count(memoria.begin(), memoria.end(), '\n');
        return lado;
    };
    const auto carga = [&] {
        Lado_Rodada lado;
        auto t2 = Relogio::now();
        draw.ReadDadosLog(COM_RS485);
        auto tp = Relogio::now();
        draw.AtualizaGrafico();
        auto tq = Relogio::now();
        plot->replot();
        auto t3 = Relogio::now();
        std::printf("   parse %.1f ms, hand over %.1f ms, replot %.1f ms\n", Ms(t2, tp), Ms(tp, tq), Ms(tq, t3));
        lado.segundos = Ms(t2, t3) / 1000.0;
        for (int sensor = 1; sensor <= 4; ++sensor)
            lado.soma += draw.Timer_Log(sensor).size();
        return lado;
    };
    const Rodadas rod = Rodadas_Alternadas(rodadas, carga, leitura);
    const double total_a = rod.deles * 1000.0, total_b = rod.nossos * 1000.0;

    // One hour in the middle of the year.
    const double meio = (draw.Timer_Log(1).front() + draw.Timer_Log(1).back()) / 2;
    plot->xAxis->setRange(meio, meio + 3600);
    std::vector<double> zoom;
    for (int r = 0; r < 5; ++r) {
        auto t0 = Relogio::now();
        plot->replot();
        zoom.push_back(Ms(t0, Relogio::now()));
    }
    std::sort(zoom.begin(), zoom.end());
    plot->xAxis->setRange(draw.Timer_Log(1).front(), draw.Timer_Log(1).back());
    auto t0 = Relogio::now();
    plot->replot();
    const double inteiro = Ms(t0, Relogio::now());

    std::printf("(a) reading the file: %.1f ms per round; (b) clickMethod + first replot: %.1f ms per round\n",
                total_a / rodadas, total_b / rodadas);
    std::printf("replot of the whole year: %.1f ms; after zooming into one hour: %.2f ms (median of 5)\n", inteiro,
                zoom[zoom.size() / 2]);
    if (pico_ok)
        std::printf("peak resident memory added by (b): %.1f MB (%.2f x the file)\n", (pico - rss_antes) / 1024.0,
                    (pico - rss_antes) / 1024.0 * 1.048576 / tamanho_mb);
    Imprime_Razao(rod);
    Encerra_Supervisorio_Modbus();
    return 0;
}
