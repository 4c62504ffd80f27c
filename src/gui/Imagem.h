#pragma once
// Images of the program: every image is looked up first as Imagem/<name> under
// the working directory, so a station can replace a drawing beside the program,
// and otherwise taken from the copy compiled into the program (":/Imagem/<name>").

#include <QIcon>
#include <QPixmap>
#include <QString>

// The two LED images every screen uses.
inline constexpr char Imagem_Led_ON[] = "Imagem/led_on.png";
inline constexpr char Imagem_Led_OF[] = "Imagem/led_of.png";

// Path to load an image from. `nome` is a file name ("led_on.png") or a path
// under the image folder ("Imagem/led_on.png", "../Imagem/warning.png"); only
// the file name counts.
QString Caminho_Imagem(const QString& nome);

QPixmap Pixmap_Imagem(const QString& nome);
QIcon Icone_Imagem(const QString& nome);

class QAbstractButton;
class QLabel;

// The large pictures of windows that are not open at start (the other relays'
// panels, the home screen's buttons) are decoded only when their widget is first
// shown, which keeps them out of the program's start-up.
void Pixmap_Ao_Mostrar(QLabel* label, const QString& nome);
void Icone_Ao_Mostrar(QAbstractButton* botao, const QString& nome);
