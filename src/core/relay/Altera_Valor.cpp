/*
 * Turns edits of relay set-points into register writes, and feeds simulated temperatures to the
 * relays or to the values shown on screen. A commit takes two steps: a slot lookup picks the
 * register for the model and a conversion gives the raw number; then the pair goes through
 * Grava_Se_Valido and Grava_Valor to Queue_Write. A slot of -1 means the model has no such
 * register, and it stops the commit before anything is queued. The shared state is
 * Read_Registro_RS485, whose read values decide whether a sensor mask is sent and which fan bits
 * are flipped.
 */
#include "relay/Altera_Valor.h"

#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"

namespace {

bool Sensor_Do_Modelo(int device, int sensor) { return sensor >= 0 && sensor < Numero_Sensores(device); }

// First slot of a per-sensor group, by model; -1 where the model has none.
int Slot_Sensor(int device, int sensor, int tq3, int tq4, int tq9) {
    // This check has to come before the model choice below, whose last arm treats every device
    // other than TQ3 and TQ4 as a TQ9.
    if (!Sensor_Do_Modelo(device, sensor))
        return -1;
    // Sensors of a group sit in consecutive slots, so sensor 2 is the S1 slot plus 2. A negative
    // base must not be added to, or -1 plus 2 would pass for slot 1.
    const int base = device == EQ_TQ3 ? tq3 : device == EQ_TQ4 ? tq4 : tq9;
    return base < 0 ? -1 : base + sensor;
}

int Slot_Modelo(int device, int tq3, int tq4, int tq9) {
    switch (device) {
    case EQ_TQ3:
        return tq3;
    case EQ_TQ4:
        return tq4;
    case EQ_TQ9:
        return tq9;
    default:
        return -1;
    }
}

// The slot test runs first, so a missing register never reaches Grava_Valor. The raw value is not
// checked here; a converter that can return -1 needs its own test in the caller.
bool Grava_Se_Valido(int device, int slot, int raw) {
    return slot >= 0 && Altera_Setpoint::Grava_Valor(device, slot, raw);
}

}  // namespace

// --- slots -------------------------------------------------------------------

int Altera_Setpoint::Slot_Alarme(int Device, int Sensor) {
    return Slot_Sensor(Device, Sensor, Read_TQ3_ATA_S1, Read_TQ4_ATA_S1, Read_TQ9_ATA_S1);
}

int Altera_Setpoint::Slot_Desligamento(int Device, int Sensor) {
    return Slot_Sensor(Device, Sensor, Read_TQ3_DTA_S1, Read_TQ4_DTA_S1, Read_TQ9_DTA_S1);
}

int Altera_Setpoint::Slot_Ventilacao(int Device, int Sensor, int Grupo) {
    // Only the TQ9 has two fan groups. Without this test, a group such as 3 would fall through to
    // the TAR1 registers below.
    if (Device == EQ_TQ9 && Grupo != 1 && Grupo != 2)
        return -1;
    return Slot_Sensor(Device, Sensor, -1, Read_TQ4_TAR_S1, Grupo == 2 ? Read_TQ9_TAR2_S1 : Read_TQ9_TAR1_S1);
}

int Altera_Setpoint::Slot_Histerese_ATA(int Device) {
    return Slot_Modelo(Device, Read_TQ3_HDA, Read_TQ4_HDA, Read_TQ9_HDA);
}

int Altera_Setpoint::Slot_Histerese_TAR(int Device) { return Slot_Modelo(Device, -1, Read_TQ4_HDR, Read_TQ9_HDR); }

int Altera_Setpoint::Slot_Tempo_DTA(int Device) {
    return Slot_Modelo(Device, Read_TQ3_TRD, Read_TQ4_TRD, Read_TQ9_TRD);
}

int Altera_Setpoint::Slot_Ventilacao_Forcada(int Device) {
    return Slot_Modelo(Device, -1, Read_TQ4_RESF, Read_TQ9_RESF);
}

int Altera_Setpoint::Slot_Status_Sensores(int Device) {
    return Slot_Modelo(Device, Read_TQ3_ST_SEN, Read_TQ4_ST_SEN, Read_TQ9_ST_SEN);
}

int Altera_Setpoint::Slot_Temperatura(int Device, int Sensor) {
    return Slot_Sensor(Device, Sensor, Read_TQ3_TEMP_S1, Read_TQ4_TEMP_S1, Read_TQ9_TEMP_S1);
}

// --- values ------------------------------------------------------------------

int Altera_Setpoint::Valor_Temperatura(int Device, double campo) { return Graus_Para_Raw(Device, campo); }

