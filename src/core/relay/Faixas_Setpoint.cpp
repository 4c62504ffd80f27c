/*
 * Looks up the limits of a relay model's set-point fields and converts a field value to and from
 * its raw register value. Faixa_Do_Setpoint answers from a constant table with one row per model.
 * The other three functions only pick, by kind of set-point, the slot or conversion function to
 * call. None of them checks a value against the table, so a caller has to compare it with the
 * range before Raw_Do_Setpoint converts it.
 */
#include "relay/Faixas_Setpoint.h"

#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"
#include "relay/Altera_Valor.h"

namespace {

// The rows below fill these members by position, so a new kind must be inserted at the same place
// in each row. An empty optional says that the model has no such field.
struct Linha_Faixas {
    int device;
    std::optional<Faixa_Setpoint> alarme, desligamento, ventilacao, histerese_ata, histerese_tar, retardo;
};

// One row per model, as the forms' spin boxes have them (minimum, maximum,
// decimals). The TQ9's fan hysteresis field really allows -50.0 to 250.0.
const Linha_Faixas FAIXAS[] = {
    {EQ_TQ3, Faixa_Setpoint{10, 2000, 1}, Faixa_Setpoint{10, 2000, 1}, std::nullopt, Faixa_Setpoint{10, 100, 1},
     std::nullopt, Faixa_Setpoint{0, 20, 0}},
    {EQ_TQ4, Faixa_Setpoint{10, 2000, 1}, Faixa_Setpoint{10, 2000, 1}, Faixa_Setpoint{10, 2000, 1},
     Faixa_Setpoint{10, 100, 1}, Faixa_Setpoint{10, 300, 1}, Faixa_Setpoint{0, 20, 0}},
    {EQ_TQ9, Faixa_Setpoint{-500, 2500, 1}, Faixa_Setpoint{-500, 2500, 1}, Faixa_Setpoint{-500, 2500, 1},
     Faixa_Setpoint{1, 100, 1}, Faixa_Setpoint{-500, 2500, 1}, Faixa_Setpoint{0, 20, 0}},
};

}  // namespace

// The limits come back in steps: for the TQ4's Histerese_TAR the result is 10, 300 and one
// decimal, which is 1.0 to 30.0 degrees.
std::optional<Faixa_Setpoint> Faixa_Do_Setpoint(int Device, Grandeza_Setpoint tipo) {
    for (const Linha_Faixas& l : FAIXAS) {
        if (l.device != Device)
            continue;
        switch (tipo) {
        case Grandeza_Setpoint::Alarme:
            return l.alarme;
        case Grandeza_Setpoint::Desligamento:
            return l.desligamento;
        case Grandeza_Setpoint::Ventilacao:
            return l.ventilacao;
        case Grandeza_Setpoint::Histerese_ATA:
            return l.histerese_ata;
        case Grandeza_Setpoint::Histerese_TAR:
            return l.histerese_tar;
        case Grandeza_Setpoint::Retardo_DTA:
            return l.retardo;
        }
    }
    return std::nullopt;
}

int Slot_Do_Setpoint(int Device, Grandeza_Setpoint tipo, int Sensor, int Grupo) {
    switch (tipo) {
    case Grandeza_Setpoint::Alarme:
        return Altera_Setpoint::Slot_Alarme(Device, Sensor);
    case Grandeza_Setpoint::Desligamento:
        return Altera_Setpoint::Slot_Desligamento(Device, Sensor);
    case Grandeza_Setpoint::Ventilacao:
        // The TQ4 has one group; Altera_Setpoint ignores its group.
        if (Device == EQ_TQ4 && Grupo != 1)
            return -1;
        return Altera_Setpoint::Slot_Ventilacao(Device, Sensor, Grupo);
    case Grandeza_Setpoint::Histerese_ATA:
        return Altera_Setpoint::Slot_Histerese_ATA(Device);
    case Grandeza_Setpoint::Histerese_TAR:
        return Altera_Setpoint::Slot_Histerese_TAR(Device);
    case Grandeza_Setpoint::Retardo_DTA:
        return Altera_Setpoint::Slot_Tempo_DTA(Device);
    }
    return -1;
}

// Steps of one decimal are divided by 10.0 and not by 10, so the tenth survives: 255 steps become
// 25.5, where an integer division would give 25.
int Raw_Do_Setpoint(int Device, Grandeza_Setpoint tipo, long long passos) {
    switch (tipo) {
    case Grandeza_Setpoint::Alarme:
    case Grandeza_Setpoint::Desligamento:
    case Grandeza_Setpoint::Ventilacao:
        return Altera_Setpoint::Valor_Temperatura(Device, static_cast<double>(passos) / 10.0);
    case Grandeza_Setpoint::Histerese_ATA:
    case Grandeza_Setpoint::Histerese_TAR:
        return Altera_Setpoint::Valor_Histerese(static_cast<double>(passos) / 10.0);
    case Grandeza_Setpoint::Retardo_DTA:
        // Minutes have no decimals and pass undivided. The cast narrows to int, which is enough
        // for any step count inside the table's 0 to 20.
        return Altera_Setpoint::Valor_Tempo(static_cast<int>(passos));
    }
    return 0;
}

// The model is needed for temperatures alone; hysteresis and delay convert the same way whatever
// the Device.
double Unidade_Do_Setpoint(int Device, Grandeza_Setpoint tipo, int raw) {
    switch (tipo) {
    case Grandeza_Setpoint::Alarme:
    case Grandeza_Setpoint::Desligamento:
    case Grandeza_Setpoint::Ventilacao:
        return Raw_Para_Graus(Device, raw);
    case Grandeza_Setpoint::Histerese_ATA:
    case Grandeza_Setpoint::Histerese_TAR:
        return Raw_Para_Histerese(raw);
    case Grandeza_Setpoint::Retardo_DTA:
        return Raw_Para_Minutos(raw);
    }
    return 0;
}
