#pragma once
// A label that never asks its window for the room of its whole text: narrower
// than the text, it shows the text cut with "…" (at the end, or in the middle
// for a file path) and the whole text in its tool tip. text() is always the
// whole text. Its smallest width shows `minimo` (the alarm count of the status
// bar's field, or just "…").
//
// Header-only: the relay screens and the graph windows (a module of their own)
// both use it.

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>

class Rotulo_Elidido : public QLabel {
public:
    explicit Rotulo_Elidido(QWidget* parent = nullptr, Qt::TextElideMode modo = Qt::ElideRight)
        : QLabel(parent), modo_(modo) {
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }

    void Modo(Qt::TextElideMode modo) {
        modo_ = modo;
        update();
    }
    // The text the label keeps room for however narrow its window.
    void Minimo(const QString& minimo) {
        minimo_ = minimo;
        updateGeometry();
    }
    // The text, and the tool tip with it.
    void Texto(const QString& texto) {
        setText(texto);
        setToolTip(texto);
    }

    QSize minimumSizeHint() const override {
        QSize s = QLabel::minimumSizeHint();
        const QMargins m = contentsMargins();
        s.setWidth(fontMetrics().horizontalAdvance(minimo_) + m.left() + m.right() + 2 * margin() +
                   fontMetrics().horizontalAdvance(QLatin1Char(' ')));
        return s;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter pintor(this);
        drawFrame(&pintor);
        QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const QString mostrado = fontMetrics().elidedText(text(), modo_, area.width());
        style()->drawItemText(&pintor, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), mostrado, foregroundRole());
    }

private:
    Qt::TextElideMode modo_;
    QString minimo_ = QStringLiteral("…");
};