int Altera_Setpoint::Valor_Histerese(double campo) { return Histerese_Para_Raw(campo); }

int Altera_Setpoint::Valor_Tempo(int campo) { return Minutos_Para_Raw(campo); }

// The two models work differently: on the TQ4 checked sets the value, while on the TQ9 it is
// ignored and the group's bit is toggled. With a read value of 1, group 2 gives 3, and repeating
// it from 3 gives 1 again.
int Altera_Setpoint::Valor_Ventilacao_Forcada(int Device, int Grupo, bool checked) {
    if (Device == EQ_TQ4)
        return checked ? 1 : 0;
    if (Device == EQ_TQ9 && (Grupo == 1 || Grupo == 2))
        return Read_Registro_RS485[Read_TQ9_RESF].Value.load() ^ (Grupo == 1 ? BIT_0 : BIT_1);
    return -1;
}

int Altera_Setpoint::Mascara_Sensores(int Device, const int* flags, int n) {
    int mascara = 0;
    // Both limits matter: n keeps the loop inside the caller's array, and the model's sensor count
    // keeps bits of sensors it lacks out of the mask. TQ3 flags 1, 0, 1 give 5.
    for (int s = 0; s < n && s < Numero_Sensores(Device); ++s)
        if (flags[s] != 0)
            mascara |= Bit_Sensor(s);
    return mascara == 0 ? Mascara_Todos_Sensores(Device) : mascara;
}

// --- queued writes ---------------------------------------------------------------

bool Altera_Setpoint::Grava_Valor(int Device, int slot, int raw) { return Queue_Write(slot, raw, Device); }

bool Altera_Setpoint::Grava_Alarme(int Device, int Sensor, double campo) {
    // The same field gives different raw values by model: 85.0 becomes 850 on a TQ3 and 1850 on a
    // TQ9.
    return Grava_Se_Valido(Device, Slot_Alarme(Device, Sensor), Valor_Temperatura(Device, campo));
}

bool Altera_Setpoint::Grava_Desligamento(int Device, int Sensor, double campo) {
    return Grava_Se_Valido(Device, Slot_Desligamento(Device, Sensor), Valor_Temperatura(Device, campo));
}

bool Altera_Setpoint::Grava_Ventilacao(int Device, int Sensor, int Grupo, double campo) {
    return Grava_Se_Valido(Device, Slot_Ventilacao(Device, Sensor, Grupo), Valor_Temperatura(Device, campo));
}

bool Altera_Setpoint::Grava_Histerese_ATA(int Device, double campo) {
    return Grava_Se_Valido(Device, Slot_Histerese_ATA(Device), Valor_Histerese(campo));
}

bool Altera_Setpoint::Grava_Histerese_TAR(int Device, double campo) {
    return Grava_Se_Valido(Device, Slot_Histerese_TAR(Device), Valor_Histerese(campo));
}

bool Altera_Setpoint::Grava_Tempo_DTA(int Device, int campo) {
    return Grava_Se_Valido(Device, Slot_Tempo_DTA(Device), Valor_Tempo(campo));
}

bool Altera_Setpoint::Grava_Ventilacao_Forcada(int Device, int Grupo, bool checked) {
    const int valor = Valor_Ventilacao_Forcada(Device, Grupo, checked);
    // A TQ9 with group 3 has a valid slot but a value of -1, so the value needs this test of its
    // own or -1 would be queued.
    return valor >= 0 && Grava_Se_Valido(Device, Slot_Ventilacao_Forcada(Device), valor);
}

bool Altera_Setpoint::Grava_Habilita_Sensores(int Device, const int* flags, int n) {
    const int slot = Slot_Status_Sensores(Device);
    // Must precede the comparison below, which uses the slot as an array index.
    if (slot < 0)
        return false;
    const int mascara = Mascara_Sensores(Device, flags, n);
    // False here means the relay's last read mask already matches, not that the request was
    // invalid.
    if (mascara == Read_Registro_RS485[slot].Value.load())
        return false;
    return Grava_Valor(Device, slot, mascara);
}

void Altera_Setpoint::Marca_Edicao(int slot, double agora) {
    if (!Slot_Valido(slot))
        return;
    Read_Registro_RS485[slot].Write.store(true);
    Read_Registro_RS485[slot].Time.store(agora);
}

bool Altera_Setpoint::Termina_Edicao(int slot) {
    // The exchange reads and clears the mark in one atomic step, so if two handlers finish the
    // same edit, only one gets true and queues the value. The slot test comes first to protect the
    // index.
    return Slot_Valido(slot) && Read_Registro_RS485[slot].Write.exchange(false);
}

