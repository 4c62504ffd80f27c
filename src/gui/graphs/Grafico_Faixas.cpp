/*
 * Draws the seconds counted per temperature band as grouped bars in hours. The base constructor
 * builds an empty plot, and the derived one fills it through Finaliza_Construcao before starting
 * its timer. Each tick then discards all the series and builds them again from the current
 * counters. Eixos scales to the bars present, so it has to run after they are added, and replot
 * comes last to show the result.
 */
#include "graphs/Grafico_Faixas.h"

#include "records/Estatisticas.h"
#include "registers/Mapa_RS485.h"

#include <qcustomplot.h>

#include <QGridLayout>

#include <algorithm>

using namespace tq::records;

namespace grafico_faixas {
// Label k names the counter at TEMP_OFF + k, so the order here must follow the table's, with
// n_groups entries.
const QStringList& rodape() {
    static const QStringList labels = {"OFF",     "0a10",    "10a20",   "20a30",   "30a40",  "40a50",
                                       "50a60",   "60a70",   "70a80",   "80a90",   "90a100", "100a110",
                                       "110a120", "120a130", "130a140", "140a150", "150a200"};
    return labels;
}
}  // namespace grafico_faixas

using grafico_faixas::n_groups;

// The bands are read as consecutive entries from TEMP_OFF, in seconds: 5400 becomes 1.5 h. Each
// counter is loaded separately, so the result is not a snapshot of a single instant.
QVector<double> Horas_Por_Faixa(int sensor) {
    const temp_Dic& tabela = Tabela_TQ4(sensor);
    QVector<double> horas;
    horas.reserve(n_groups);
    for (int faixa = 0; faixa < n_groups; ++faixa)
        horas.push_back(static_cast<double>(tabela[TEMP_OFF + static_cast<std::size_t>(faixa)].load()) / 3600.0);
    return horas;
}

// The default 5 x 4 inches at 100 dpi gives a size hint of 500 x 400 pixels.
MyMplCanvas::MyMplCanvas(QWidget* parent, double width, double height, int dpi)
    : QWidget(parent), tamanho_(qRound(width * dpi), qRound(height * dpi)) {
    setObjectName(QStringLiteral("Grafico_Faixas_TQ4"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The figure and its single plot area.
    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("Plot_Faixas_TQ4"));
    layout->addWidget(plot_, 0, 0);
    axes_S1 = axes_S2 = axes_S3 = axes_S4 = plot_->axisRect();
    grupo_ = new QCPBarsGroup(plot_);
    // Spacing is measured in axis units, like the bar width, and zero makes neighbouring bars
    // touch at any zoom.
    grupo_->setSpacingType(QCPBarsGroup::stPlotCoords);
    grupo_->setSpacing(0);
    titulo_ = new QCPTextElement(plot_, QString(), QFont(font().family(), 12, QFont::Bold));
    // The axis rect occupies the top cell; the inserted row moves it down and frees that cell for
    // the title.
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, titulo_);

    // Must be filled before Eixos, which reads a position from it for each tick.
    for (int i = 0; i < n_groups; ++i)
        index.push_back(i);
    Eixos();
}

MyMplCanvas::~MyMplCanvas() = default;

void MyMplCanvas::Finaliza_Construcao() {
    // The title is set after the first content, so it replaces one set while drawing that content.
    compute_initial_figure();
    Define_Titulo(QStringLiteral("Temperatura de Carga nos Sensores"));
    plot_->replot();
}

QString MyMplCanvas::Titulo() const { return titulo_->text(); }

QVector<QCPBars*> MyMplCanvas::Barras() const {
    QVector<QCPBars*> barras;
    for (int i = 0; i < plot_->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPBars*>(plot_->plottable(i)))
            barras.push_back(b);
    return barras;
}

// clearPlottables deletes the bars, so pointers obtained earlier from Barras or Barras_Sensor are
// invalid afterwards. Title and axes stay.
void MyMplCanvas::Limpa() {
    grupo_->clear();
    plot_->clearPlottables();
}

