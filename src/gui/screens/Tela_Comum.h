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

// Only a value read from the relay is shown as a reading: the table's initial
// value, or the last value of a register whose read failed since, is not.
inline bool Lido(int slot) { return Leitura_Valida(slot); }
// Bits of a status register read from the relay; none while it holds no reading.
inline int Bits(int slot) { return Lido(slot) ? Valor(slot) : 0; }
// A status box: the register AND the mask as a number, or empty while the
// register holds no reading.
inline QString Texto_Status(int slot, int mascara) {
    return Lido(slot) ? QString::number(Valor(slot) & mascara) : QString();
}

// What a temperature box says while its register holds no reading.
inline const QString SEM_LEITURA = QStringLiteral("Sem leitura");

// "25.3 ºC" from a raw temperature of the model (the TQ9's carries its offset).
inline QString Texto_Temperatura(int device, int raw) {
    return QString::number((raw - Offset_Temperatura(device)) / 10.0, 'f', 1) + QStringLiteral(" ºC");
}
// The temperature text of a slot read from the relay, or SEM_LEITURA.
inline QString Texto_Temperatura_Slot(int device, int slot) {
    return Lido(slot) ? Texto_Temperatura(device, Valor(slot)) : SEM_LEITURA;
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
