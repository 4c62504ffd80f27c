/*
 * Turns curves into a CSV table held in memory, and puts bytes or a rendered plot on disk. Csv
 * touches no file; the two writers are independent of it and of each other, and no state is kept
 * between calls. Both writers fill a temporary file first and give it the final name as their last
 * step, so an earlier failure leaves whatever stood under that name untouched.
 */
#include "graphs/Exporta_Grafico.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

namespace exporta_grafico {

namespace {
// The path must reach std::filesystem in the encoding Qt used to create the file, or the rename
// would look for another name: wide characters on Windows, QFile's own byte encoding elsewhere.
std::filesystem::path Caminho_Fs(const QString& caminho) {
#ifdef _WIN32
    return std::filesystem::path(caminho.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(caminho).toStdString());
#endif
}
// Whether the image file ends as its format ends: QCustomPlot and Qt report a
// file cut short by a full disk as written.
bool Completo(const QString& caminho, bool pdf) {
    QFile f(caminho);
    // A shorter file cannot hold a proper ending, and the seek below would get a negative
    // position.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
        return false;
    f.seek(f.size() - 16);
    const QByteArray fim = f.read(16);
    // The length is explicit because the bytes begin with zeros, where a plain C string would end.
    static const QByteArray IEND("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12);
    return pdf ? fim.trimmed().endsWith("%%EOF") : fim.endsWith(IEND);
}

}  // namespace

// The offset is the one in force at that instant, so times on either side of a clock change
// differ. The sign comes from desvio because minutos is absolute: -10800 s gives 180 minutes and
// "-03:00", and -1800 s still gives "-00:30".
QString Hora_Iso(double segundos, bool milissegundos) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::llround(segundos * 1000.0));
    const int desvio = t.offsetFromUtc();
    const int minutos = std::abs(desvio) / 60;
    return t.toString(milissegundos ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")
                                    : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(desvio < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutos / 60, 2, 10, QLatin1Char('0'))
               .arg(minutos % 60, 2, 10, QLatin1Char('0'));
}

QByteArray Csv(const std::vector<Coluna>& colunas, double inicio, double fim) {
    constexpr double NADA = std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = colunas.size();
    // Rows are merged by exact equality of the double keys, and the map keeps them in time order.
    // Two curves share a row only when their points carry the identical time.
    std::map<double, std::vector<double>> linhas;
    for (std::size_t c = 0; c < n; ++c) {
        if (!colunas[c].curva)
            continue;
        const auto dados = colunas[c].curva->data();
        // The points are sorted by key, so the walk can stop at the first one past fim; false asks
        // findBegin not to include the point just before inicio.
        for (auto it = dados->findBegin(inicio, false); it != dados->constEnd() && it->key <= fim; ++it) {
            if (it->key < inicio)
                continue;
            auto& linha = linhas[it->key];
            // A row just created by the map is empty; it gets one NaN per column, so curves
            // without a point here end up as blank cells.
            if (linha.empty())
                linha.assign(n, NADA);
            linha[c] = it->value;
        }
    }
    // One time with a fraction switches the whole file to milliseconds, keeping the column
    // uniform: 10.5 s gives 10500 % 1000 = 500.
    bool milissegundos = false;
    for (const auto& [t, valores] : linhas)
        milissegundos = milissegundos || std::llround(t * 1000.0) % 1000 != 0;

    QString texto = QStringLiteral("Data e hora");
    for (const Coluna& c : colunas)
        texto += QStringLiteral(",%1 (°C)").arg(c.nome);
    texto += QStringLiteral("\r\n");
    for (const auto& [t, valores] : linhas) {
        texto += Hora_Iso(t, milissegundos);
        for (double v : valores) {
            texto += QLatin1Char(',');
            // QString::number ignores the locale and writes a decimal point, so a value never adds
            // a comma to the row.
            if (std::isfinite(v))
                texto += QString::number(v, 'f', 1);
        }
        texto += QStringLiteral("\r\n");
    }
    return texto.toUtf8();
}

QString Grava_Arquivo(const QString& caminho, const QByteArray& conteudo) {
    // A temporary file beside it, renamed by commit(). Unbuffered: a buffered
    // QSaveFile commits a file cut short by a full disk as if it were whole.
    QSaveFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return f.errorString();
    if (f.write(conteudo) != conteudo.size()) {
        // A short write may leave no error set, hence the fallback text.
        const QString erro = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("disco cheio");
        f.cancelWriting();
        return erro;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}

QString Grava_Imagem(QCustomPlot& plot, const QString& caminho) {
    // QCustomPlot writes to a file name: it gets a temporary one beside the
    // final name, renamed into place once the image is complete.
    const QFileInfo info(caminho);
    QTemporaryFile temporario(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporario.open())
        return temporario.errorString();
    temporario.close();
    // Decided from the final name, since the temporary one ends in random characters.
    const bool pdf = caminho.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const bool ok = pdf ? plot.savePdf(temporario.fileName()) : plot.savePng(temporario.fileName());
    if (!ok || !Completo(temporario.fileName(), pdf))
        return QStringLiteral("a imagem não pôde ser gravada por inteiro");
    // QTemporaryFile creates files for the owner alone; the finished image should be readable by
    // others too.
    temporario.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther);
    std::error_code erro;
    // This rename replaces an existing file, which QFile::rename refuses to do.
    std::filesystem::rename(Caminho_Fs(temporario.fileName()), Caminho_Fs(info.absoluteFilePath()), erro);
    if (erro)
        return QString::fromStdString(erro.message());
    // Until here every early return lets the destructor delete the temporary; now that name has
    // moved and must not be removed.
    temporario.setAutoRemove(false);
    return {};
}

}  // namespace exporta_grafico
