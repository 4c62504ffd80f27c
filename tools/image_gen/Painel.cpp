// Front panels of the three relays. Every position below is in picture
// coordinates and mirrors the widgets the screens lay over the picture: the
// LCD display windows, the LED sockets and the key click zones.
#include "Desenho.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Colours of one front plate. claro is more than a label: it picks the side on which the text
// shadow falls, the strength of bevel, texture and recess, the key greys and the rating plate
// colours. The Tema_ functions fill the fields by position, so a reordering here must be repeated
// there.
struct Tema {
    QColor chapaTopo, chapaBase, texto, sombraTexto, destaque;
    bool claro;
};

// Side of the LED on which its legend is printed. Desenha_Modelo tests for Abaixo and Acima and
// treats the rest as Direita, so a new value would land on the right until it gets a branch.
enum class Lado { Abaixo, Acima, Direita };
enum class TipoTecla { Set, Baixo, Cima, Esc };

struct LedPainel {
    QRect r;
    QString rotulo;
    Lado lado;
    bool aceso;  // how the still picture shows it (the screens cover it)
};

struct Tecla {
    QRect r;
    TipoTecla tipo;
};

// One display. The length of leitura sets the number of digit positions, so a blank still takes up
// its cell: " ---" makes four cells with the first one dark.
struct Visor {
    QRect r;
    QString leitura;  // shown lit on the still picture; ' ' leaves a digit dark
};

struct Texto {
    QRectF r;
    QString texto;
    double tamanho;
    bool negrito;
    int alinhamento;
};

// Full description of one relay's picture. TQ3, TQ4 and TQ9 fill it in, Desenha_Modelo paints it,
// and Figura_De reports the live rectangles from the same data, so picture and reported zones
// cannot drift apart.
struct Modelo {
    QString arquivo, nome, subtitulo;
    int w, h;
    Tema tema;
    // Also sizes the header: logo and model name are scaled from it in Desenha_Modelo, so moving
    // the line can change their size as well.
    int fimCabecalho;            // y of the accent line under the header
    std::vector<QRect> janelas;  // recessed windows (each around one or more displays)
    std::vector<Visor> visores;
    // Left as a null rectangle when the model has no such point; it is then neither painted nor
    // reported.
    QRect ponto;  // decimal point between two displays (TQ9)
    std::vector<LedPainel> leds;
    std::vector<Tecla> teclas;
    std::vector<Texto> textos;
    QRect placa;  // rating plate
    QStringList linhasPlaca;
    std::pair<QRectF, QString> legendaVisor;  // red text inside a display window
    bool tecladoRebaixado = true;             // one recess for all keys, else a socket per key
    int margemInferiorJanela = 9;             // bezel below the display windows
};

// The string is drawn twice, shadow first, to look engraved. On a light plate the pale shadow sits
// 1 px below the letters, on a dark plate the dark shadow sits 1 px above. The font is whatever
// the painter holds, so set it before the call; the pen is left at the text colour.
void Texto_Gravado(QPainter& p, const Tema& t, const QRectF& r, int alin, const QString& s) {
    p.setPen(t.sombraTexto);
    p.drawText(r.translated(0, t.claro ? 1 : -1), alin, s);
    p.setPen(t.texto);
    p.drawText(r, alin, s);
}

void Parafuso(QPainter& p, QPointF c, double raio) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(c + QPointF(0.8, 1.2), raio + 1.5, raio + 1.5);
    QRadialGradient g(c - QPointF(raio * 0.4, raio * 0.4), raio * 1.6);
    g.setColorAt(0, QColor(235, 235, 235));
    g.setColorAt(0.6, QColor(160, 162, 166));
    g.setColorAt(1, QColor(95, 97, 100));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 62), 0.8));
    p.drawEllipse(c, raio, raio);
    p.setPen(QPen(QColor(55, 55, 58), raio * 0.28, Qt::SolidLine, Qt::RoundCap));
    // The two strokes cross at a right angle: their directions are (2d, 0.7d) and (-0.7d, 2d),
    // whose products cancel out. The 0.35 only tilts the cross by about 19 degrees, and 0.62 keeps
    // its round ends inside the head.
    const double d = raio * 0.62;
    p.drawLine(c + QPointF(-d, -d * 0.35), c + QPointF(d, d * 0.35));
    p.drawLine(c + QPointF(d * 0.35, -d), c + QPointF(-d * 0.35, d));
}

