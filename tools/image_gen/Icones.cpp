// Icons, LEDs, logos and the home screen's settings picture. Icons share one
// flat style: 48 x 48, a 2 px darker outline, two-tone fills.
#include "Desenho.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <functional>

QImage Nova_Imagem(int w, int h, QColor fundo) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill is needed even for a transparent ground.
    img.fill(fundo);
    return img;
}

QFont Fonte(double pixels, bool negrito, bool condensada) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // Rounds to whole pixels, 9.5 becoming 10, and keeps at least 1 because Qt rejects a pixel
    // size of zero or less.
    f.setPixelSize(std::max(1, int(pixels + 0.5)));
    f.setBold(negrito);
    if (condensada)
        f.setStretch(QFont::Condensed);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Sizes derive from the width of `r` and only the vertical centre from its height, so `r` should
// be square. The painter's state is restored at the end, leaving the caller's pen and brush
// untouched.
void Marca_OX(QPainter& p, const QRectF& r, QColor fundo) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, fundo.lighter(118));
    g.setColorAt(1, fundo.darker(125));
    p.setPen(QPen(fundo.darker(170), std::max(1.0, r.width() / 40)));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.width() * 0.22, r.width() * 0.22);
    const double w = r.width(), traco = w * 0.11;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, traco, Qt::SolidLine, Qt::FlatCap));
    // The O spans 0.16 to 0.56 of the width and the X 0.53 to 0.87, so the letters just touch. At
    // width 48 the O's centre line runs from 7.68 to 26.88.
    const QPointF cO(r.left() + w * 0.36, r.center().y());
    p.drawEllipse(cO, w * 0.2, w * 0.25);
    const QPointF cX(r.left() + w * 0.7, r.center().y());
    const double a = w * 0.17, b = w * 0.24;
    p.setPen(QPen(Qt::white, traco, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(cX + QPointF(-a, -b), cX + QPointF(a, b));
    // This stroke is drawn second and in a light tint of the badge colour, so it lies over the
    // white one where they cross.
    p.setPen(QPen(fundo.lighter(160), traco, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(cX + QPointF(a, -b), cX + QPointF(-a, b));
    p.restore();
}

// The smaller side sets the radius, so the LED stays round and centred in an oblong rectangle. Lit
// and dark share the geometry and differ in colours alone.
void Desenha_Led(QPainter& p, const QRectF& r, bool aceso, QColor cor) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    const double raio = std::min(r.width(), r.height()) / 2;
    // The light comes from the upper left: at radius 10 the gradient's centre moves 3 px left and
    // 3 px up and reaches 13 px, which puts the darkest tone at the lower right rim.
    QRadialGradient g(c - QPointF(raio * 0.3, raio * 0.3), raio * 1.3);
    if (aceso) {
        g.setColorAt(0, QColor(255, 236, 210));
        g.setColorAt(0.3, cor.lighter(125));
        g.setColorAt(0.75, cor);
        g.setColorAt(1, cor.darker(190));
    } else {
        g.setColorAt(0, QColor(120, 122, 126));
        g.setColorAt(0.6, QColor(64, 66, 70));
        g.setColorAt(1, QColor(30, 31, 34));
    }
    p.setPen(QPen(aceso ? cor.darker(230) : QColor(15, 15, 17), std::max(0.8, raio * 0.1)));
    p.setBrush(g);
    // The 0.94 leaves room for the outline: at radius 10 the circle is 9.4 and half of the 1 px
    // pen brings it to 9.9, still inside the rectangle.
    p.drawEllipse(c, raio * 0.94, raio * 0.94);
    // The highlight fades to full transparency exactly at the edge of its own circle, so no rim
    // shows. It is weaker on a dark LED, which would otherwise look lit.
    QRadialGradient brilho(c - QPointF(raio * 0.32, raio * 0.38), raio * 0.42);
    brilho.setColorAt(0, QColor(255, 255, 255, aceso ? 230 : 120));
    brilho.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(brilho);
    p.drawEllipse(c - QPointF(raio * 0.32, raio * 0.38), raio * 0.42, raio * 0.42);
    p.restore();
}

namespace {

const QColor kContorno(40, 44, 52);
const QColor kAzul(38, 120, 204), kVerde(46, 160, 67), kVermelho(214, 48, 49), kAmbar(240, 165, 0);
const QColor kCinza(150, 158, 170);

// Couples an image with a painter on it. `img` must stay declared before `p`: the painter is
// constructed on the image and has to be destroyed before it.
struct Pintor {
    QImage img;
    QPainter p;
    // A height of 0 means square, so Pintor(48) gives 48 x 48 and Pintor(160, 60) an oblong
    // picture.
    explicit Pintor(int w, int h = 0, QColor fundo = Qt::transparent) : img(Nova_Imagem(w, h ? h : w, fundo)), p(&img) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
    }
    // Ends the painter before the image is copied out, so all drawing is finished and no active
    // painter remains on the shared data. Nothing can be drawn through `p` afterwards.
    QImage fim() {
        p.end();
        return img;
    }
};

QPen Contorno(QColor c = kContorno, double w = 2) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The shading runs over the height of `r`, not of the shape drawn with it. Callers pass the
// shape's bounds to get the full range from light to dark.
QLinearGradient Vertical(QRectF r, QColor c) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.lighter(122));
    g.setColorAt(1, c.darker(112));
    return g;
}

