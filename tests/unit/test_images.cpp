// The Imagem folder holds every picture the screens load by name; the front
// panels must have the exact size the screens lay their displays, LEDs and key
// zones over. Sizes are read from the file headers (PNG, GIF, JPEG).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

namespace {

// Width and height in pixels, taken from a picture's header alone; the pixel data is never
// decoded. The readers hand it back inside an optional, and an empty optional, not a 0 x 0 size,
// means missing or damaged.
struct Tamanho {
    int w = 0;
    int h = 0;
};

// The build names the folder: __FILE__ is relative when ccache rewrites the
// paths under its base folder.
QString Pasta_Imagem() { return QStringLiteral(TQ_PASTA_IMAGEM); }

// QByteArray holds plain char, which may be signed, so each byte is cast to uint8_t before it is
// widened; otherwise 0xEA would turn negative. The bytes 01 EA give 256 + 234 = 490. Callers check
// the length first.
uint32_t be16(const QByteArray& b, int i) { return (uint8_t(b[i]) << 8) | uint8_t(b[i + 1]); }
uint32_t be32(const QByteArray& b, int i) { return (be16(b, i) << 16) | be16(b, i + 2); }
// GIF stores the low byte first, so 20 00 is 32 here, where be16 would give 8192.
uint32_t le16(const QByteArray& b, int i) { return uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8); }

std::optional<Tamanho> Tamanho_Png(const QByteArray& b) {
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data and 4
    // CRC. The type follows the chunk length, hence offset 12. The CRC itself is not checked.
    if (b.size() < 33 || !b.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)) || b.mid(12, 4) != "IHDR")
        return {};
    return Tamanho{int(be32(b, 16)), int(be32(b, 20))};
}

std::optional<Tamanho> Tamanho_Gif(const QByteArray& b) {
    // 14 bytes are the 6-byte signature, the 7-byte screen descriptor and the trailer. Asking for
    // the closing semicolon catches a file cut off after a good header.
    if (b.size() < 14 || !(b.startsWith("GIF89a") || b.startsWith("GIF87a")) || !b.endsWith(";"))
        return {};
    return Tamanho{int(le16(b, 6)), int(le16(b, 8))};
}

// JPEG has no fixed place for the size, so the segments are walked from just after the two-byte
// start marker until a frame header turns up. Running out of bytes first gives an empty result.
std::optional<Tamanho> Tamanho_Jpeg(const QByteArray& b) {
    if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8)
        return {};
    int i = 2;
    // The furthest byte read in a round is i + 8, the low byte of the width, so this bound keeps
    // every access inside the array.
    while (i + 9 < b.size()) {
        if (uint8_t(b[i]) != 0xFF)
            return {};
        const uint8_t marcador = uint8_t(b[i + 1]);
        const int comprimento = int(be16(b, i + 2));
        // C0 to CF are the frame headers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding), which carry no picture size.
        const bool sof =
            marcador >= 0xC0 && marcador <= 0xCF && marcador != 0xC4 && marcador != 0xC8 && marcador != 0xCC;
        // After marker and length comes one precision byte, then the height at i + 5 and the width
        // at i + 7: height first, unlike PNG and GIF.
        if (sof)
            return Tamanho{int(be16(b, i + 7)), int(be16(b, i + 5))};
        if (comprimento < 2)
            return {};
        // The length counts its own two bytes but not the marker's two. A segment of length 16 at
        // offset 2 puts the next marker at 20.
        i += 2 + comprimento;
    }
    return {};
}

// The suffix, in either case, picks the reader. A file that cannot be opened and a suffix other
// than png, gif or jpg both end as an empty result, so the tests need only one check.
std::optional<Tamanho> Tamanho_Arquivo(const QString& nome) {
    QFile f(QDir(Pasta_Imagem()).filePath(nome));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    const QString sufixo = QFileInfo(nome).suffix().toLower();
    if (sufixo == "png")
        return Tamanho_Png(b);
    if (sufixo == "gif")
        return Tamanho_Gif(b);
    if (sufixo == "jpg")
        return Tamanho_Jpeg(b);
    return {};
}

}  // namespace