// Seven-segment digit; segment bits a..g = 0..6.
void Digito(QPainter& p, const QRectF& r, QChar ch, QColor aceso, QColor apagado) {
    // Indexed by digit value. Bit i switches seg[i] below, so this table and the order of that
    // array must change together.
    static const int mapa[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // A character that is neither a digit nor '-' keeps 0, which still draws the whole digit in
    // the unlit colour. The minus sign uses 0x40, bit 6, the middle bar.
    int bits = 0;
    if (ch.isDigit())
        bits = mapa[ch.digitValue()];
    else if (ch == '-')
        bits = 0x40;
    // Stroke thickness, 17% of the digit width but at least 2 px so that small digits stay
    // readable. A digit 43.7 px wide gets strokes of about 7.4 px.
    const double t = std::max(2.0, r.width() * 0.17);
    const double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom(), ym = r.center().y();
    // Horizontal bar centred on y: a hexagon with pointed ends. The tips stop 0.6 t from the
    // digit's edges, which leaves a thin gap to the vertical bars.
    auto horiz = [&](double y) {
        QPolygonF s;
        s << QPointF(x0 + t * 0.6, y) << QPointF(x0 + t * 1.1, y - t / 2) << QPointF(x1 - t * 1.1, y - t / 2)
          << QPointF(x1 - t * 0.6, y) << QPointF(x1 - t * 1.1, y + t / 2) << QPointF(x0 + t * 1.1, y + t / 2);
        return s;
    };
    // Vertical bar centred on x. ya and yb are the centre lines of the horizontal bars it runs
    // between, and its tips stop 0.6 t short of them.
    auto vert = [&](double x, double ya, double yb) {
        QPolygonF s;
        s << QPointF(x, ya + t * 0.6) << QPointF(x + t / 2, ya + t * 1.1) << QPointF(x + t / 2, yb - t * 1.1)
          << QPointF(x, yb - t * 0.6) << QPointF(x - t / 2, yb - t * 1.1) << QPointF(x - t / 2, ya + t * 1.1);
        return s;
    };
    // Centre lines are pulled in by half a stroke, so the outer bars end exactly on the edges of r
    // instead of spilling over.
    const double xl = x0 + t / 2, xr = x1 - t / 2, yt = y0 + t / 2, yb = y1 - t / 2;
    // Order a to g: top, upper right, lower right, bottom, lower left, upper left, middle.
    const QPolygonF seg[7] = {horiz(yt),        vert(xr, yt, ym), vert(xr, ym, yb), horiz(yb),
                              vert(xl, ym, yb), vert(xl, yt, ym), horiz(ym)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        // Unlit segments are painted too, in the dim colour, as on a real LED display.
        p.setBrush((bits >> i) & 1 ? aceso : apagado);
        p.drawPolygon(seg[i]);
    }
}

void Janela_Visor(QPainter& p, const QRect& janela, int margemInferior) {
    // Bezel of 9 px on the left, top and right; only the bottom is adjustable, for models with
    // little room underneath.
    const QRectF moldura = QRectF(janela).adjusted(-9, -9, 9, margemInferior);
    // Sunken bezel: dark above, light lip below.
    p.setPen(Qt::NoPen);
    // The pale copy goes first and 1.5 px lower. The bezel then covers it except for a sliver at
    // the bottom, which reads as the lit lip.
    p.setBrush(QColor(255, 255, 255, 45));
    p.drawRoundedRect(moldura.translated(0, 1.5), 6, 6);
    QLinearGradient g(moldura.topLeft(), moldura.bottomLeft());
    g.setColorAt(0, QColor(10, 10, 12));
    g.setColorAt(1, QColor(48, 50, 54));
    p.setBrush(g);
    p.drawRoundedRect(moldura, 6, 6);
    p.setBrush(QColor(0, 0, 0));
    // The black surround reaches 4 px past the window, but leaves at least 2 px of bezel at the
    // bottom: a margin of 9 gives 4, a margin of 4 gives 2.
    p.drawRoundedRect(QRectF(janela).adjusted(-4, -4, 4, std::min(4, margemInferior - 2)), 3, 3);
}

void Visor_Vermelho(QPainter& p, const Visor& v) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 0, 0));
    p.drawRect(v.r);
    const int n = v.leitura.size();
    const double margem = v.r.height() * 0.14;
    // Cell width after taking off the side margins. For TQ4, 195 x 91 with "---": margem is 12.74,
    // passo is 182.26 / 3 = 60.75 and the digit is 43.7 wide. In a 41 x 41 display with one digit
    // the height limit wins instead and the digit is 20.5 wide.
    const double passo = (v.r.width() - margem) / n;
    const double largura = std::min(passo * 0.72, v.r.height() * 0.5);
    for (int i = 0; i < n; ++i) {
        const QRectF d(v.r.left() + margem / 2 + i * passo + (passo - largura) / 2, v.r.top() + margem, largura,
                       v.r.height() - 2 * margem);
        Digito(p, d, v.leitura[i], QColor(230, 20, 10), QColor(112, 6, 4));
    }
    // Glass reflection.
    QLinearGradient vidro(v.r.topLeft(), v.r.bottomLeft());
    vidro.setColorAt(0, QColor(255, 255, 255, 40));
    vidro.setColorAt(0.45, QColor(255, 255, 255, 8));
    // Two stops almost on top of each other make a hard edge just above mid-height, where the
    // reflection ends.
    vidro.setColorAt(0.46, QColor(255, 255, 255, 0));
    p.setBrush(vidro);
    p.drawRect(v.r);
}