// Draws the disc first and then calls `simbolo` with a white brush and no pen, so a filled shape
// needs no setup. A symbol that depends on the pen, such as text, has to set one itself.
QImage Circulo_Com(QColor cor, const std::function<void(QPainter&)>& simbolo) {
    Pintor d(48);
    const QRectF r(3, 3, 42, 42);
    d.p.setPen(Contorno(cor.darker(160)));
    d.p.setBrush(Vertical(r, cor));
    d.p.drawEllipse(r);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(Qt::white);
    simbolo(d.p);
    return d.fim();
}

// The tip lies farther from `cx` than the flat side, which balances the shape by eye. For cx 25
// and s 22 it runs from 15.1 to 39.3, and vertically 13.2 to either side of `cy`.
QPolygonF Triangulo_Play(double cx, double cy, double s) {
    return QPolygonF() << QPointF(cx - s * 0.45, cy - s * 0.6) << QPointF(cx + s * 0.65, cy)
                       << QPointF(cx - s * 0.45, cy + s * 0.6);
}

QImage Play_Solto() {
    Pintor d(48);
    QPainterPath t;
    t.addPolygon(Triangulo_Play(22, 24, 30));
    // Filling closes a path by itself but stroking does not; without this the left edge would have
    // no outline.
    t.closeSubpath();
    d.p.setPen(QPen(kVerde.darker(160), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    d.p.setBrush(Vertical(t.boundingRect(), kVerde));
    d.p.drawPath(t);
    return d.fim();
}

QImage Pausa() {
    Pintor d(48);
    d.p.setPen(Contorno(kAmbar.darker(170)));
    // One gradient covers both bars, so they have the same shade at the same height.
    d.p.setBrush(Vertical(QRectF(8, 6, 32, 36), kAmbar));
    d.p.drawRoundedRect(QRectF(9, 7, 11, 34), 3, 3);
    d.p.drawRoundedRect(QRectF(28, 7, 11, 34), 3, 3);
    return d.fim();
}

QImage Parar_Quadrado() {
    Pintor d(48);
    const QRectF r(7, 7, 34, 34);
    d.p.setPen(Contorno(kVermelho.darker(170)));
    d.p.setBrush(Vertical(r, kVermelho));
    d.p.drawRoundedRect(r, 5, 5);
    return d.fim();
}

// The wrench is modelled upright around the origin, with the head at (0, 0) and the handle along
// positive y, then scaled, turned and moved into place as one path.
QImage Chave_Inglesa() {
    Pintor d(48);
    QPainterPath cabo;
    cabo.addRoundedRect(QRectF(-4.5, 0, 9, 30), 4.5, 4.5);
    QPainterPath cabeca;
    cabeca.addEllipse(QPointF(0, 0), 11, 11);
    QPainterPath boca;
    boca.addRect(QRectF(-4, -14, 8, 12));
    QPainterPath chave = cabo.united(cabeca).subtracted(boca);
    // Added as a separate subpath inside the handle; the odd-even fill set below turns it into a
    // hole.
    chave.addEllipse(QPointF(0, 24), 2.2, 2.2);
    // Qt applies these to a point in reverse order: scale, rotate, translate. The head therefore
    // lands at (31, 16), and the handle's end (0, 30) becomes 39 long and falls near (3.4, 43.6),
    // the lower left corner.
    QTransform t;
    t.translate(31, 16);
    t.rotate(45);
    t.scale(1.3, 1.3);
    QPainterPath final = t.map(chave);
    final.setFillRule(Qt::OddEvenFill);
    QLinearGradient g(QPointF(8, 8), QPointF(40, 40));
    g.setColorAt(0, QColor(200, 208, 218));
    g.setColorAt(1, QColor(110, 120, 134));
    d.p.setPen(Contorno());
    d.p.setBrush(g);
    d.p.drawPath(final);
    return d.fim();
}

QImage Termometro() {
    Pintor d(48);
    QPainterPath tubo;
    tubo.addRoundedRect(QRectF(18, 3, 12, 32), 6, 6);
    tubo.addEllipse(QPointF(24, 37), 8.5, 8.5);
    // Merges tube and bulb into one shape; otherwise their outlines would cross where they
    // overlap.
    tubo = tubo.simplified();
    d.p.setPen(Contorno());
    d.p.setBrush(QColor(246, 248, 250));
    d.p.drawPath(tubo);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(Vertical(QRectF(16, 12, 16, 33), kVermelho));
    // Column and bulb are narrower than the glass, 5 against 12 and 5.8 against 8.5 in radius, so
    // a pale margin stays visible around the red.
    d.p.drawRoundedRect(QRectF(21.5, 14, 5, 22), 2.5, 2.5);
    d.p.drawEllipse(QPointF(24, 37), 5.8, 5.8);
    d.p.setPen(Contorno(kContorno, 1.6));
    // Marks at y 9, 15, 21 and 27, alternately long (to x 40) and short (to x 37).
    for (int i = 0; i < 4; ++i)
        d.p.drawLine(QPointF(33, 9 + i * 6), QPointF(i % 2 ? 37 : 40, 9 + i * 6));
    return d.fim();
}

QImage Grafico_Barras() {
    Pintor d(48);
    const QColor cores[4] = {kAzul, kVerde, kAmbar, kVermelho};
    const double alturas[4] = {16, 28, 21, 36};
    for (int i = 0; i < 4; ++i) {
        // Bars stand on y 42, so the top is 42 minus the height. They start at x 7, 16.5, 26 and
        // 35.5, and the last ends at 43, inside the axis that runs to 45.
        const QRectF b(7 + i * 9.5, 42 - alturas[i], 7.5, alturas[i]);
        d.p.setPen(Contorno(cores[i].darker(170), 1.5));
        d.p.setBrush(Vertical(b, cores[i]));
        d.p.drawRect(b);
    }
    d.p.setPen(Contorno(kContorno, 2.5));
    d.p.drawLine(QPointF(4, 4), QPointF(4, 43));
    d.p.drawLine(QPointF(4, 43), QPointF(45, 43));
    return d.fim();
}

QImage Folha_Relatorio() {
    Pintor d(48);
    QPainterPath folha;
    folha.moveTo(9, 3);
    folha.lineTo(31, 3);
    folha.lineTo(40, 12);
    folha.lineTo(40, 45);
    folha.lineTo(9, 45);
    folha.closeSubpath();
    d.p.setPen(Contorno());
    d.p.setBrush(QColor(250, 250, 252));
    d.p.drawPath(folha);
    d.p.setBrush(QColor(210, 216, 226));
    // The fold uses the same two points as the cut corner, (31, 3) and (40, 12), so it meets the
    // sheet's slanted edge without a gap.
    d.p.drawPolygon(QPolygonF() << QPointF(31, 3) << QPointF(31, 12) << QPointF(40, 12));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(kAzul);
    d.p.drawRect(QRectF(13, 15, 23, 4));
    // Rows are 4.2 apart; the fifth starts at 39.8 and ends at 42, above the sheet's lower edge at
    // 45. A sixth would run past it.
    for (int i = 0; i < 5; ++i) {
        d.p.setBrush(i % 2 ? QColor(150, 158, 170) : QColor(110, 118, 130));
        d.p.drawRect(QRectF(13, 23 + i * 4.2, 11, 2.2));
        d.p.setBrush(i == 2 ? kVermelho : kVerde);
        d.p.drawRect(QRectF(27, 23 + i * 4.2, 9, 2.2));
    }
    return d.fim();
}

QImage Relogio_Historico() {
    Pintor d(48);
    const QPointF c(24, 25);
    d.p.setPen(QPen(kAzul.darker(140), 4, Qt::SolidLine, Qt::RoundCap));
    d.p.setBrush(Qt::NoBrush);
    // Qt takes angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 120 and sweeping 290 degrees ends at 50, which leaves a 70 degree gap at the top for the
    // arrow.
    d.p.drawArc(QRectF(4, 5, 40, 40), 120 * 16, 290 * 16);
    // Arrow head at the start of the arc (counter-clockwise, back in time).
    const double ang = qDegreesToRadians(120.0);
    // The sine is subtracted because y grows downwards. With radius 20 around (24, 25) the arc's
    // start is about (14, 7.7), and the arrow head is placed relative to it.
    const QPointF ponta(c.x() + 20 * std::cos(ang), c.y() - 20 * std::sin(ang));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(kAzul.darker(140));
    d.p.drawPolygon(QPolygonF() << ponta + QPointF(-8, -3) << ponta + QPointF(4, -6) << ponta + QPointF(1, 7));
    d.p.setPen(Contorno(kContorno, 1.8));
    d.p.setBrush(QColor(250, 250, 252));
    d.p.drawEllipse(c, 14, 14);
    // Twelve marks 30 degrees apart between radius 11 and 13, inside the face of radius 14; each
    // third one is thicker.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        d.p.setPen(Contorno(kContorno, i % 3 ? 1 : 1.8));
        d.p.drawLine(c + QPointF(11 * std::cos(a), 11 * std::sin(a)), c + QPointF(13 * std::cos(a), 13 * std::sin(a)));
    }
    d.p.setPen(Contorno(kContorno, 2.4));
    d.p.drawLine(c, c + QPointF(0, -9));
    d.p.setPen(Contorno(kVermelho, 2.2));
    d.p.drawLine(c, c + QPointF(7, 4));
    return d.fim();
}

QImage Ajuda() {
    return Circulo_Com(kAzul, [](QPainter& p) {
        p.setFont(Fonte(32, true));
        // Text is drawn with the pen, and Circulo_Com leaves none set; without this line the
        // question mark would be invisible.
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 3, 42, 42), Qt::AlignCenter, "?");
    });
}

