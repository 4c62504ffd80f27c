#pragma once
// What a graph shows, taken out of the program: the curves of the visible time
// range as CSV and the plot as an image. Both files are written beside their
// final name and renamed into place, so a failed write leaves no partial file.

#include <QByteArray>
#include <QString>

#include <vector>

class QCPGraph;
class QCustomPlot;

namespace exporta_grafico {

// One column of the CSV: its header and its curve.
struct Coluna {
    QString nome;
    const QCPGraph* curva = nullptr;
};

// Header "Data e hora,<nome> (°C),..." and one row per distinct time of the
// columns' points within [inicio, fim], oldest first: the local time in ISO 8601
// with its offset (milliseconds when some time has them), then each column's
// value in degrees with one decimal, or an empty cell where that curve has no
// point (or a gap) at that time.
QByteArray Csv(const std::vector<Coluna>& colunas, double inicio, double fim);

// Seconds since the epoch as local time, e.g. "2020-09-13T09:26:40.500-03:00".
QString Hora_Iso(double segundos, bool milissegundos);

// Each returns an empty string on success, else what went wrong.
QString Grava_Arquivo(const QString& caminho, const QByteArray& conteudo);
// PDF for a name ending in ".pdf" (any case), PNG otherwise.
QString Grava_Imagem(QCustomPlot& plot, const QString& caminho);

}  // namespace exporta_grafico
