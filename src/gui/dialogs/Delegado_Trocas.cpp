/*
 * Paints a table cell in three layers: the style's panel, the text, then the focus frame. For the
 * text, paint() asks Da_Fonte() for the font's glyph table, built on the first request and found
 * again by comparing fonts. Text the table covers goes out as a glyph run; the rest falls back to
 * drawText(). The tables sit in a mutable member that const methods fill without a lock, so
 * painting belongs in one thread.
 */
#include "dialogs/Delegado_Trocas.h"

#include <QApplication>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// Both ends are included, and a character's slot is its code minus PRIMEIRO: 'A' (0x41) sits in
// slot 33.
constexpr ushort PRIMEIRO = 0x20, ULTIMO = 0x7e;

}  // namespace

// The reference points into glifos_, and appending a table for another font can move the elements,
// so it holds only until the next call.
const Delegado_Trocas::Glifos& Delegado_Trocas::Da_Fonte(const QFont& fonte) const {
    for (const Glifos& g : glifos_)
        if (g.fonte == fonte)
            return g;
    Glifos g;
    g.fonte = fonte;
    g.bruta = QRawFont::fromFont(fonte);
    QString ascii;
    for (ushort c = PRIMEIRO; c <= ULTIMO; ++c)
        ascii += QChar(c);
    // A font without a valid raw font is still stored, with valido false, so it is not tried again
    // and its text goes to drawText().
    if (g.bruta.isValid()) {
        g.indices = g.bruta.glyphIndexesForString(ascii);
        g.avancos = g.bruta.advancesForGlyphIndexes(g.indices);
        // Equal sizes make the slot arithmetic in paint() valid. Glyph 0 means the font lacks the
        // character; the check skips slot 0, the space.
        g.valido = g.indices.size() == ascii.size() && g.avancos.size() == ascii.size() &&
                   std::all_of(g.indices.begin() + 1, g.indices.end(), [](quint32 i) { return i != 0; });
        const QVector<quint32> reticencias = g.bruta.glyphIndexesForString(QString(QChar(0x2026)));
        if (reticencias.size() == 1 && reticencias[0] != 0) {
            g.reticencias = reticencias[0];
            g.avanco_reticencias = g.bruta.advancesForGlyphIndexes(reticencias).value(0).x();
        }
    }
    glifos_.append(g);
    return glifos_.last();
}

void Delegado_Trocas::paint(QPainter* pintor, const QStyleOptionViewItem& opcao, const QModelIndex& index) const {
    QStyleOptionViewItem o = opcao;
    initStyleOption(&o, index);
    const QWidget* tabela = o.widget;
    QStyle* estilo = tabela ? tabela->style() : QApplication::style();
    estilo->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, pintor, tabela);

    const int margem = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tabela) + 1;
    const QRect area = o.rect.adjusted(margem, 0, -margem, 0);
    if (!o.text.isEmpty() && area.width() > 0) {
        const QPalette::ColorGroup grupo = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (o.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
        pintor->save();
        // Intersecting keeps the clip already set on the painter instead of replacing it.
        pintor->setClipRect(o.rect, Qt::IntersectClip);
        pintor->setPen(
            o.palette.color(grupo, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics& medidas = o.fontMetrics;
        // Centres the line vertically: in a 20-pixel cell with height 14 and ascent 11, the
        // baseline lies 3 + 11 = 14 below the top.
        const int base = area.top() + (area.height() - medidas.height()) / 2 + medidas.ascent();

        // All ASCII and in the table: one glyph run, its width the sum of the
        // advances; too wide, it ends in the font's "…" where that exists.
        const Glifos& g = Da_Fonte(o.font);
        bool ascii = g.valido;
        QVector<quint32> indices;
        QVector<QPointF> posicoes;
        if (ascii) {
            indices.reserve(o.text.size() + 1);
            posicoes.reserve(o.text.size() + 1);
            qreal x = 0;
            for (QChar c : o.text) {
                const ushort u = c.unicode();
                if (u < PRIMEIRO || u > ULTIMO) {
                    ascii = false;
                    break;
                }
                indices << g.indices[u - PRIMEIRO];
                posicoes << QPointF(x, 0);
                x += g.avancos[u - PRIMEIRO].x();
            }
            // With advances of 7, ten characters take 70. In an area of 50 the loop drops four
            // glyphs, and the "…" goes to 42 and ends at 49. If not even the "…" fits, it stands
            // alone at 0 and the clip cuts it.
            if (ascii && x > area.width()) {
                ascii = g.reticencias != 0;
                qreal fim = x;  // where the "…" goes: the end of the glyphs kept
                while (ascii && !indices.isEmpty() && fim + g.avanco_reticencias > area.width()) {
                    fim = posicoes.last().x();
                    indices.removeLast();
                    posicoes.removeLast();
                }
                indices << g.reticencias;
                posicoes << QPointF(fim, 0);
            }
        }
        if (ascii) {
            QGlyphRun corrida;
            corrida.setRawFont(g.bruta);
            corrida.setGlyphIndexes(indices);
            corrida.setPositions(posicoes);
            pintor->drawGlyphRun(QPointF(area.left(), base), corrida);
        } else {
            pintor->setFont(o.font);
            // The product is a cheap upper estimate; text that passes it is not measured.
            const bool cabe =
                o.text.size() * medidas.maxWidth() <= area.width() || medidas.horizontalAdvance(o.text) <= area.width();
            pintor->drawText(QPoint(area.left(), base),
                             cabe ? o.text : medidas.elidedText(o.text, Qt::ElideRight, area.width()));
        }
        pintor->restore();
    }

    if (o.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect foco;
        foco.QStyleOption::operator=(o);
        foco.rect = o.rect;
        // Some styles leave the focus frame out unless State_KeyboardFocusChange is set.
        foco.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        foco.backgroundColor =
            o.palette.color((o.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled,
                            (o.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        estilo->drawPrimitive(QStyle::PE_FrameFocusRect, &foco, pintor, tabela);
    }
}
