#pragma once
// The TQ4 simulator dialog's per-sensor widgets and value operations, indexed
// by SENSOR1..SENSOR4.

#include "relay/Altera_Valor.h"

#include "ui_Simulador.h"

#include <QCheckBox>
#include <QSlider>

#include <array>

inline std::array<QCheckBox*, 4> Caixas_Simulador_TQ4(Ui_Simulador_TQ4* sim) {
    return {sim->checkBox_TQ4_S1, sim->checkBox_TQ4_S2, sim->checkBox_TQ4_S3, sim->checkBox_TQ4_S4};
}

inline std::array<QSlider*, 4> Sliders_Simulador_TQ4(Ui_Simulador_TQ4* sim) {
    return {sim->verticalSlider_TQ4_S1, sim->verticalSlider_TQ4_S2, sim->verticalSlider_TQ4_S3,
            sim->verticalSlider_TQ4_S4};
}

// TQ4_Sensor_1..4: queue a simulated temperature of one sensor.
using Valor_Sensor_TQ4 = void (*)(int);
inline constexpr std::array<Valor_Sensor_TQ4, 4> Valores_Simulador_TQ4 = {
    &Altera_Valor_TQ4::TQ4_Sensor_1, &Altera_Valor_TQ4::TQ4_Sensor_2, &Altera_Valor_TQ4::TQ4_Sensor_3,
    &Altera_Valor_TQ4::TQ4_Sensor_4};