// Only the ring, 3.5 px wider than the LED on each side. It must be painted before the LED itself,
// since the ellipse is filled and would cover it.
void Soquete_Led(QPainter& p, const QRect& r) {
    const QRectF anel = QRectF(r).adjusted(-3.5, -3.5, 3.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(anel.translated(0, 1));
    QLinearGradient g(anel.topLeft(), anel.bottomRight());
    g.setColorAt(0, QColor(20, 20, 22));
    g.setColorAt(1, QColor(80, 82, 86));
    p.setBrush(g);
    p.drawEllipse(anel);
}

void Tecla_Borracha(QPainter& p, const Tecla& k, bool chapaClara) {
    const QRectF r(k.r);
    const double raio = std::min(r.width(), r.height()) * 0.24;
    p.setPen(Qt::NoPen);
    // Soft shadow from three translucent layers shifted 3, 2 and 1 px down. They darken where they
    // overlap, so the shadow fades outwards.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 45));
        p.drawRoundedRect(r.translated(0, i).adjusted(-i * 0.5, 0, i * 0.5, i * 0.3), raio, raio);
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, chapaClara ? QColor(118, 124, 134) : QColor(112, 116, 124));
    g.setColorAt(0.55, chapaClara ? QColor(84, 89, 98) : QColor(74, 77, 83));
    g.setColorAt(1, chapaClara ? QColor(62, 66, 73) : QColor(50, 52, 57));
    p.setBrush(g);
    p.setPen(QPen(QColor(25, 26, 28), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), raio, raio);
    // Soft highlight on the upper half.
    QLinearGradient brilho(r.topLeft(), QPointF(r.left(), r.center().y()));
    brilho.setColorAt(0, QColor(255, 255, 255, 70));
    brilho.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(brilho);
    p.drawRoundedRect(r.adjusted(3, 2, -3, -r.height() / 2), raio * 0.8, raio * 0.8);

    const QPointF c = r.center();
    const QColor legenda(240, 240, 240);
    if (k.tipo == TipoTecla::Set || k.tipo == TipoTecla::Esc) {
        // Legend size follows the key height up to a cap: a 40 px key gives 12, while keys of 50
        // px or more stop at 14.
        p.setFont(Fonte(std::min(14.0, r.height() * 0.3), true));
        p.setPen(QColor(0, 0, 0, 120));
        const QString s = k.tipo == TipoTecla::Set ? "SET" : "ESC";
        p.drawText(r.translated(0, 1), Qt::AlignCenter, s);
        p.setPen(legenda);
        p.drawText(r, Qt::AlignCenter, s);
    } else {
        const double a = std::min(r.width(), r.height()) * 0.22;
        // y grows downwards, so 1 puts the tip below the centre and -1 above it. On a 50 x 40 key
        // a is 8.8: the down arrow has its base 4.84 px above the centre and its tip 6.6 px below.
        const double dir = k.tipo == TipoTecla::Cima ? -1 : 1;
        QPolygonF seta;
        seta << QPointF(c.x() - a, c.y() - dir * a * 0.55) << QPointF(c.x() + a, c.y() - dir * a * 0.55)
             << QPointF(c.x(), c.y() + dir * a * 0.75);
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawPolygon(seta.translated(0, 1));
        p.setBrush(legenda);
        p.drawPolygon(seta);
    }
}