QImage Globo() {
    // This picture gets a white ground because its file is a JPEG, a format without transparency.
    Pintor d(48, 48, Qt::white);
    const QRectF r(4, 4, 40, 40);
    QRadialGradient g(QPointF(17, 15), 34);
    g.setColorAt(0, QColor(120, 190, 245));
    g.setColorAt(1, QColor(20, 90, 170));
    d.p.setPen(Contorno(QColor(15, 60, 120), 2));
    d.p.setBrush(g);
    d.p.drawEllipse(r);
    // Continents as soft green blobs clipped to the sphere.
    QPainterPath esfera;
    esfera.addEllipse(r);
    // The clip stays active for the grid lines as well. The outline was drawn before it, so its
    // outer half is not cut away.
    d.p.setClipPath(esfera);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(QColor(70, 170, 90));
    d.p.drawEllipse(QRectF(10, 10, 14, 11));
    d.p.drawEllipse(QRectF(15, 22, 9, 15));
    d.p.drawEllipse(QRectF(28, 12, 12, 9));
    d.p.drawEllipse(QRectF(31, 24, 8, 10));
    d.p.setPen(QPen(QColor(255, 255, 255, 200), 1.3));
    d.p.setBrush(Qt::NoBrush);
    // An ellipse as tall as the sphere but narrower looks like a pair of curved meridians.
    d.p.drawEllipse(QRectF(16, 4, 16, 40));
    d.p.drawLine(QPointF(24, 4), QPointF(24, 44));
    d.p.drawLine(QPointF(4, 24), QPointF(44, 24));
    d.p.drawLine(QPointF(7, 14), QPointF(41, 14));
    d.p.drawLine(QPointF(7, 34), QPointF(41, 34));
    return d.fim();
}

