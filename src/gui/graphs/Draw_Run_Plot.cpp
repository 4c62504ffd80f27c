/*
 * Draws a relay's sensor temperatures on two plots, one that scrolls with live readings and one
 * filled from a log file. On the live side a timer runs plot_updater, which adds a reading to each
 * shown sensor's ring and copies the rings into the curves. On the log side ReadDadosLog loads a
 * file into dados_ and AtualizaGrafico then turns it into curves; PlotGraphic must have made the
 * log plot before these can appear. Both sides share the visibility flags and Novo_Plot.
 */
#include "graphs/Draw_Run_Plot.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "graphs/DateAxisItem.h"
#include "records/LogArquivos.h"
#include "registers/Equipamentos.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// Indexed by sensor, so a sensor has the same colour on the live and the log plot.
const QColor CORES[MAX_SENSORES_GRAFICO] = {
    {0, 0, 255},  {255, 255, 0},  {255, 0, 0},     {85, 255, 0},    {0, 255, 255},
    {255, 85, 0}, {170, 85, 255}, {255, 170, 255}, {255, 255, 255},
};

// Light axes on black: the pens of the table include white and yellow.
void Estilo(QCustomPlot& p) {
    const QColor fundo(0, 0, 0);
    const QColor texto(220, 220, 220);
    p.setBackground(fundo);
    for (QCPAxis* eixo : {p.xAxis, p.yAxis}) {
        eixo->setBasePen(QPen(texto));
        eixo->setTickPen(QPen(texto));
        eixo->setSubTickPen(QPen(texto));
        eixo->setTickLabelColor(texto);
        eixo->setLabelColor(texto);
        // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
        eixo->grid()->setPen(QPen(QColor(70, 70, 70), 0, Qt::DotLine));
    }
    p.legend->setBrush(QColor(30, 30, 30, 200));
    p.legend->setBorderPen(QPen(QColor(120, 120, 120)));
    p.legend->setTextColor(texto);
}

// Union of the key ranges of the curves that hold points.
bool Faixa_X(const std::array<QCPGraph*, MAX_SENSORES_GRAFICO>& curvas, int n, QCPRange& faixa) {
    bool achou = false;
    for (int s = 0; s < n; ++s) {
        if (!curvas[s] || curvas[s]->data()->isEmpty())
            continue;
        // keyRange passes over points whose value is NaN, so a curve made only of gaps reports ok
        // as false and does not stretch the axis.
        bool ok = false;
        const QCPRange r = curvas[s]->data()->keyRange(ok);
        if (!ok)
            continue;
        // The first range found replaces whatever faixa held; later ones widen it. Curves over 10
        // to 20 and 15 to 40 give 10 to 40. With no range found, faixa stays untouched.
        faixa = achou ? QCPRange(std::min(faixa.lower, r.lower), std::max(faixa.upper, r.upper)) : r;
        achou = true;
    }
    return achou;
}

}  // namespace

// ---- ring ----------------------------------------------------------------------

void Anel_Pontos::Acrescenta(double x, double y) {
    // The place after the newest point. In a full ring that is the oldest point, which is
    // overwritten before inicio_ moves on: with a capacity of 5, inicio_ 2 and n_ 5, i is 7 % 5 =
    // 2 and inicio_ becomes 3.
    const int i = (inicio_ + n_) % CAPACIDADE;
    x_[i] = x;
    y_[i] = y;
    if (n_ < CAPACIDADE)
        ++n_;
    else
        inicio_ = (inicio_ + 1) % CAPACIDADE;
}

// Unrolls the ring from the oldest point to the newest. Y walks it the same way, so index k is the
// same point in both.
QVector<double> Anel_Pontos::X() const {
    QVector<double> v(n_);
    for (int k = 0; k < n_; ++k)
        v[k] = x_[(inicio_ + k) % CAPACIDADE];
    return v;
}

QVector<double> Anel_Pontos::Y() const {
    QVector<double> v(n_);
    for (int k = 0; k < n_; ++k)
        v[k] = y_[(inicio_ + k) % CAPACIDADE];
    return v;
}