// --- sensor enables and simulator sliders -------------------------------------------

void Altera_Valor_TQ3::TQ3_Habilita_Desabilita_Sensor(int Sensor_1, int Sensor_2, int Sensor_3) {
    const int flags[] = {Sensor_1, Sensor_2, Sensor_3};
    // The count must match the array's length. The result is dropped, so an unchanged mask passes
    // silently.
    Altera_Setpoint::Grava_Habilita_Sensores(EQ_TQ3, flags, 3);
}

// The sliders bypass the field conversions, so a value of 253 is queued as 253.
void Altera_Valor_TQ3::TQ3_Sensor_1(int Value_Config) { Queue_Write(Read_TQ3_TEMP_S1, Value_Config, EQ_TQ3); }
void Altera_Valor_TQ3::TQ3_Sensor_2(int Value_Config) { Queue_Write(Read_TQ3_TEMP_S2, Value_Config, EQ_TQ3); }
void Altera_Valor_TQ3::TQ3_Sensor_3(int Value_Config) { Queue_Write(Read_TQ3_TEMP_S3, Value_Config, EQ_TQ3); }

void Altera_Valor_TQ4::TQ4_Habilita_Desabilita_Sensor(int Sensor_1, int Sensor_2, int Sensor_3, int Sensor_4) {
    const int flags[] = {Sensor_1, Sensor_2, Sensor_3, Sensor_4};
    Altera_Setpoint::Grava_Habilita_Sensores(EQ_TQ4, flags, 4);
}

void Altera_Valor_TQ4::TQ4_Sensor_1(int Value_Config) { Queue_Write(Read_TQ4_TEMP_S1, Value_Config, EQ_TQ4); }
void Altera_Valor_TQ4::TQ4_Sensor_2(int Value_Config) { Queue_Write(Read_TQ4_TEMP_S2, Value_Config, EQ_TQ4); }
void Altera_Valor_TQ4::TQ4_Sensor_3(int Value_Config) { Queue_Write(Read_TQ4_TEMP_S3, Value_Config, EQ_TQ4); }
void Altera_Valor_TQ4::TQ4_Sensor_4(int Value_Config) { Queue_Write(Read_TQ4_TEMP_S4, Value_Config, EQ_TQ4); }

void Altera_Valor_TQ9::TQ9_Habilita_Desabilita_Sensor(int Sensor_1, int Sensor_2, int Sensor_3, int Sensor_4,
                                                      int Sensor_5, int Sensor_6, int Sensor_7, int Sensor_8,
                                                      int Sensor_9) {
    const int flags[] = {Sensor_1, Sensor_2, Sensor_3, Sensor_4, Sensor_5, Sensor_6, Sensor_7, Sensor_8, Sensor_9};
    Altera_Setpoint::Grava_Habilita_Sensores(EQ_TQ9, flags, 9);
}

void Simula_Temperatura(int Device, int Sensor, int Value_Config, bool tq9Scanned) {
    if (Device != EQ_TQ9)
        return;
    const int slot = Altera_Setpoint::Slot_Temperatura(EQ_TQ9, Sensor);
    if (slot < 0)
        return;
    // The offset is left out for 0 so that "off" stays distinct from a simulated 0 degrees: 253
    // becomes 1253, but 0 stays 0.
    const int v = Value_Config == 0 ? 0 : Value_Config + Offset_Temperatura(EQ_TQ9);
    // A cleared simulator (0) sends 0 to the relay but leaves the read value.
    // Not scanned, the relay is simulated: the operator's value is what the
    // screens show for it.
    if (tq9Scanned)
        Queue_Write(slot, v, EQ_TQ9, Value_Config != 0);
    // Has to follow the queueing above: a 0 must still reach a scanned relay, yet must not replace
    // the read value.
    if (Value_Config == 0)
        return;
    if (tq9Scanned)
        Read_Registro_RS485[slot].Value.store(v);
    else
        Registra_Leitura(slot, v);
}

void Simula_Temperatura_Sensor(int Device, int Sensor, int Value_Config, bool em_scan) {
    if (Device != EQ_TQ3 && Device != EQ_TQ4)
        return;
    const int slot = Altera_Setpoint::Slot_Temperatura(Device, Sensor);
    if (slot < 0)
        return;
    // In the scan a 0 is queued like any other value; out of it, a 0 is dropped and the last
    // reading stays.
    if (em_scan)
        Queue_Write(slot, Value_Config, Device);
    else if (Value_Config != 0)
        Registra_Leitura(slot, Value_Config);
}
