#pragma once
// The band chart of the TQ4 history window: for each of the 17 temperature bands
// of the statistics, side by side, the hours each TQ4 sensor spent in it.
// MyMplCanvas is the figure (one plot area, bands on x with their labels
// rotated 45 degrees, hours on y); MyDynamicMplCanvas draws sensors 1 and 2 at
// first and, from its first 10 s tick on, the four sensors with a legend.

#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>

class QCustomPlot;
class QCPAxisRect;
class QCPBars;
class QCPBarsGroup;
class QCPTextElement;

namespace grafico_faixas {
// Number of bands and their labels under the groups.
inline constexpr int n_groups = 17;
const QStringList& rodape();
}  // namespace grafico_faixas

class MyMplCanvas : public QWidget {
    Q_OBJECT
public:
    // A figure of width x height inches at dpi dots per inch: its size hint;
    // it expands with its layout.
    explicit MyMplCanvas(QWidget* parent = nullptr, double width = 5, double height = 4, int dpi = 100);
    ~MyMplCanvas() override;

    QSize sizeHint() const override { return tamanho_; }

    QCustomPlot* Plot() const { return plot_; }
    QString Titulo() const;
    // The bar series drawn now, in drawing order.
    QVector<QCPBars*> Barras() const;

    static constexpr double bar_width = 0.2;
    QVector<double> index;  // group positions 0 .. 16
    // All four sensors' bars share one plot area.
    QCPAxisRect* axes_S1 = nullptr;
    QCPAxisRect* axes_S2 = nullptr;
    QCPAxisRect* axes_S3 = nullptr;
    QCPAxisRect* axes_S4 = nullptr;

protected:
    // The first content; the base draws nothing.
    virtual void compute_initial_figure() {}
    // Construction's last steps, run by the concrete class's constructor (a
    // virtual call from the base constructor would not reach it): the first
    // content, then the title.
    void Finaliza_Construcao();

    // Clears the plot area and its bar group.
    void Limpa();
    // One bar series of a sensor (0 .. 3), the next in groups of `series` bars.
    QCPBars* Barras_Sensor(int sensor, int series, const QColor& cor);
    void Define_Titulo(const QString& texto);
    // Bands on x (labels rotated 45 degrees), "Tempo [h]" on y, y scaled to the
    // largest bar.
    void Eixos();

    QCustomPlot* plot_ = nullptr;
    QCPBarsGroup* grupo_ = nullptr;
    QCPTextElement* titulo_ = nullptr;
    QSize tamanho_;
};

class MyDynamicMplCanvas : public MyMplCanvas {
    Q_OBJECT
public:
    explicit MyDynamicMplCanvas(QWidget* parent = nullptr, double width = 5, double height = 4, int dpi = 100);

    // Every 10 s: the four sensors' band times, titles and legend.
    void update_figure();
    QTimer& Timer() { return timer_; }

protected:
    void compute_initial_figure() override;

private:
    QTimer timer_;
};

// Hours sensor (0 .. 3) spent in each of the 17 bands, in band order
// ("OFF", "0-10", ... "150-200"; Anterior and Total left out).
QVector<double> Horas_Por_Faixa(int sensor);
