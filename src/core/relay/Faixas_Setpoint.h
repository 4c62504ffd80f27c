// The set-points an operator may change on each relay model, with the range
// and the decimals of the desktop program's field for it (the spin boxes of
// the forms Display_TQ3_V1_0, Display_TQ4_V1_1 and Display_TQ9_V1_0). The
// field's slot and its field -> register conversion are Altera_Setpoint's.
//
// The site collector checks remote set-point commands against this table, so
// a remote value is held to the same limits as a typed one; a test compares
// the table with the forms.
#pragma once

#include <optional>

enum class Grandeza_Setpoint {
    Alarme,          // ATA, per sensor, degrees
    Desligamento,    // DTA, per sensor, degrees
    Ventilacao,      // TAR (TQ4) / TAR1, TAR2 (TQ9), per sensor, degrees
    Histerese_ATA,   // HDA, degrees
    Histerese_TAR,   // HDR, degrees
    Retardo_DTA,     // TRD, whole minutes
};

// A field's range in its smallest steps: tenths of a degree for a field with
// one decimal, whole minutes for the trip delay.
struct Faixa_Setpoint {
    long long minimo;
    long long maximo;
    int decimais;  // 1 or 0
};

// The range of the model's field of that kind; nothing when the model has no
// such field (the TQ3's fans and fan hysteresis) or for an unknown model.
std::optional<Faixa_Setpoint> Faixa_Do_Setpoint(int Device, Grandeza_Setpoint tipo);

// The set-point's slot (read and write slot are the same); -1 when the model
// lacks it or the sensor (SENSOR1..) or fan group (1, 2; TQ9 only) is out of range.
int Slot_Do_Setpoint(int Device, Grandeza_Setpoint tipo, int Sensor, int Grupo);

// Raw register value of a field value given in steps (tenths or minutes), as
// the screens' commits convert it; the reverse for a raw register value.
int Raw_Do_Setpoint(int Device, Grandeza_Setpoint tipo, long long passos);
double Unidade_Do_Setpoint(int Device, Grandeza_Setpoint tipo, int raw);
