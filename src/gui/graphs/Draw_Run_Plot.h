#pragma once
// The graph object of a relay model: the live plot of the register table (the
// last 50 samples, one every 500 ms) and the log plot of the model's temperature
// log, both over the date axis. One class for the three models, which differ only
// by their row (Leitor_Log.h).

#include "graphs/Leitor_Log.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCPGraph;
class QCustomPlot;
class QTimer;
class Supervisorio_Modbus;

// Fixed-capacity ring of (x, y) points; appending to a full ring drops the oldest.
class Anel_Pontos {
public:
    static constexpr int CAPACIDADE = 50;
    void Acrescenta(double x, double y);
    void Limpa() { n_ = 0; }
    int Tamanho() const { return n_; }
    // Oldest first.
    QVector<double> X() const;
    QVector<double> Y() const;

private:
    std::array<double, CAPACIDADE> x_{}, y_{};
    int inicio_ = 0;
    int n_ = 0;
};

class Draw_Run_Plot : public QObject {
    Q_OBJECT
public:
    static constexpr double FREQUENCY = 0.5;
    static constexpr int SCROLLING_TIMESTAMP_PLOT_REFRESH_RATE = static_cast<int>(FREQUENCY * 1000);
    static constexpr int DATA_POINTS_TO_DISPLAY = Anel_Pontos::CAPACIDADE;
    static constexpr char separator = ',';

    Draw_Run_Plot(const Modelo_Grafico& modelo, Supervisorio_Modbus& link, QObject* parent = nullptr);
    ~Draw_Run_Plot() override;

    const Modelo_Grafico& Modelo() const { return modelo_; }
    int Sensores() const { return modelo_.sensores; }

    // ---- live plot ----
    void read_position_thread() { start(); }
    void start();
    void plot_updater();
    void clear_scrolling_timestamp_plot();
    QCustomPlot* get_scrolling_timestamp_plot_widget() const { return scrolling_timestamp_plot_widget; }
    int get_scrolling_timestamp_plot_refresh_rate() const { return SCROLLING_TIMESTAMP_PLOT_REFRESH_RATE; }
    QTimer* position_update_timer() const { return position_update_timer_.get(); }
    // Time of the samples, seconds since the epoch (tests set their own clock).
    std::function<double()> Relogio;
    // Whether the relay's readings may be shown now (its window sets the
    // rule); a sample taken while they may not is a gap. Unset: always.
    std::function<bool()> Leituras_Visiveis;

    // Running flag and visibility flags: reading returns the flag; assigning any
    // value toggles it.
    bool StartStopGraphic() const { return _StartStopGraphic; }
    void StartStopGraphic(bool) { _StartStopGraphic = !_StartStopGraphic; }
    bool show_graphic(int sensor) const;  // sensor 1..9
    void show_graphic(int sensor, bool);
#define TQ_SHOW_GRAPHIC(n)                                     \
    bool show_graphic_S##n() const { return show_graphic(n); } \
    void show_graphic_S##n(bool v) { show_graphic(n, v); }
    TQ_SHOW_GRAPHIC(1)
    TQ_SHOW_GRAPHIC(2)
    TQ_SHOW_GRAPHIC(3)
    TQ_SHOW_GRAPHIC(4)
    TQ_SHOW_GRAPHIC(5)
    TQ_SHOW_GRAPHIC(6)
    TQ_SHOW_GRAPHIC(7)
    TQ_SHOW_GRAPHIC(8)
    TQ_SHOW_GRAPHIC(9)
#undef TQ_SHOW_GRAPHIC

    const Anel_Pontos& Sensor(int sensor) const { return Sensor_[sensor - 1]; }
    QCPGraph* timestamp_Sensor(int sensor) const { return timestamp_Sensor_[sensor - 1]; }

    // ---- log plot ----
    QCustomPlot* PlotGraphic();
    QCustomPlot* Plot_Log() const { return plot_log_; }
    void Set_path_Aut();
    void Set_path(const QString& Url);
    // Opcao: "COM_RS485", "COM_Firebase"; anything else reads nothing. False when
    // the reload failed (the lists keep what they held). Each reload of a file
    // says so with arquivoLido.
    bool ReadDadosLog(const std::string& Opcao = std::string());
    // The file whose lines the lists hold (empty: none read, or the lists were emptied).
    const std::filesystem::path& Arquivo_Mostrado() const { return arquivo_mostrado_; }
    void AtualizaGrafico();
    void clickMethod(const std::string& Opcao);
    void Clear_Grafico_Log();

    const std::vector<Registro_Log>& Log_Sensor(int sensor) const { return dados_.registros[sensor - 1]; }
    const QVector<double>& Timer_Log(int sensor) const { return dados_.tempos[sensor - 1]; }
    const QVector<double>& Valor_Log(int sensor) const { return dados_.valores[sensor - 1]; }
    QCPGraph* timestamp_Log(int sensor) const { return timestamp_Log_[sensor - 1]; }
    // Key of sensor n as written in the log ("R29").
    std::string Registro_Sensor(int sensor) const {
        return "R" + std::to_string(modelo_.primeiro_registro + sensor - 1);
    }

    std::filesystem::path path;  // "Log" under the working folder (the cloud log's folder)
    int AddresssDevice = 1;
    std::string fileName;
    std::filesystem::path pathfileSerial;
    std::string fileLogFirebase;
    std::filesystem::path pathFirebase;

signals:
    // A reload of `caminho` (empty: no file, the lists emptied) ended; `lido`
    // false when it failed and the lists kept what they held.
    void arquivoLido(const QString& caminho, bool lido);

private:
    QCustomPlot* Novo_Plot(const QString& titulo, const QString& rotulo_y);
    void Caminhos_Firebase();
    void Ajusta_X_Log();

    const Modelo_Grafico& modelo_;
    Supervisorio_Modbus& link_;

    bool _StartStopGraphic = true;
    std::array<bool, MAX_SENSORES_GRAFICO> _show_graphic_;
    std::array<Anel_Pontos, MAX_SENSORES_GRAFICO> Sensor_;
    QCustomPlot* scrolling_timestamp_plot_widget = nullptr;
    std::array<QCPGraph*, MAX_SENSORES_GRAFICO> timestamp_Sensor_{};
    std::unique_ptr<QTimer> position_update_timer_;

    Dados_Log dados_;
    std::filesystem::path arquivo_mostrado_;
    QCustomPlot* plot_log_ = nullptr;
    std::array<QCPGraph*, MAX_SENSORES_GRAFICO> timestamp_Log_{};
    // Plots made here that no window took yet (deleted with the object).
    std::vector<QPointer<QCustomPlot>> plots_;
};

class Draw_Run_TQ3_Plot : public Draw_Run_Plot {
public:
    explicit Draw_Run_TQ3_Plot(Supervisorio_Modbus& link, QObject* parent = nullptr)
        : Draw_Run_Plot(Modelo_Grafico_TQ3(), link, parent) {}
};
class Draw_Run_TQ4_Plot : public Draw_Run_Plot {
public:
    explicit Draw_Run_TQ4_Plot(Supervisorio_Modbus& link, QObject* parent = nullptr)
        : Draw_Run_Plot(Modelo_Grafico_TQ4(), link, parent) {}
};
class Draw_Run_TQ9_Plot : public Draw_Run_Plot {
public:
    explicit Draw_Run_TQ9_Plot(Supervisorio_Modbus& link, QObject* parent = nullptr)
        : Draw_Run_Plot(Modelo_Grafico_TQ9(), link, parent) {}
};
