#pragma once
#include <QImage>
#include <QString>

// Writes img as a single-frame GIF89a: colours reduced to at most 255 by
// popularity, pixels with alpha below 128 become the transparent index 255.
// The LZW stream uses 9-bit codes only (a clear code every 250 pixels), which
// every decoder reads and needs no dictionary on the writing side.
bool Grava_Gif(const QImage& img, const QString& arquivo);
