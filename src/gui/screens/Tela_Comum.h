#pragma once
// Helpers the three relay screens share: register values, texts and styles,
// the LED pictures, the set-point editing rule and the value-change hook.

#include "Imagem.h"
#include "comm/Defaut_Setup.h"
#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"

#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QString>

namespace tela {

inline const QString BRANCO_NO_PRETO = QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(0, 0, 0);");
inline const QString BRANCO_NO_VERMELHO =
    QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);");
inline const QString AMARELO_NO_PRETO = QStringLiteral("color: rgb(255, 255, 0);\nbackground-color: rgb(0, 0, 0);");

inline int Valor(int slot) { return Read_Registro_RS485[slot].Value.load(); }

// "25.3 ºC" from a raw temperature of the model (the TQ9's carries its offset).
inline QString Texto_Temperatura(int device, int raw) {
    return QString::number((raw - Offset_Temperatura(device)) / 10.0, 'f', 1) + QStringLiteral(" ºC");
}

// A set-point field follows the relay unless the operator changed it less than
// TIMER_CHANGE seconds ago.
inline bool Campo_Livre(int slot) {
    const Read_Registro& r = Read_Registro_RS485[slot];
    return !r.Write.load() || dif_Time(r.Time.load()) > TIMER_CHANGE;
}

// The two LED pictures, decoded once.
class Leds {
public:
    Leds() : on_(Pixmap_Imagem(Imagem_Led_ON)), of_(Pixmap_Imagem(Imagem_Led_OF)) {}
    void operator()(QLabel* led, bool aceso) const { led->setPixmap(aceso ? on_ : of_); }

private:
    QPixmap on_;
    QPixmap of_;
};

// Runs `marca` on each change of the field's value. Return in a spin box
// re-announces the value it already had; that is no change and marks nothing.
template <class Campo, class Marca>
void Ao_Mudar(Campo* campo, QObject* contexto, Marca marca) {
    using Valor_Campo = decltype(campo->value());
    QObject::connect(campo, QOverload<Valor_Campo>::of(&Campo::valueChanged), contexto,
                     [ultimo = campo->value(), marca](Valor_Campo v) mutable {
                         if (v == ultimo)
                             return;
                         ultimo = v;
                         marca();
                     });
}

}  // namespace tela