// ---- object --------------------------------------------------------------------

Draw_Run_Plot::Draw_Run_Plot(const Modelo_Grafico& modelo, Supervisorio_Modbus& link, QObject* parent)
    : QObject(parent), modelo_(modelo), link_(link) {
    // Seconds since the epoch, the unit DateAxisItem expects of positions.
    Relogio = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    _show_graphic_.fill(true);

    scrolling_timestamp_plot_widget =
        Novo_Plot(QStringLiteral("Temperatura do Sensor"), QStringLiteral("Temperatura \n(°C)"));
    for (int s = 0; s < modelo_.sensores; ++s)
        timestamp_Sensor_[s] = scrolling_timestamp_plot_widget->graph(s);

    // Caminhos_Firebase joins its file name to path, and ReadDadosLog needs the file paths, so
    // this order must hold.
    path = link_.Get_Path_Log();
    Set_path_Aut();
    Caminhos_Firebase();
    if (modelo_.Device != EQ_TQ9)
        Console_Line(pathfileSerial.string());
    ReadDadosLog();
}

Draw_Run_Plot::~Draw_Run_Plot() {
    // The refresh stops before the plots it draws on are deleted.
    position_update_timer_.reset();
    // A plot placed in a widget belongs to that parent and is left to it; the QPointer is null for
    // one already destroyed. What remains is deleted here.
    for (QPointer<QCustomPlot>& p : plots_)
        if (p && !p->parent())
            delete p.data();
}

QCustomPlot* Draw_Run_Plot::Novo_Plot(const QString& titulo, const QString& rotulo_y) {
    auto* p = new QCustomPlot;
    plots_.emplace_back(p);
    p->setContentsMargins(0, 0, 0, 0);
    // A year of log draws its dense curves as plain polylines.
    p->setPlottingHint(QCP::phFastPolylines, true);
    Estilo(*p);
    // QCustomPlot puts its axis rect in cell (0, 0), so the title needs a new row above it.
    p->plotLayout()->insertRow(0);
    auto* texto = new QCPTextElement(p, titulo, QFont(p->font().family(), 11, QFont::Bold));
    texto->setTextColor(QColor(230, 230, 230));
    p->plotLayout()->addElement(0, 0, texto);

    auto eixo = QSharedPointer<DateAxisItem>::create(QStringLiteral("bottom"));
    // The ticker takes the pixel length from this axis to decide how many labels fit; without it,
    // it assumes 800 pixels.
    eixo->setAxis(p->xAxis);
    p->xAxis->setTicker(eixo);
    p->xAxis->setLabel(QStringLiteral("Timestamp"));
    p->yAxis->setLabel(rotulo_y);
    p->yAxis->setRange(0, 200);
    p->legend->setVisible(true);
    // Inset 0 is the legend, which QCustomPlot places at the top right by default.
    p->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    for (int s = 0; s < modelo_.sensores; ++s) {
        QCPGraph* g = p->addGraph();
        g->setName(QStringLiteral("Sensor %1").arg(s + 1));
        g->setPen(QPen(CORES[s], 1));
    }
    return p;
}

bool Draw_Run_Plot::show_graphic(int sensor) const { return _show_graphic_[sensor - 1]; }
// Sensors count from 1 here and from 0 in the array. The bool is not used: each call flips the
// flag, so two calls restore it.
void Draw_Run_Plot::show_graphic(int sensor, bool) { _show_graphic_[sensor - 1] = !_show_graphic_[sensor - 1]; }

// ---- live plot ---------------------------------------------------------------------