QImage Sair() {
    Pintor d(48);
    // Door frame and the open door leaf.
    d.p.setPen(Contorno());
    d.p.setBrush(QColor(90, 96, 106));
    d.p.drawRect(QRectF(6, 4, 24, 40));
    d.p.setBrush(Vertical(QRectF(6, 4, 18, 40), QColor(176, 112, 58)));
    // The leaf is hinged on the frame's left side. Its free edge runs from y 9 to 46, lower than
    // the frame's 4 to 44, which makes it appear to swing towards the viewer.
    d.p.drawPolygon(QPolygonF() << QPointF(6, 4) << QPointF(20, 9) << QPointF(20, 46) << QPointF(6, 44));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(QColor(250, 220, 120));
    d.p.drawEllipse(QPointF(17, 27), 1.8, 1.8);
    // Arrow leaving to the right.
    QPainterPath seta;
    // Drawn last, over the door. The outline is symmetric about y 24, with the shaft from 20 to 28
    // and the head from 13 to 35; moving one side means moving its mirror point too.
    seta.moveTo(24, 20);
    seta.lineTo(34, 20);
    seta.lineTo(34, 13);
    seta.lineTo(46, 24);
    seta.lineTo(34, 35);
    seta.lineTo(34, 28);
    seta.lineTo(24, 28);
    seta.closeSubpath();
    d.p.setPen(Contorno(kVermelho.darker(170), 1.6));
    d.p.setBrush(Vertical(seta.boundingRect(), kVermelho));
    d.p.drawPath(seta);
    return d.fim();
}