// Paints from back to front: housing, plate, screws, header, texts, displays, LEDs, keypad, rating
// plate. Later steps cover earlier ones, so moving a step can hide another.
QImage Desenha_Modelo(const Modelo& m) {
    QImage img = Nova_Imagem(m.w, m.h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Tema& t = m.tema;

    // Housing and front plate with its bevel.
    const QRectF caixa(0.5, 0.5, m.w - 1, m.h - 1);
    QLinearGradient gc(caixa.topLeft(), caixa.bottomLeft());
    gc.setColorAt(0, QColor(62, 64, 69));
    gc.setColorAt(1, QColor(28, 29, 32));
    p.setPen(QPen(QColor(15, 15, 17), 1));
    p.setBrush(gc);
    p.drawRoundedRect(caixa, 18, 18);
    const QRectF chapa = caixa.adjusted(7.5, 7.5, -7.5, -7.5);
    p.setPen(Qt::NoPen);
    // Bevel: a pale copy shifted up and left and a dark one shifted down and right. The plate
    // painted over them leaves only thin edges visible.
    p.setBrush(QColor(255, 255, 255, t.claro ? 150 : 70));
    p.drawRoundedRect(chapa.translated(-1, -1), 12, 12);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(chapa.translated(1.5, 1.5), 12, 12);
    QLinearGradient gp(chapa.topLeft(), chapa.bottomRight());
    gp.setColorAt(0, t.chapaTopo);
    gp.setColorAt(1, t.chapaBase);
    p.setBrush(gp);
    p.drawRoundedRect(chapa, 12, 12);
    // Faint brushed texture.
    for (int y = int(chapa.top()) + 14; y < chapa.bottom() - 14; y += 3) {
        // The product modulo 5 varies the opacity from line to line without random numbers, so
        // each run gives the same picture. Alpha stays within 3 to 7 on dark plates and 6 to 10 on
        // light ones.
        p.setPen(QPen(QColor(255, 255, 255, (y * 7919) % 5 + (t.claro ? 6 : 3)), 1));
        p.drawLine(QPointF(chapa.left() + 12, y), QPointF(chapa.right() - 12, y));
    }

    for (QPointF c : {QPointF(22, 22), QPointF(m.w - 22, 22), QPointF(22, m.h - 22), QPointF(m.w - 22, m.h - 22)})
        Parafuso(p, c, 7);

    // Header: maker's mark and name on the left, model and subtitle on the right.
    const double altoMarca = std::min(44.0, m.fimCabecalho - 30.0);
    Marca_OX(p, QRectF(44, 22, altoMarca, altoMarca), t.destaque);
    p.setFont(Fonte(altoMarca * 0.5, true));
    Texto_Gravado(p, t, QRectF(52 + altoMarca, 22, 170, altoMarca * 0.62), Qt::AlignLeft | Qt::AlignVCenter, "OLTRIX");
    p.setFont(Fonte(altoMarca * 0.22, false));
    Texto_Gravado(p, t, QRectF(53 + altoMarca, 22 + altoMarca * 0.58, 170, altoMarca * 0.4),
                  Qt::AlignLeft | Qt::AlignVCenter, "INDUSTRIAL CONTROLS");
    // Model name height, from the room above the accent line: TQ4 has its line at 74, giving 52 *
    // 0.72 = 37.4, while TQ3 at 126 would give 74.9 and is capped at 48.
    const double altoModelo = std::min(48.0, (m.fimCabecalho - 22) * 0.72);
    p.setFont(Fonte(altoModelo, true));
    Texto_Gravado(p, t, QRectF(m.w - 250, 16, 206, altoModelo + 4), Qt::AlignRight | Qt::AlignVCenter, m.nome);
    p.setFont(Fonte(10, true));
    Texto_Gravado(p, t, QRectF(m.w - 300, 18 + altoModelo + 2, 256, 14), Qt::AlignRight | Qt::AlignVCenter,
                  m.subtitulo);
    p.setPen(QPen(t.destaque, 2));
    p.drawLine(QPointF(40, m.fimCabecalho), QPointF(m.w - 40, m.fimCabecalho));

    for (const Texto& x : m.textos) {
        p.setFont(Fonte(x.tamanho, x.negrito));
        Texto_Gravado(p, t, x.r, x.alinhamento, x.texto);
    }

    // Display windows.
    for (const QRect& j : m.janelas)
        Janela_Visor(p, j, m.margemInferiorJanela);
    // Displays come after all the windows, because a window is filled with black and would wipe
    // out a display already drawn in it.
    for (const Visor& v : m.visores)
        Visor_Vermelho(p, v);
    // Painted after the displays because on TQ9 it lies inside the area of the large one.
    if (!m.ponto.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 20, 10));
        p.drawRect(m.ponto);
    }
    if (!m.legendaVisor.second.isEmpty()) {
        p.setFont(Fonte(15, true));
        p.setPen(QColor(210, 24, 14));
        p.drawText(m.legendaVisor.first, Qt::AlignCenter, m.legendaVisor.second);
    }

    // LED sockets and their legends.
    for (const LedPainel& l : m.leds) {
        // The legend boxes below start about 4 px from the LED, just clear of this 3.5 px ring.
        Soquete_Led(p, l.r);
        Desenha_Led(p, l.r, l.aceso);
        QRectF rt;
        int alin = Qt::AlignHCenter | Qt::AlignVCenter;
        if (l.lado == Lado::Abaixo) {
            p.setFont(Fonte(l.rotulo.size() <= 3 ? 10 : 9, true));
            rt = QRectF(l.r.center().x() - 30, l.r.bottom() + 5, 60, 12);
        } else if (l.lado == Lado::Acima) {
            p.setFont(Fonte(8, true));
            rt = QRectF(l.r.center().x() - 30, l.r.top() - 14, 60, 10);
        } else {
            p.setFont(Fonte(l.rotulo.size() <= 3 ? 10 : 9, true));
            rt = QRectF(l.r.right() + 7, l.r.center().y() - 6, 60, 12);
            alin = Qt::AlignLeft | Qt::AlignVCenter;
        }
        Texto_Gravado(p, t, rt, alin, l.rotulo);
    }

    // Keypad recess and the rubber keys over the click zones.
    QRect teclado;
    // Uniting with a null rectangle returns the other one, so the first key starts the bounding
    // box.
    for (const Tecla& k : m.teclas)
        teclado = teclado.united(k.r);
    std::vector<QRectF> recessos;
    // A shared recess is the keys' bounding box plus 9 px, kept 4 px inside the plate edge. It is
    // painted after the LEDs, so it suits only models with enough space between the two: on TQ3 it
    // would start at y 331 while the LEDs reach down to 333, both in screen coordinates.
    if (m.tecladoRebaixado)
        recessos.push_back(QRectF(teclado).adjusted(-9, -9, 9, 9).intersected(chapa.adjusted(4, 4, -4, -4)));
    else
        for (const Tecla& k : m.teclas)
            recessos.push_back(QRectF(k.r).adjusted(-3, -3, 3, 4));
    p.setPen(Qt::NoPen);
    for (const QRectF& recesso : recessos) {
        const double raio = m.tecladoRebaixado ? 10 : 12;
        p.setBrush(QColor(255, 255, 255, t.claro ? 110 : 35));
        p.drawRoundedRect(recesso.translated(0, 1.5), raio, raio);
        p.setBrush(QColor(0, 0, 0, t.claro ? 70 : 90));
        p.drawRoundedRect(recesso, raio, raio);
    }
    for (const Tecla& k : m.teclas)
        Tecla_Borracha(p, k, t.claro);

    // Rating plate.
    if (!m.placa.isNull()) {
        p.setPen(QPen(t.claro ? QColor(90, 85, 70) : QColor(150, 155, 162), 1));
        p.setBrush(t.claro ? QColor(240, 236, 224) : QColor(54, 57, 62));
        p.drawRoundedRect(QRectF(m.placa).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setFont(Fonte(9.5, false));
        p.setPen(t.texto);
        // Line height from an even split of the plate less 4 px at top and bottom: TQ4 gets (36 -
        // 8) / 2 = 14. The minimum of 1 avoids a division by zero on a plate without lines.
        const double passo = double(m.placa.height() - 8) / std::max(1, int(m.linhasPlaca.size()));
        for (int i = 0; i < m.linhasPlaca.size(); ++i) {
            p.setFont(Fonte(9.5, i == 0));
            p.drawText(QRectF(m.placa.left() + 8, m.placa.top() + 4 + i * passo, m.placa.width() - 16, passo),
                       Qt::AlignLeft | Qt::AlignVCenter, m.linhasPlaca[i]);
        }
    }
    return img;
}

