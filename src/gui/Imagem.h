#pragma once
// Images of the program: every image is looked up first as Imagem/<name> under
// the working directory, so a station can replace a drawing beside the program,
// and otherwise taken from the copy compiled into the program (":/Imagem/<name>").

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The two LED images every screen uses.
inline constexpr char Imagem_Led_ON[] = "Imagem/led_on.png";
inline constexpr char Imagem_Led_OF[] = "Imagem/led_of.png";

// Path to load an image from. `nome` is a file name ("led_on.png") or a path
// under the image folder ("Imagem/led_on.png", "../Imagem/warning.png"); only
// the file name counts.
QString Caminho_Imagem(const QString& nome);

QPixmap Pixmap_Imagem(const QString& nome);
QIcon Icone_Imagem(const QString& nome);

// Decodes the first window's pictures on a thread of its own while the
// application starts; Pixmap_Imagem takes a picture from it (waiting for that
// one if it is not ready yet). The pictures nobody asked for are dropped, and
// the thread joined, when this goes.
class Pre_Carga_Imagens {
public:
    explicit Pre_Carga_Imagens(const QStringList& nomes);
    ~Pre_Carga_Imagens();
    Pre_Carga_Imagens(const Pre_Carga_Imagens&) = delete;
    Pre_Carga_Imagens& operator=(const Pre_Carga_Imagens&) = delete;
};

class QAbstractButton;
class QLabel;

// The large pictures of windows that are not open at start (the other relays'
// panels, the home screen's buttons) are decoded only when their widget is first
// shown, which keeps them out of the program's start-up.
void Pixmap_Ao_Mostrar(QLabel* label, const QString& nome);
void Icone_Ao_Mostrar(QAbstractButton* botao, const QString& nome);