void Draw_Run_Plot::start() {
    // At most one refresh timer: the previous one stops with its release.
    position_update_timer_ = std::make_unique<QTimer>();
    position_update_timer_->setInterval(SCROLLING_TIMESTAMP_PLOT_REFRESH_RATE);
    connect(position_update_timer_.get(), &QTimer::timeout, this, &Draw_Run_Plot::plot_updater);
    position_update_timer_->start();
    scrolling_timestamp_plot_widget->yAxis->setRange(0, 200);
    // Until the first sample the axis shows the span the buffers will fill.
    QCPRange faixa;
    if (!Faixa_X(timestamp_Sensor_, modelo_.sensores, faixa)) {
        // FREQUENCY counts as seconds between points, and n points span n - 1 intervals: 10 points
        // 2 s apart cover 18 s.
        const double agora = Relogio();
        scrolling_timestamp_plot_widget->xAxis->setRange(agora - (DATA_POINTS_TO_DISPLAY - 1) * FREQUENCY, agora);
    }
}

void Draw_Run_Plot::plot_updater() {
    if (!_StartStopGraphic)
        return;
    // One time for the whole tick, so the sensors' points line up.
    const double t = Relogio();
    const bool visiveis = !Leituras_Visiveis || Leituras_Visiveis();
    for (int s = 0; s < modelo_.sensores; ++s) {
        if (_show_graphic_[s]) {
            // A temperature not read from the relay, or of a relay off line,
            // leaves a gap in its curve.
            const int slot = modelo_.primeiro_slot + s;
            const double graus = visiveis && Leitura_Valida(slot)
                                     ? Graus(modelo_, Read_Registro_RS485[static_cast<std::size_t>(slot)].Value.load())
                                     : std::numeric_limits<double>::quiet_NaN();
            Sensor_[s].Acrescenta(t, graus);
        } else {
            // Hiding a sensor drops its live history; shown again, its curve starts empty.
            Sensor_[s].Limpa();
            timestamp_Sensor_[s]->data()->clear();
        }
    }
    for (int s = 0; s < modelo_.sensores; ++s)
        if (_show_graphic_[s])
            timestamp_Sensor_[s]->setData(Sensor_[s].X(), Sensor_[s].Y());
    QCPRange faixa;
    if (Faixa_X(timestamp_Sensor_, modelo_.sensores, faixa)) {
        // A single point gives a range of zero width, which the axis would refuse: 100 to 100
        // becomes 99 to 101.
        if (faixa.size() <= 0)
            faixa = QCPRange(faixa.lower - 1, faixa.upper + 1);
        scrolling_timestamp_plot_widget->xAxis->setRange(faixa);
    }
    scrolling_timestamp_plot_widget->replot(QCustomPlot::rpQueuedReplot);
}

void Draw_Run_Plot::clear_scrolling_timestamp_plot() {
    for (int s = 0; s < modelo_.sensores; ++s) {
        // The ring must go too, or the next tick would copy the old points back into the curve.
        Sensor_[s].Limpa();
        timestamp_Sensor_[s]->data()->clear();
    }
    scrolling_timestamp_plot_widget->replot(QCustomPlot::rpQueuedReplot);
}

// ---- log plot ----------------------------------------------------------------------

QCustomPlot* Draw_Run_Plot::PlotGraphic() {
    // Each call makes a new plot and points the log curves at it. They stay empty until
    // AtualizaGrafico runs.
    plot_log_ = Novo_Plot(QStringLiteral("Temperatura dos Sensores"), QStringLiteral("Temperatura ºC"));
    plot_log_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Empty, it shows the last day.
    const double agora = Relogio();
    plot_log_->xAxis->setRange(agora - 86400, agora);
    for (int s = 0; s < modelo_.sensores; ++s)
        timestamp_Log_[s] = plot_log_->graph(s);
    return plot_log_;
}

void Draw_Run_Plot::Set_path_Aut() {
    AddresssDevice = (link_.*modelo_.Get_Address)();
    fileName = tq::records::Nome_Log(modelo_.Device, AddresssDevice);
    pathfileSerial = tq::records::Pasta_Log() / fileName;
}

// toStdString yields UTF-8; u8path keeps accented folder names intact on Windows, where a plain
// string would be read in the local code page.
void Draw_Run_Plot::Set_path(const QString& Url) { pathfileSerial = std::filesystem::u8path(Url.toStdString()); }

void Draw_Run_Plot::Caminhos_Firebase() {
    fileLogFirebase = "LogAddress_" + std::to_string(link_.FirebaseAddress) + "_Firebase.TQ";
    pathFirebase = path / fileLogFirebase;
}