Tema Tema_Grafite() {
    return {QColor(86, 90, 97),   QColor(50, 53, 58),   QColor(236, 236, 236),
            QColor(0, 0, 0, 160), QColor(232, 128, 16), false};
}
// The one light theme: its text shadow is white, which works only together with claro set to true.
Tema Tema_Bege() {
    return {QColor(234, 228, 210),      QColor(204, 196, 172), QColor(40, 38, 34),
            QColor(255, 255, 255, 170), QColor(170, 20, 20),   true};
}
Tema Tema_Azulado() {
    return {QColor(70, 80, 96),   QColor(38, 44, 56),   QColor(232, 238, 245),
            QColor(0, 0, 0, 160), QColor(30, 168, 210), false};
}

// Picture coordinates = screen coordinates minus the picture's origin on its parent.
Modelo TQ4() {
    Modelo m;
    m.arquivo = "TQ4.png";
    m.nome = "TQ4";
    m.subtitulo = "RELÉ DE PROTEÇÃO TÉRMICA";
    m.w = 490;
    m.h = 460;
    m.tema = Tema_Grafite();
    m.fimCabecalho = 74;
    const QPoint o(10, 10);  // Imagem_TQ4 sits at 10, 10 in its frame
    // Takes screen coordinates, as used by the widgets, and shifts them: R(209, 130, ...) becomes
    // 199, 120 in the picture. The texts and the rating plate below are given in picture
    // coordinates and must not go through it.
    auto R = [&](int x, int y, int w, int h) { return QRect(x, y, w, h).translated(-o); };
    m.visores = {{R(209, 130, 195, 91), "---"}};
    // Copied from the display, so visores has to be filled first.
    m.janelas = {m.visores[0].r};
    m.leds = {{R(62, 127, 20, 20), "S1", Lado::Abaixo, true},      {R(111, 127, 19, 19), "S2", Lado::Abaixo, false},
              {R(162, 127, 20, 20), "S3", Lado::Abaixo, false},    {R(62, 92, 20, 20), "S4", Lado::Direita, false},
              {R(273, 92, 20, 20), "SCAN", Lado::Direita, true},   {R(207, 263, 20, 20), "ALARME", Lado::Abaixo, false},
              {R(270, 263, 20, 20), "DESL.", Lado::Abaixo, false}, {R(338, 264, 20, 20), "VENT.", Lado::Abaixo, false},
              {R(403, 263, 20, 20), "FALHA", Lado::Abaixo, false}};
    m.teclas = {{R(63, 340, 71, 51), TipoTecla::Set},
                {R(170, 340, 71, 51), TipoTecla::Baixo},
                {R(277, 347, 71, 41), TipoTecla::Cima},
                {R(384, 340, 71, 51), TipoTecla::Esc}};
    m.textos = {{QRectF(108, 86, 80, 12), "SENSOR", 9, true, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(408, 150, 36, 20), "ºC", 16, true, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(42, 178, 140, 14), "4 ENTRADAS Pt100", 9, true, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(42, 194, 140, 14), "TRANSFORMADORES", 9, false, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(42, 210, 140, 14), "A SECO / ÓLEO", 9, false, Qt::AlignLeft | Qt::AlignVCenter}};
    m.placa = QRect(44, 404, 402, 36);
    m.linhasPlaca =
        QStringList{"TQ4 · 85-265 Vca/Vcc · RS-485 Modbus RTU", "Relés: alarme, desligamento, ventilação, falha"};
    return m;
}

