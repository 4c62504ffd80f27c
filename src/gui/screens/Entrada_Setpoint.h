#pragma once
// Keyboard entry of the relay screens' set-point fields.
//
// A spin box's own validator silently drops a keystroke that would take its
// text out of range: typing 999 in a 1.0 to 200.0 field leaves 99.0, -60 leaves
// 60.0, and that value would be committed as if the operator had typed it. A
// guarded field keeps the text as typed; when the edit is finished (Return,
// Enter or the field losing focus) the text must be a number of the field's
// range with no more decimals than the field shows. Then the field takes
// exactly that number and the edit goes on to its commit as usual. Otherwise a
// message names the range, the field goes back to the relay's value, its
// editing mark is dropped, and so nothing is queued.

#include <QString>

#include <functional>

class QAbstractSpinBox;
class QMessageBox;
class QWidget;

namespace tela {

// "doubleSpinBox_TQ4_ATA_S2" from ("doubleSpinBox", EQ_TQ4, "ATA", SENSOR2);
// without a sensor, "doubleSpinBox_TQ4_HDA".
QString Nome_Campo_Setpoint(const char* tipo, int Device, const char* grandeza, int Sensor = -1);

// Guards every set-point field of the model's screen `janela` (alarm, trip and
// fan temperatures, hystereses, trip delay): the relay's value is the field's
// read slot, its mark the slot's editing mark. Once, when the window is built.
void Protege_Setpoints(int Device, QWidget& janela);

// Guards one field. `valor_rele` gives the relay's value in the field's units;
// `descarta` drops the field's editing mark. The range also goes to the
// field's tool tip.
void Protege_Entrada(QAbstractSpinBox* campo, std::function<double()> valor_rele, std::function<void()> descarta);

// "1.0 a 200.0": the field's range as it is typed.
QString Texto_Faixa(const QAbstractSpinBox* campo);

// The refused-entry message of a window; nullptr before the first refusal.
QMessageBox* Mensagem_Entrada(QWidget* janela);

}  // namespace tela