bool Draw_Run_Plot::ReadDadosLog(const std::string& Opcao) {
    // Whatever stops the reading (a bad line, a file too large, memory running
    // out on the way) leaves the lists as they were.
    std::filesystem::path arquivo;
    bool ok = false;
    try {
        Leitor_Log leitor(modelo_);
        // An option that names neither source reads no file and still succeeds: dados_ then takes
        // what the fresh reader holds, and the shown path becomes empty.
        ok = true;
        if (Opcao == COM_RS485) {
            arquivo = pathfileSerial;
            ok = leitor.Arquivo(arquivo);
        } else if (Opcao == COM_FIREBASE) {
            // Rebuilt so that the read follows the link's current FirebaseAddress.
            Caminhos_Firebase();
            arquivo = pathFirebase;
            ok = leitor.Arquivo(arquivo);
        }
        if (ok) {
            dados_ = std::move(leitor.Dados());
            arquivo_mostrado_ = arquivo;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // Sent on success and failure alike with the file tried, while arquivo_mostrado_ keeps the
    // last one accepted.
    emit arquivoLido(QString::fromStdString(arquivo.u8string()), ok);
    return ok;
}

void Draw_Run_Plot::AtualizaGrafico() {
    // The curves' new data are built first and put in only when all were made,
    // so a failure on the way keeps every previous curve.
    std::array<QSharedPointer<QCPGraphDataContainer>, MAX_SENSORES_GRAFICO> novas;
    try {
        for (int s = 0; s < modelo_.sensores; ++s) {
            if (!_show_graphic_[s] || !timestamp_Log_[s])
                continue;
            QVector<QCPGraphData> pontos(dados_.tempos[s].size());
            for (int i = 0; i < pontos.size(); ++i)
                pontos[i] = QCPGraphData(dados_.tempos[s][i], dados_.valores[s][i]);
            novas[s] = QSharedPointer<QCPGraphDataContainer>::create();
            // ordenado spares the container a sort. It must be true only for ascending times,
            // since lookups in the container rely on that order.
            novas[s]->set(pontos, dados_.ordenado[s]);
        }
    } catch (const std::exception&) {
        return;
    }
    for (int s = 0; s < modelo_.sensores; ++s) {
        if (_show_graphic_[s]) {
            if (novas[s])
                timestamp_Log_[s]->setData(novas[s]);
        } else {
            // tempos and valores stay, so a sensor shown again gets its curve back without another
            // read of the file.
            dados_.registros[s].clear();
            if (timestamp_Log_[s])
                timestamp_Log_[s]->data()->clear();
        }
    }
    Ajusta_X_Log();
}

void Draw_Run_Plot::Ajusta_X_Log() {
    if (!plot_log_)
        return;
    QCPRange faixa;
    if (Faixa_X(timestamp_Log_, modelo_.sensores, faixa)) {
        // One percent on each side, at least 1 s: a day of 86400 s gets 864 s, and a single point
        // still gets a range of 2 s.
        const double margem = std::max(faixa.size() * 0.01, 1.0);
        plot_log_->xAxis->setRange(faixa.lower - margem, faixa.upper + margem);
    }
    plot_log_->replot(QCustomPlot::rpQueuedReplot);
}

void Draw_Run_Plot::clickMethod(const std::string& Opcao) {
    // The result is not checked: after a failed read dados_ is unchanged, and the previous data is
    // drawn again.
    ReadDadosLog(Opcao);
    AtualizaGrafico();
}

void Draw_Run_Plot::Clear_Grafico_Log() {
    for (int s = 0; s < modelo_.sensores; ++s) {
        // Only registros and the drawn points go; tempos and valores remain, so a later
        // AtualizaGrafico draws the curves again.
        dados_.registros[s].clear();
        if (timestamp_Log_[s])
            timestamp_Log_[s]->data()->clear();
    }
    if (plot_log_)
        plot_log_->replot(QCustomPlot::rpQueuedReplot);
}