Modelo TQ3() {
    Modelo m;
    m.arquivo = "TQ3.png";
    m.nome = "TQ3";
    m.subtitulo = "RELÉ DE PROTEÇÃO TÉRMICA";
    m.w = 491;
    m.h = 461;
    m.tema = Tema_Bege();
    m.fimCabecalho = 126;
    const QPoint o(10, 10);  // Imagem_TQ3 sits at 10, 10 in widget_Imagem
    // Same shift as in TQ4, for displays, LEDs and keys only; texts and rating plate are already
    // in picture coordinates.
    auto R = [&](int x, int y, int w, int h) { return QRect(x, y, w, h).translated(-o); };
    m.visores = {{R(212, 187, 191, 91), "---"}};
    m.janelas = {m.visores[0].r};
    m.leds = {{R(77, 186, 18, 18), "S1", Lado::Abaixo, true},      {R(124, 186, 18, 18), "S2", Lado::Abaixo, false},
              {R(171, 186, 18, 18), "S3", Lado::Abaixo, false},    {R(277, 153, 18, 18), "SCAN", Lado::Direita, true},
              {R(215, 315, 18, 18), "ALARME", Lado::Acima, false}, {R(276, 315, 18, 18), "DESL.", Lado::Acima, false},
              {R(330, 315, 18, 18), "FALHA", Lado::Acima, false}};
    // The keys sit right under the LED row: each key gets its own socket and
    // the LED legends go above the LEDs.
    m.tecladoRebaixado = false;
    m.teclas = {{R(286, 370, 50, 50), TipoTecla::Set},
                {R(346, 340, 50, 50), TipoTecla::Cima},
                {R(345, 395, 50, 50), TipoTecla::Baixo},
                {R(401, 370, 50, 50), TipoTecla::Esc}};
    m.textos = {{QRectF(60, 156, 130, 12), "SENSOR", 9, true, Qt::AlignHCenter | Qt::AlignVCenter},
                {QRectF(408, 205, 36, 20), "ºC", 16, true, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(44, 80, 240, 14), "3 ENTRADAS Pt100", 10, true, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(44, 97, 240, 14), "MONITOR DE TEMPERATURA", 9, false, Qt::AlignLeft | Qt::AlignVCenter}};
    m.placa = QRect(40, 360, 212, 70);
    m.linhasPlaca = QStringList{"TQ3", "85-265 Vca/Vcc · 50/60 Hz", "RS-485 · Modbus RTU", "Alarme · Deslig. · Falha"};
    return m;
}

