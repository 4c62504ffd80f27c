/*
 * Builds a complete GIF in memory and writes it to disk in one call at the end. Grava_Gif counts
 * colours in coarse buckets, keeps the most frequent as the palette, then turns the pixels row by
 * row into palette indexes. BitWriter packs these as fixed 9-bit codes, and the packed bytes are
 * cut into length-prefixed blocks.
 */
#include "Gif.h"

#include <QFile>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Packs codes lowest bit first. Code 256 in 9 bits emits 0x00 and keeps a 1; a following 5 makes
// the accumulator 1 + (5 << 1) = 11, emitting 0x0B with 2 bits left.
struct BitWriter {
    QByteArray bytes;
    uint32_t acc = 0;
    int bits = 0;
    void put(uint32_t code, int width) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // Pads the last partial byte with zeros; without it the final bits of the end code would be
    // lost.
    void flush() {
        if (bits > 0)
            bytes.append(char(acc & 0xFF));
        acc = 0;
        bits = 0;
    }
};

// Low byte first, as GIF requires: 300 becomes 0x2C 0x01.
void put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

}  // namespace

bool Grava_Gif(const QImage& origem, const QString& arquivo) {
    const QImage img = origem.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return false;

    // Popularity palette over 5-bit-per-channel buckets.
    std::vector<int> contagem(32768, 0);
    // Keeps the top 5 bits per channel: (255, 40, 20) gives 31, 5, 2 and bucket 31906.
    auto bucket = [](QRgb c) { return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3); };
    for (int y = 0; y < h; ++y) {
        const QRgb* linha = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(linha[x]) >= 128)
                ++contagem[bucket(linha[x])];
    }
    std::vector<int> ordem;
    for (int i = 0; i < 32768; ++i)
        if (contagem[i] > 0)
            ordem.push_back(i);
    std::sort(ordem.begin(), ordem.end(), [&](int a, int b) { return contagem[a] > contagem[b]; });
    // Leaves index 255 free for transparency.
    if (ordem.size() > 255)
        ordem.resize(255);
    std::vector<std::array<int, 3>> paleta;
    for (int b : ordem)
        paleta.push_back({((b >> 10) & 31) * 255 / 31, ((b >> 5) & 31) * 255 / 31, (b & 31) * 255 / 31});

    std::vector<int> indiceDoBucket(32768, -1);
    // Remembers the answer per bucket. The palette is empty only if no pixel is opaque, and then
    // this is not called.
    auto maisProximo = [&](int b) {
        int& memo = indiceDoBucket[b];
        if (memo >= 0)
            return memo;
        const int r = ((b >> 10) & 31) * 255 / 31, g = ((b >> 5) & 31) * 255 / 31, bl = (b & 31) * 255 / 31;
        int melhor = 0;
        long melhorD = -1;
        for (size_t i = 0; i < paleta.size(); ++i) {
            const long dr = r - paleta[i][0], dg = g - paleta[i][1], db = bl - paleta[i][2];
            const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (melhorD < 0 || d < melhorD) {
                melhorD = d;
                melhor = int(i);
            }
        }
        memo = melhor;
        return melhor;
    };

    QByteArray out("GIF89a");
    put16(out, w);
    put16(out, h);
    out.append(char(0xF7));  // global colour table of 256 entries, 8-bit resolution
    out.append(char(0));
    out.append(char(0));
    // The header announces 256 entries, so unused ones are filled with black.
    for (int i = 0; i < 256; ++i) {
        const bool usada = i < int(paleta.size());
        for (int c = 0; c < 3; ++c)
            out.append(char(usada ? paleta[i][c] : 0));
    }
    // Graphic control extension: transparent index 255.
    out.append("\x21\xF9\x04\x01\x00\x00\xFF\x00", 8);
    out.append(char(0x2C));
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.append(char(0));
    out.append(char(8));  // LZW minimum code size

    const int clear = 256, fim = 257, largura = 9;
    BitWriter bw;
    bw.put(clear, largura);
    int desdeClear = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* linha = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int idx = qAlpha(linha[x]) < 128 ? 255 : maisProximo(bucket(linha[x]));
            bw.put(uint32_t(idx), largura);
            // The decoder's table starts at 258 and gains 249 entries from 250 codes, ending at
            // 506. Resetting here keeps it below 512, where codes would widen to 10 bits.
            if (++desdeClear == 250) {
                bw.put(clear, largura);
                desdeClear = 0;
            }
        }
    }
    bw.put(fim, largura);
    bw.flush();
    // A block's length is one byte: 600 bytes become 255, 255 and 90. The zero length below ends
    // the list.
    for (int i = 0; i < bw.bytes.size(); i += 255) {
        const int n = std::min(255, int(bw.bytes.size()) - i);
        out.append(char(n));
        out.append(bw.bytes.mid(i, n));
    }
    out.append(char(0));
    out.append(char(0x3B));

    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(out) == out.size();
}
