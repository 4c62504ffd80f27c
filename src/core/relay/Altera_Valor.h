// Set-point editing without widgets: the sensor-enable masks, the simulated
// temperatures, the field -> register conversions and the queued writes that
// the screens' commit handlers end in. Every write goes through Queue_Write.
//
// Arguments: Device is EQ_TQ3, EQ_TQ4 or EQ_TQ9; Sensor is SENSOR1..SENSOR9
// (0..8); Grupo is the TQ9 fan group, 1 or 2. A sensor beyond the model's last
// one, a group other than 1 or 2, or a register the model lacks makes an
// operation do nothing (slot lookups return -1, Grava_* return false).
#pragma once

// --- TQ3 --------------------------------------------------------------------

class Altera_Valor_TQ3 {
public:
    Altera_Valor_TQ3() = delete;

    // Enable mask from the three flags (non-zero = enabled); all clear means all
    // sensors (7). Queued only when it differs from Read_TQ3_ST_SEN.
    static void TQ3_Habilita_Desabilita_Sensor(int Sensor_1, int Sensor_2, int Sensor_3);

    // Simulator sliders: the raw value (tenths of a degree) goes unscaled to the
    // sensor's temperature register.
    static void TQ3_Sensor_1(int Value_Config = 0);
    static void TQ3_Sensor_2(int Value_Config = 0);
    static void TQ3_Sensor_3(int Value_Config = 0);
};

// --- TQ4 --------------------------------------------------------------------

class Altera_Valor_TQ4 {
public:
    Altera_Valor_TQ4() = delete;

    // As the TQ3's, four sensors, all-sensor mask 15.
    static void TQ4_Habilita_Desabilita_Sensor(int Sensor_1, int Sensor_2, int Sensor_3, int Sensor_4);

    static void TQ4_Sensor_1(int Value_Config = 0);
    static void TQ4_Sensor_2(int Value_Config = 0);
    static void TQ4_Sensor_3(int Value_Config = 0);
    static void TQ4_Sensor_4(int Value_Config = 0);
};

// --- TQ9 --------------------------------------------------------------------

class Altera_Valor_TQ9 {
public:
    Altera_Valor_TQ9() = delete;

    // As the TQ3's, nine sensors, all-sensor mask 511.
    static void TQ9_Habilita_Desabilita_Sensor(int Sensor_1, int Sensor_2, int Sensor_3, int Sensor_4, int Sensor_5,
                                               int Sensor_6, int Sensor_7, int Sensor_8, int Sensor_9);
};

// Simulated temperature of a TQ9 sensor. Value_Config is the slider value in
// tenths of a degree without offset, or 0 when the sensor's simulator is off.
// V = 1000 + Value_Config, or 0 for 0. While the TQ9 is scanned (tq9Scanned)
// a write of V is queued to the sensor's temperature register; the read value
// becomes V only when Value_Config is not 0 (0 leaves it as it was). Any model
// other than EQ_TQ9 does nothing.
void Simula_Temperatura(int Device, int Sensor, int Value_Config, bool tq9Scanned);

// Firmware value of a relay that takes simulated temperatures (TQ3, TQ4).
inline constexpr int FIRMWARE_SIMULACAO = 1536;

// A TQ3 or TQ4 simulator slider (Value_Config in raw tenths of a degree, 0 when
// the sensor's simulator is switched off). While the relay is in the scan
// (em_scan) it goes to the relay as TQ3_Sensor_n / TQ4_Sensor_n queue it. A
// relay out of the scan only drives the offline simulation: the read value
// becomes Value_Config (0 leaves it as it was) and nothing is queued, so
// nothing meant for the simulation reaches the relay at a later scan. Other
// models and sensors do nothing.
void Simula_Temperatura_Sensor(int Device, int Sensor, int Value_Config, bool em_scan);

// --- commit handlers' helpers -------------------------------------------------

class Altera_Setpoint {
public:
    Altera_Setpoint() = delete;

    // Slots (read and write slot are the same) of the set-point registers; -1
    // when the model has no such register or the sensor/group is out of range.
    static int Slot_Alarme(int Device, int Sensor);
    static int Slot_Desligamento(int Device, int Sensor);
    static int Slot_Ventilacao(int Device, int Sensor, int Grupo);  // TQ4 ignores Grupo
    static int Slot_Histerese_ATA(int Device);
    static int Slot_Histerese_TAR(int Device);  // TQ3: -1
    static int Slot_Tempo_DTA(int Device);
    static int Slot_Ventilacao_Forcada(int Device);  // TQ3: -1
    static int Slot_Status_Sensores(int Device);
    static int Slot_Temperatura(int Device, int Sensor);

    // Field -> raw register value.
    // Temperatures (alarm, trip, fan): field x 10; TQ9 adds 1000.
    static int Valor_Temperatura(int Device, double campo);
    // Hystereses (HDA, HDR): field x 10 on every model, no offset.
    static int Valor_Histerese(double campo);
    // Trip delay: whole minutes, as shown.
    static int Valor_Tempo(int campo);
    // Forced ventilation: TQ4 1 when checked, else 0; TQ9 the read value of
    // RESF with bit Grupo-1 flipped, the other bits unchanged. -1 for any other
    // model or group.
    static int Valor_Ventilacao_Forcada(int Device, int Grupo, bool checked);
    // Enable mask of the flags (non-zero = enabled, sensor n = bit n-1), the
    // model's all-sensor mask when none is set. `n` flags are read.
    static int Mascara_Sensores(int Device, const int* flags, int n);

    // Queues a write of raw to the slot for the model (Queue_Write: write record,
    // refresh flag, read value). False for a slot outside the table.
    static bool Grava_Valor(int Device, int slot, int raw);

    // Whole commits from a field value; false when nothing was queued.
    static bool Grava_Alarme(int Device, int Sensor, double campo);
    static bool Grava_Desligamento(int Device, int Sensor, double campo);
    static bool Grava_Ventilacao(int Device, int Sensor, int Grupo, double campo);
    static bool Grava_Histerese_ATA(int Device, double campo);
    static bool Grava_Histerese_TAR(int Device, double campo);
    static bool Grava_Tempo_DTA(int Device, int campo);
    static bool Grava_Ventilacao_Forcada(int Device, int Grupo, bool checked);
    // Queues the mask only when it differs from the model's ST_SEN read value.
    static bool Grava_Habilita_Sensores(int Device, const int* flags, int n);

    // The editing mark of a field: Marca_Edicao sets the slot's read record
    // Write and Time (seconds since the epoch); Termina_Edicao clears Write and
    // says whether it was set (only then may the commit queue its value).
    static void Marca_Edicao(int slot, double agora);
    static bool Termina_Edicao(int slot);
};