// The plot owns the new bars through its axes. `series` must match the number of calls made for
// the group, or the bars shift away from their ticks.
QCPBars* MyMplCanvas::Barras_Sensor(int sensor, int series, const QColor& cor) {
    auto* barras = new QCPBars(plot_->xAxis, plot_->yAxis);
    barras->setName(QStringLiteral("Sensor %1").arg(sensor + 1));
    barras->setWidth(bar_width);
    barras->setPen(QPen(cor.darker(130)));
    barras->setBrush(cor);
    barras->setBarsGroup(grupo_);
    // The group puts its bars side by side, centred on their key: with the
    // middle of the group as the key, series n stands at index + n * bar_width
    // and the band's tick under the first series.
    const double meio = bar_width * (series - 1) / 2.0;
    // With four series meio is 0.3: band 5 has key 5.3 and its bars stand at 5.0, 5.2, 5.4 and
    // 5.6.
    QVector<double> chaves;
    for (double i : index)
        chaves.push_back(i + meio);
    // The final true promises sorted keys, which holds because index ascends.
    barras->setData(chaves, Horas_Por_Faixa(sensor), true);
    return barras;
}

void MyMplCanvas::Define_Titulo(const QString& texto) { titulo_->setText(texto); }

void MyMplCanvas::Eixos() {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int i = 0; i < n_groups; ++i)
        ticker->addTick(index[i], grafico_faixas::rodape()[i]);
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis->setTickLabelRotation(45);
    plot_->xAxis->setSubTicks(false);
    plot_->xAxis->grid()->setVisible(false);
    // A little room past the last group, whose label would be dropped at the end.
    plot_->xAxis->setRange(-0.5, n_groups - 1 + 0.9);
    // The rotated labels reach right of their ticks; a label the widget would
    // clip is not drawn, so the last one needs room.
    plot_->axisRect()->setMinimumMargins(QMargins(0, 0, 45, 0));
    plot_->yAxis->setLabel(QStringLiteral("Tempo [h]"));

    // Leaves 5% above the tallest bar, so 40 h gives a top of 42. Without bars, or with all of
    // them zero, the axis runs from 0 to 1 instead of collapsing to an empty range.
    double maior = 0;
    for (QCPBars* b : Barras())
        for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
            maior = std::max(maior, it->value);
    plot_->yAxis->setRange(0, maior > 0 ? maior * 1.05 : 1.0);
}

// ---- MyDynamicMplCanvas ---------------------------------------------------------------

MyDynamicMplCanvas::MyDynamicMplCanvas(QWidget* parent, double width, double height, int dpi)
    : MyMplCanvas(parent, width, height, dpi), timer_(this) {
    Finaliza_Construcao();
    timer_.setInterval(10000);
    connect(&timer_, &QTimer::timeout, this, &MyDynamicMplCanvas::update_figure);
    timer_.start();
}

// Sensors 1 and 2, red and green, no legend.
void MyDynamicMplCanvas::compute_initial_figure() {
    // Two series give meio = 0.1, so the pair stands at i and i + 0.2.
    Barras_Sensor(SENSOR1, 2, Qt::red);
    Barras_Sensor(SENSOR2, 2, QColor(0, 128, 0));
    plot_->legend->setVisible(false);
    Eixos();
}

void MyDynamicMplCanvas::update_figure() {
    Limpa();
    // Indexed by sensor number, so the order of the colours is that of SENSOR1 to SENSOR4.
    const QColor cores[] = {QColor(0, 0, 255), QColor(191, 191, 0), QColor(255, 0, 0), QColor(0, 128, 0)};
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        Barras_Sensor(s, 4, cores[s]);
    Define_Titulo(QStringLiteral("Tempo X Temperatura nos Sensores"));
    Eixos();
    QFont fonte = font();
    fonte.setPointSize(15);
    plot_->legend->setFont(fonte);
    plot_->legend->setVisible(true);
    plot_->replot();
}
