// Raw register values <-> engineering units, in one place for every reader.
//
//   temperatures and temperature set-points: TQ3/TQ4 tenths of a degree,
//                                            TQ9 1000 + tenths of a degree
//   hystereses (HDA, HDR): tenths of a degree on all models
//   trip delay (TRD): whole minutes, unscaled
//   status registers: sensor n owns bit n-1; the relay bit is bit 8 (TQ3, TQ4)
//                     or bit 15 (TQ9)
#pragma once

#include <cmath>

#include "registers/Mapa_RS485.h"

// A register that reads 65535 was not read successfully.
inline constexpr int REGISTRO_FALHA_LEITURA = 65535;

inline constexpr bool Leitura_Falhou(int raw) { return raw == REGISTRO_FALHA_LEITURA; }

// Offset the TQ9 adds to its temperatures.
inline constexpr int Offset_Temperatura(int device) { return device == EQ_TQ9 ? 1000 : 0; }

// Degrees Celsius of a temperature register of the model.
inline double Raw_Para_Graus(int device, int raw) { return (raw - Offset_Temperatura(device)) / 10.0; }

// Temperature register value for degrees Celsius (rounded to the nearest tenth).
inline int Graus_Para_Raw(int device, double graus) {
    return static_cast<int>(std::lround(graus * 10.0)) + Offset_Temperatura(device);
}

// Hystereses: tenths of a degree on every model, no offset.
inline double Raw_Para_Histerese(int raw) { return raw / 10.0; }
inline int Histerese_Para_Raw(double graus) { return static_cast<int>(std::lround(graus * 10.0)); }

// Trip delay: the register holds whole minutes.
inline constexpr int Raw_Para_Minutos(int raw) { return raw; }
inline constexpr int Minutos_Para_Raw(int minutos) { return minutos; }

// Number of sensors of a model (0 for an unknown code).
inline constexpr int Numero_Sensores(int device) {
    return device == EQ_TQ3 ? 3 : device == EQ_TQ4 ? 4 : device == EQ_TQ9 ? 9 : 0;
}

// Mask of all sensors of a model: 7, 15, 511.
inline constexpr int Mascara_Todos_Sensores(int device) { return (1 << Numero_Sensores(device)) - 1; }

// Bit of a sensor index (SENSOR1 .. SENSOR9) in a status register.
inline constexpr int Bit_Sensor(int sensor) { return (sensor >= 0 && sensor < 16) ? (1 << sensor) : 0; }

// True when the status register has the sensor's bit set.
inline constexpr bool Sensor_Ativo(int raw, int sensor) { return (raw & Bit_Sensor(sensor)) != 0; }

// Relay bit of the model's status registers.
inline constexpr int Bit_Rele(int device) { return device == EQ_TQ9 ? BIT_15 : BIT_8; }

inline constexpr bool Rele_Ativo(int device, int raw) { return (raw & Bit_Rele(device)) != 0; }