QImage Diagrama() {
    Pintor d(48);
    const QRectF area(4, 5, 40, 38);
    d.p.setPen(Contorno(kContorno, 1.8));
    d.p.setBrush(QColor(250, 250, 252));
    d.p.drawRoundedRect(area, 3, 3);
    d.p.setPen(QPen(QColor(205, 212, 222), 1));
    // Three inner lines at y 14.5, 24 and 33.5 divide the area's height of 38 into four equal
    // bands.
    for (int i = 1; i < 4; ++i)
        d.p.drawLine(QPointF(6, 5 + i * 9.5), QPointF(42, 5 + i * 9.5));
    d.p.setBrush(Qt::NoBrush);
    d.p.setPen(QPen(kVermelho, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    d.p.drawPolyline(QPolygonF() << QPointF(8, 34) << QPointF(15, 26) << QPointF(22, 30) << QPointF(30, 15)
                                 << QPointF(40, 11));
    d.p.setPen(QPen(kAzul, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    d.p.drawPolyline(QPolygonF() << QPointF(8, 38) << QPointF(16, 35) << QPointF(24, 37) << QPointF(32, 28)
                                 << QPointF(40, 27));
    return d.fim();
}

// `pas` is the blade colour, and the blade outline is derived from it, so variants of the icon
// differ in this one argument.
QImage Ventilador(QColor pas) {
    Pintor d(48);
    const QPointF c(24, 24);
    d.p.setPen(Contorno(kContorno, 2));
    d.p.setBrush(QColor(226, 230, 236));
    d.p.drawRoundedRect(QRectF(2, 2, 44, 44), 7, 7);
    d.p.setBrush(QColor(70, 76, 86));
    d.p.drawEllipse(c, 19, 19);
    for (int i = 0; i < 4; ++i) {
        // One blade is drawn from the origin upwards and then turned around the hub, giving angles
        // 20, 110, 200 and 290 degrees. Its length of 17.5 keeps it inside the dark disc of radius
        // 19.
        QPainterPath pa;
        pa.moveTo(0, 0);
        pa.cubicTo(QPointF(-10, -4), QPointF(-9, -17), QPointF(0, -17.5));
        pa.cubicTo(QPointF(6, -17), QPointF(7, -8), QPointF(0, 0));
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i * 90 + 20);
        d.p.setPen(Contorno(pas.darker(170), 1.2));
        d.p.setBrush(pas);
        d.p.drawPath(t.map(pa));
    }
    d.p.setPen(Contorno(kContorno, 1.2));
    d.p.setBrush(QColor(200, 204, 210));
    // The hub comes after the blades because it covers the point where all four meet.
    d.p.drawEllipse(c, 4.5, 4.5);
    for (QPointF s : {QPointF(7, 7), QPointF(41, 7), QPointF(7, 41), QPointF(41, 41)}) {
        d.p.setBrush(QColor(120, 126, 136));
        d.p.drawEllipse(s, 2, 2);
    }
    return d.fim();
}

QImage Aviso(int lado) {
    Pintor d(lado);
    // Coordinates are given on a 48 px grid and scaled. At 32 px the factor is 2/3, so the outline
    // is 2 px wide and the apex lies at (16, 2.67). A new coordinate or width must carry `s` as
    // well.
    const double s = lado / 48.0;
    QPainterPath tri;
    tri.moveTo(24 * s, 4 * s);
    tri.lineTo(45 * s, 42 * s);
    tri.lineTo(3 * s, 42 * s);
    tri.closeSubpath();
    d.p.setPen(QPen(QColor(120, 80, 0), 3 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    d.p.setBrush(Vertical(tri.boundingRect(), QColor(255, 196, 0)));
    d.p.drawPath(tri);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(QColor(30, 30, 30));
    d.p.drawRoundedRect(QRectF(21.5 * s, 15 * s, 5 * s, 15 * s), 2.5 * s, 2.5 * s);
    d.p.drawEllipse(QPointF(24 * s, 35.5 * s), 2.9 * s, 2.9 * s);
    return d.fim();
}

QImage Logo_Quadrado(int lado) {
    Pintor d(lado);
    // The 1 px margin keeps the badge's outline off the picture's edge at either size.
    Marca_OX(d.p, QRectF(1, 1, lado - 2, lado - 2), QColor(232, 128, 16));
    return d.fim();
}

QImage Logo_Sobre() {
    Pintor d(160, 60);
    Marca_OX(d.p, QRectF(2, 6, 48, 48), QColor(232, 128, 16));
    d.p.setFont(Fonte(26, true));
    d.p.setPen(QColor(45, 48, 54));
    // The text box starts after the badge, which ends at x 50, and reaches exactly to the canvas
    // width: 56 + 104 = 160. Longer text or a larger font would be cut off.
    d.p.drawText(QRectF(56, 6, 104, 32), Qt::AlignLeft | Qt::AlignVCenter, "OLTRIX");
    d.p.setFont(Fonte(9.5, false));
    d.p.setPen(QColor(110, 114, 122));
    d.p.drawText(QRectF(57, 36, 104, 14), Qt::AlignLeft | Qt::AlignVCenter, "Industrial Controls");
    return d.fim();
}

// Builds the gear as one closed polygon, tooth by tooth, and cuts the bore out of it. `dentes` is
// a divisor and gives the number of teeth; `furo` should stay below `raioInt`, or the bore breaks
// through the rim.
QPainterPath Engrenagem(QPointF c, double raioExt, double raioInt, double furo, int dentes) {
    QPolygonF poli;
    for (int i = 0; i < dentes; ++i) {
        const double a0 = 2 * M_PI * i / dentes, passo = 2 * M_PI / dentes;
        // Flank, tip and flank at 0, 12, 45 and 57 percent of a tooth's step. With 12 teeth the
        // step is 30 degrees, and these fall at 0, 3.6, 13.5 and 17.1 degrees.
        const double pts[4][2] = {
            {a0, raioInt}, {a0 + passo * 0.12, raioExt}, {a0 + passo * 0.45, raioExt}, {a0 + passo * 0.57, raioInt}};
        for (const auto& pt : pts)
            poli << c + QPointF(pt[1] * std::cos(pt[0]), pt[1] * std::sin(pt[0]));
        // An extra point at 80 percent of the step lets the valley follow the inner circle instead
        // of cutting straight across to the next tooth.
        poli << c + QPointF(raioInt * std::cos(a0 + passo * 0.8), raioInt * std::sin(a0 + passo * 0.8));
    }
    QPainterPath p;
    p.addPolygon(poli);
    p.closeSubpath();
    QPainterPath buraco;
    buraco.addEllipse(c, furo, furo);
    return p.subtracted(buraco);
}

QImage Configuracao() {
    Pintor d(150);
    const QRectF fundo(2, 2, 146, 146);
    QLinearGradient g(fundo.topLeft(), fundo.bottomLeft());
    g.setColorAt(0, QColor(78, 88, 104));
    g.setColorAt(1, QColor(34, 40, 52));
    d.p.setPen(QPen(QColor(20, 22, 26), 2));
    d.p.setBrush(g);
    d.p.drawRoundedRect(fundo, 18, 18);
    QLinearGradient aco(QPointF(20, 20), QPointF(110, 110));
    aco.setColorAt(0, QColor(236, 240, 245));
    aco.setColorAt(1, QColor(140, 150, 165));
    d.p.setPen(QPen(QColor(30, 34, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    d.p.setBrush(aco);
    d.p.drawPath(Engrenagem(QPointF(62, 62), 44, 35, 13, 12));
    QLinearGradient laranja(QPointF(90, 80), QPointF(130, 125));
    laranja.setColorAt(0, QColor(255, 170, 60));
    laranja.setColorAt(1, QColor(200, 96, 0));
    d.p.setBrush(laranja);
    // Drawn second on purpose: the centres are about 61.6 apart while the outer radii add up to
    // 69, so the gears overlap and the orange one lies in front. It keeps the pen set for the
    // large gear.
    d.p.drawPath(Engrenagem(QPointF(108, 103), 25, 19, 7, 9));
    d.p.setFont(Fonte(15, true));
    d.p.setPen(QColor(240, 242, 246));
    d.p.drawText(QRectF(8, 122, 134, 22), Qt::AlignLeft | Qt::AlignVCenter, " CONFIG.");
    return d.fim();
}

QImage Porta_Serial() {
    Pintor d(128);
    // Cable leaving the plug.
    d.p.setPen(QPen(QColor(40, 44, 52), 12, Qt::SolidLine, Qt::RoundCap));
    d.p.drawLine(QPointF(64, 92), QPointF(64, 124));
    // The same line again at half the width: the wide dark stroke below remains visible as a 3 px
    // border on both sides. The cable starts at y 92, and its round cap reaches up to the shell's
    // edge at 86.
    d.p.setPen(QPen(QColor(90, 96, 108), 6, Qt::SolidLine, Qt::RoundCap));
    d.p.drawLine(QPointF(64, 92), QPointF(64, 124));
    // Metal shell with the screws.
    d.p.setPen(QPen(QColor(40, 44, 52), 3));
    QLinearGradient aco(QPointF(0, 20), QPointF(0, 96));
    aco.setColorAt(0, QColor(225, 230, 236));
    aco.setColorAt(1, QColor(140, 150, 164));
    d.p.setBrush(aco);
    d.p.drawRoundedRect(QRectF(4, 26, 120, 60), 8, 8);
    for (double x : {16.0, 112.0}) {
        d.p.setBrush(QColor(120, 126, 136));
        d.p.drawEllipse(QPointF(x, 56), 6, 6);
    }
    // D-shaped insert with nine pins.
    QPainterPath dee;
    // The sides slope inwards from 72 wide at the top to 56 at the bottom, giving the connector
    // its typical shape. The pins below rely on these limits.
    dee.moveTo(28, 36);
    dee.lineTo(100, 36);
    dee.lineTo(92, 76);
    dee.lineTo(36, 76);
    dee.closeSubpath();
    d.p.setBrush(QColor(30, 64, 120));
    d.p.drawPath(dee);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(QColor(250, 214, 90));
    // Five pins from x 40 to 88, then four from 46 to 82: the lower row is shifted by half the
    // spacing of 12, so its pins sit between the upper ones.
    for (int i = 0; i < 5; ++i)
        d.p.drawEllipse(QPointF(40 + i * 12, 48), 3.6, 3.6);
    for (int i = 0; i < 4; ++i)
        d.p.drawEllipse(QPointF(46 + i * 12, 64), 3.6, 3.6);
    d.p.setFont(Fonte(14, true));
    d.p.setPen(QColor(40, 44, 52));
    d.p.drawText(QRectF(0, 2, 128, 22), Qt::AlignCenter, "RS-485");
    return d.fim();
}

}  // namespace

std::vector<Figura> Icones() {
    std::vector<Figura> f;
    // Takes the image by value and moves it into the list, leaving the overlay rectangles empty.
    // The names carry their file extension.
    auto add = [&](const QString& nome, QImage img) { f.push_back({nome, std::move(img), {}}); };

    // Both states come from the same 20 x 20 call, so exchanging one picture for the other on
    // screen does not shift the LED.
    auto led = [](bool aceso) {
        Pintor d(20);
        Desenha_Led(d.p, QRectF(0, 0, 20, 20), aceso);
        return d.fim();
    };
    add("led_on.png", led(true));
    add("led_of.png", led(false));

    add("logo_oltrix7.png", Logo_Quadrado(64));
    add("logo_oltrix7.gif", Logo_Quadrado(32));
    add("oltrix_01.png", Logo_Sobre());
    add("warning.png", Aviso(48));
    add("warning3.png", Aviso(32));

    add("Play.png", Play_Solto());
    add("pause.png", Pausa());
    add("stop.png", Parar_Quadrado());
    // The symbols here only draw a shape, relying on the white brush and missing pen that
    // Circulo_Com has set up.
    add("play-icon.png", Circulo_Com(kVerde, [](QPainter& p) { p.drawPolygon(Triangulo_Play(25, 24, 22)); }));
    add("stop-icon.png", Circulo_Com(kVermelho, [](QPainter& p) { p.drawRoundedRect(QRectF(15, 15, 18, 18), 2, 2); }));

    add("tools-icon.png", Chave_Inglesa());
    add("temperature-icon-png-11090.png", Termometro());
    add("statistic-icon.png", Grafico_Barras());
    add("report-icon.png", Folha_Relatorio());
    add("history.png", Relogio_Historico());
    add("help-icon.png", Ajuda());
    add("global-icon-13145.jpg", Globo());
    add("exit-icon.png", Sair());
    add("diagram-icon.png", Diagrama());
    add("ventilador.png", Ventilador(QColor(120, 170, 220)));
    // Same drawing as the PNG of this name, but with green blades instead of blue ones, so the two
    // files are not interchangeable.
    add("ventilador.gif", Ventilador(QColor(70, 200, 90)));

    add("Confi.png", Configuracao());
    add("128.png", Porta_Serial());
    return f;
}
