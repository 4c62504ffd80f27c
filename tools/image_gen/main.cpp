// Draws every picture of the program's Imagem folder.
//
//   image_gen <output folder> [--overlay <folder>]
//
// --overlay also writes <name>_overlay.png for each relay front panel: the
// picture with the screen's overlay widgets outlined and lit LEDs in their
// places, to check that the drawing lines up with the screen.
#include "Desenho.h"
#include "Gif.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include <cmath>
#include <cstdio>

namespace {

// Mean per-channel difference over the opaque pixels of the drawing.
double Diferenca_Media(const QImage& desenho, const QImage& lida) {
    // The pixels of b are read at the coordinates of a, so the two images must have the same size;
    // main compares the sizes before it calls this.
    const QImage a = desenho.convertToFormat(QImage::Format_ARGB32);
    const QImage b = lida.convertToFormat(QImage::Format_ARGB32);
    double soma = 0;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            // Pixels that are not practically opaque are left out: the JPG copy has them blended
            // with white, which would count as a difference.
            if (qAlpha(pa) < 250)
                continue;
            const QRgb pb = b.pixel(x, y);
            soma += std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb));
            // The divisor counts channels, not pixels: one pixel off by 3, 0 and 6 gives 9 / 3 =
            // 3.
            n += 3;
        }
    return n ? soma / n : 0;
}

// The extension of the name picks the format, in upper or lower case; a name that is neither gif
// nor jpg is written as PNG. False means the file was not written.
bool Grava(const Figura& f, const QDir& pasta) {
    const QString caminho = pasta.filePath(f.nome);
    const QString sufixo = QFileInfo(f.nome).suffix().toLower();
    if (sufixo == "gif")
        return Grava_Gif(f.imagem, caminho);
    if (sufixo == "jpg") {
        // JPEG has no alpha channel, so the drawing is laid on white first.
        QImage plano(f.imagem.size(), QImage::Format_RGB32);
        plano.fill(Qt::white);
        QPainter p(&plano);
        p.drawImage(0, 0, f.imagem);
        p.end();
        return plano.save(caminho, "JPG", 95);
    }
    return f.imagem.convertToFormat(QImage::Format_ARGB32).save(caminho, "PNG");
}

QImage Composto(const Figura& f) {
    QImage img = f.imagem.copy();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QRect& r : f.sobreposicao) {
        // A small square is taken for an LED: 14 x 14 gets a lit LED and the outline, 20 x 12 the
        // outline alone.
        if (r.width() <= 20 && r.height() <= 20 && r.width() == r.height())
            Desenha_Led(p, r, true, QColor(60, 220, 60));
        p.setPen(QPen(QColor(255, 0, 255), 1));
        p.setBrush(Qt::NoBrush);
        // Moved in by half a pixel, the 1-pixel pen runs along pixel centres and stays inside the
        // widget's rectangle.
        p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return img;
}

// Every picture other than the front panels on one sheet, at its own size
// and at the 35 x 35 of the toolbar.
QImage Folha_Contato(const std::vector<Figura>& todas) {
    std::vector<const Figura*> pequenas;
    for (const Figura& f : todas)
        if (f.sobreposicao.empty())
            pequenas.push_back(&f);
    const int celula = 170, colunas = 6;
    // Rounded up: 13 pictures in 6 columns give (13 + 5) / 6 = 3 rows.
    const int linhas = (int(pequenas.size()) + colunas - 1) / colunas;
    QImage folha(colunas * celula, linhas * celula, QImage::Format_ARGB32_Premultiplied);
    folha.fill(QColor(214, 217, 222));
    QPainter p(&folha);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(Fonte(10));
    for (size_t i = 0; i < pequenas.size(); ++i) {
        const QPoint o(int(i % colunas) * celula, int(i / colunas) * celula);
        const QImage& img = pequenas[i]->imagem;
        // At most 120 wide from x = 4, the picture ends before the toolbar copy at x = 130.
        p.drawImage(o + QPoint(4, 4),
                    img.width() > 120 ? img.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation) : img);
        p.drawImage(QRect(o + QPoint(130, 4), QSize(35, 35)), img);
        p.setPen(Qt::black);
        p.drawText(QRect(o.x() + 2, o.y() + celula - 22, celula - 4, 18), Qt::AlignLeft, pequenas[i]->nome);
    }
    p.end();
    return folha;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the application object exists, since Qt picks its platform plugin there; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1].startsWith("-")) {
        std::fprintf(stderr, "usage: image_gen <output folder> [--overlay <folder>]\n");
        return 2;
    }
    QString pastaOverlay;
    const int iOverlay = args.indexOf("--overlay");
    // indexOf gives -1 when the option is absent, and index 1 cannot be an option after the check
    // above.
    if (iOverlay > 0) {
        if (iOverlay + 1 >= args.size()) {
            std::fprintf(stderr, "--overlay needs a folder\n");
            return 2;
        }
        pastaOverlay = args[iOverlay + 1];
    }
    QDir pasta(args[1]);
    if (!pasta.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args[1]));
        return 1;
    }
    std::vector<Figura> todas = Paineis();
    for (Figura& f : Icones())
        todas.push_back(std::move(f));
    int falhas = 0;
    for (const Figura& f : todas) {
        if (!Grava(f, pasta)) {
            std::fprintf(stderr, "failed to write %s\n", qPrintable(f.nome));
            ++falhas;
            continue;
        }
        // Read every file back: it must decode at the size it was drawn.
        QImageReader leitor(pasta.filePath(f.nome));
        const QImage lida = leitor.read();
        if (lida.isNull() || lida.size() != f.imagem.size()) {
            std::fprintf(stderr, "%s does not read back: %s\n", qPrintable(f.nome), qPrintable(leitor.errorString()));
            ++falhas;
        } else if (const double d = Diferenca_Media(f.imagem, lida); d > 6.0) {
            // The tolerance of 6 levels out of 255 leaves room for JPEG losses and for the at most
            // 256 colours of a GIF frame.
            std::fprintf(stderr, "%s reads back with a mean difference of %.1f\n", qPrintable(f.nome), d);
            ++falhas;
        }
    }
    if (!pastaOverlay.isEmpty()) {
        QDir dir(pastaOverlay);
        dir.mkpath(".");
        for (const Figura& f : todas)
            if (!f.sobreposicao.empty())
                Composto(f).save(dir.filePath(QFileInfo(f.nome).completeBaseName() + "_overlay.png"), "PNG");
        Folha_Contato(todas).save(dir.filePath("icons_sheet.png"), "PNG");
    }
    // A picture adds at most one failure, so the subtraction gives the good files: 20 pictures
    // with 2 failures print 18 and exit with 1.
    std::printf("%d images written to %s\n", int(todas.size()) - falhas, qPrintable(pasta.absolutePath()));
    return falhas ? 1 : 0;
}