Modelo TQ9() {
    Modelo m;
    m.arquivo = "TQ9.png";
    m.nome = "TQ9";
    m.subtitulo = "RELÉ DE PROTEÇÃO TÉRMICA";
    m.w = 491;
    m.h = 461;
    m.tema = Tema_Azulado();
    m.fimCabecalho = 176;
    // Imagem_TQ9 sits at 30, 30 on the window; the window places the overlay
    // widgets at the picture's origin plus these coordinates.
    auto R = [&](int x, int y, int w, int h) { return QRect(x, y, w, h); };
    // The small display has its bottom edge level with the large one (228 + 85 = 272 + 41 = 313)
    // and overlaps it by 2 px, so they read as a single number with a smaller tenths digit.
    m.visores = {{R(201, 228, 201, 85), " ---"}, {R(400, 272, 41, 41), "-"}, {R(100, 270, 41, 51), "-"}};
    // The first window joins both displays into one, 201 to 441 across. The part of it above the
    // small digit belongs to neither display and stays black.
    m.janelas = {m.visores[0].r.united(m.visores[1].r), m.visores[2].r};
    m.ponto = R(391, 302, 8, 9);
    m.leds = {{R(269, 193, 20, 20), "SCAN", Lado::Direita, true}, {R(206, 332, 20, 20), "ALARME", Lado::Acima, false},
              {R(271, 332, 20, 20), "DESL.", Lado::Acima, false}, {R(335, 332, 20, 20), "FALHA", Lado::Acima, false},
              {R(395, 332, 20, 20), "GR1", Lado::Acima, false},   {R(421, 332, 20, 20), "GR2", Lado::Acima, false}};
    // The keys reach up to the LED row: legends above the LEDs, a thin bezel
    // under the display window, a socket per key.
    m.tecladoRebaixado = false;
    // The window ends at y 313 and the LED legends start at 318. With 4 px the bezel stops at 317;
    // the default 9 would take it to 322, under the legends.
    m.margemInferiorJanela = 4;
    m.teclas = {{R(301, 384, 50, 40), TipoTecla::Set},
                {R(362, 352, 50, 40), TipoTecla::Cima},
                {R(363, 409, 50, 40), TipoTecla::Baixo},
                {R(421, 384, 50, 40), TipoTecla::Esc}};
    m.textos = {{QRectF(80, 246, 81, 12), "SENSOR", 9, true, Qt::AlignHCenter | Qt::AlignVCenter},
                {QRectF(44, 84, 260, 14), "9 ENTRADAS Pt100", 10, true, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(44, 101, 260, 14), "2 GRUPOS DE VENTILAÇÃO", 9, false, Qt::AlignLeft | Qt::AlignVCenter},
                {QRectF(44, 116, 260, 14), "-50 A 250 °C", 9, false, Qt::AlignLeft | Qt::AlignVCenter}};
    // The black corner of the window above the tenths digit carries the unit.
    m.legendaVisor = {QRectF(404, 234, 36, 30), "ºC"};
    m.placa = QRect(40, 380, 236, 58);
    m.linhasPlaca = QStringList{"TQ9", "85-265 Vca/Vcc · RS-485 Modbus RTU", "Alarme · Deslig. · Falha · GR1 · GR2"};
    return m;
}

// Pairs the finished picture with the rectangles that widgets occupy, in the order displays,
// decimal point, LEDs, keys. Windows, texts and rating plate are left out, as they exist only in
// the picture.
Figura Figura_De(const Modelo& m) {
    Figura f{m.arquivo, Desenha_Modelo(m), {}};
    for (const Visor& v : m.visores)
        f.sobreposicao.push_back(v.r);
    if (!m.ponto.isNull())
        f.sobreposicao.push_back(m.ponto);
    for (const LedPainel& l : m.leds)
        f.sobreposicao.push_back(l.r);
    for (const Tecla& k : m.teclas)
        f.sobreposicao.push_back(k.r);
    return f;
}

}  // namespace

// Builds and paints the three models anew on each call; nothing is cached.
std::vector<Figura> Paineis() { return {Figura_De(TQ3()), Figura_De(TQ4()), Figura_De(TQ9())}; }
