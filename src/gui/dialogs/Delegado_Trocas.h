#pragma once
// The frame monitor's cells: one line of plain text on the style's panel.
//
// The stock delegate lays each cell's text out two or three times per paint
// (its size, its elision, its drawing), and a full table of new exchanges is
// painted every batch. Here the style still draws the panel (alternate,
// failure and selection colours, focus), and the text is drawn once on its
// baseline: an all-ASCII text (times, numbers, hex frames) as one run of the
// font's ready glyphs, without shaping; any other text with QPainter::drawText.
// A text wider than its cell ends in "…", as the stock delegate does.

#include <QFont>
#include <QRawFont>
#include <QStyledItemDelegate>
#include <QVector>

class Delegado_Trocas : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcao, const QModelIndex& index) const override;

private:
    // The glyphs and advances of the printable ASCII characters in one font.
    struct Glifos {
        QFont fonte;
        QRawFont bruta;
        QVector<quint32> indices;
        QVector<QPointF> avancos;
        bool valido = false;
        quint32 reticencias = 0;  // the glyph of "…", 0 when the font has none
        qreal avanco_reticencias = 0;
    };
    const Glifos& Da_Fonte(const QFont& fonte) const;

    mutable QVector<Glifos> glifos_;  // one per font the cells use (two)
};
