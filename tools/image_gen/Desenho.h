#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

// One picture to write: file name and its image.
struct Figura {
    QString nome;
    QImage imagem;
    // Rectangles laid over the picture by the screen (debug composite only).
    std::vector<QRect> sobreposicao;
};

QImage Nova_Imagem(int w, int h, QColor fundo = Qt::transparent);
QFont Fonte(double pixels, bool negrito = false, bool condensada = false);
// The maker's mark: an "OX" monogram on a rounded badge.
void Marca_OX(QPainter& p, const QRectF& r, QColor fundo);

// Round LED as a socket would show it: lit (colour) or dark.
void Desenha_Led(QPainter& p, const QRectF& r, bool aceso, QColor cor = QColor(255, 40, 20));

std::vector<Figura> Paineis();  // TQ3.png, TQ4.png, TQ9.png
std::vector<Figura> Icones();   // every other picture