TEST(Imagens, HeaderReadersRejectDamagedFiles) {
    // Signature, IHDR chunk of a 490 x 460 RGBA picture, CRC bytes.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\x0dIHDR", 8) +
                           QByteArray("\0\0\x01\xea\0\0\x01\xcc", 8) + QByteArray("\x08\x06\0\0\0", 5) +
                           QByteArray(4, '\0');
    ASSERT_TRUE(Tamanho_Png(png).has_value());
    EXPECT_EQ(Tamanho_Png(png)->w, 490);
    EXPECT_EQ(Tamanho_Png(png)->h, 460);
    // Twenty bytes still hold the signature and the IHDR name, so only the length check can refuse
    // them.
    EXPECT_FALSE(Tamanho_Png(png.left(20)).has_value());
    EXPECT_FALSE(Tamanho_Png(QByteArray("GIF89a") + png.mid(6)).has_value());
    EXPECT_FALSE(Tamanho_Gif(QByteArray("GIF89a\x20\0\x20\0", 10)).has_value());  // truncated: no trailer
    // The start marker is right but six bytes are too few for the loop to run even once.
    EXPECT_FALSE(Tamanho_Jpeg(QByteArray("\xFF\xD8\xFF\xE0\0\x01", 6)).has_value());
}

TEST(Imagens, EveryPictureTheScreensLoadIsPresentAndReadable) {
    const char* nomes[] = {"logo_oltrix7.png",
                           "logo_oltrix7.gif",
                           "warning3.png",
                           "warning.png",
                           "led_on.png",
                           "led_of.png",
                           "TQ4.png",
                           "TQ3.png",
                           "TQ9.png",
                           "ventilador.png",
                           "ventilador.gif",
                           "tools-icon.png",
                           "temperature-icon-png-11090.png",
                           "stop.png",
                           "stop-icon.png",
                           "statistic-icon.png",
                           "report-icon.png",
                           "play-icon.png",
                           "pause.png",
                           "Play.png",
                           "oltrix_01.png",
                           "history.png",
                           "help-icon.png",
                           "global-icon-13145.jpg",
                           "exit-icon.png",
                           "diagram-icon.png",
                           "Confi.png",
                           "128.png"};
    for (const char* nome : nomes) {
        SCOPED_TRACE(nome);
        const auto t = Tamanho_Arquivo(QString::fromLatin1(nome));
        ASSERT_TRUE(t.has_value()) << "missing or not a valid image header";
        EXPECT_GE(t->w, 16);
        EXPECT_GE(t->h, 16);
    }
}

// Compares for equality, not a minimum: overlays are placed by pixel, and TQ4 is one pixel smaller
// each way than the other two.
TEST(Imagens, FrontPanelsHaveTheSizeTheOverlaysAssume) {
    struct Caso {
        const char* nome;
        int w, h;
    } casos[] = {{"TQ4.png", 490, 460}, {"TQ3.png", 491, 461}, {"TQ9.png", 491, 461}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto t = Tamanho_Arquivo(QString::fromLatin1(c.nome));
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->w, c.w);
        EXPECT_EQ(t->h, c.h);
    }
}

TEST(Imagens, LedsAndHomeButtonPicturesAreSquare) {
    // LEDs are scaled to 15, 18, 19 and 20 px squares; the home buttons show
    // 150 x 150 pictures.
    for (const char* nome : {"led_on.png", "led_of.png", "Confi.png"}) {
        SCOPED_TRACE(nome);
        const auto t = Tamanho_Arquivo(QString::fromLatin1(nome));
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->w, t->h);
    }
    const auto led = Tamanho_Arquivo(QStringLiteral("led_on.png"));
    ASSERT_TRUE(led.has_value());
    // 20 px is the largest LED square, so a picture at least that wide is never enlarged.
    EXPECT_GE(led->w, 20);
    const auto confi = Tamanho_Arquivo(QStringLiteral("Confi.png"));
    ASSERT_TRUE(confi.has_value());
    EXPECT_GE(confi->w, 150);
}
