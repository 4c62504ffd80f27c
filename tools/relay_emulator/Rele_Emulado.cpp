/*
 * Keeps the registers of one relay up to date inside a mapping that others read and write.
 * Atualiza puts a temperature in the register of each sensor, then Recalcula derives the failure,
 * alarm, trip, count-down and output bits from the registers themselves. What must last between
 * updates (held values, failures, start of a count-down) stays in the sensor list. After a write
 * by the master the register must hold the new value before Escrito is called, which turns a
 * written temperature into a held one and runs Recalcula again.
 */
#include "Rele_Emulado.h"

#include <modbus/modbus.h>

#include <cmath>

#include "registers/Equipamentos.h"
#include "registers/Escala.h"

namespace {
constexpr double PI = 3.14159265358979323846;
// Temperature rise at full load per sensor position (winding hot spots run hotter).
constexpr double SUBIDA[9] = {60, 75, 68, 50, 62, 70, 58, 66, 54};
}  // namespace

// Relies on the slots of a model being consecutive; both ends are included. An unknown device
// gives an empty list.
std::vector<int> Slots_Do_Modelo(int device) {
    std::vector<int> v;
    auto faixa = [&v](int a, int b) {
        for (int s = a; s <= b; ++s)
            v.push_back(s);
    };
    if (device == EQ_TQ3)
        faixa(Read_TQ3, Read_TQ3_FIRMWARE);
    else if (device == EQ_TQ4)
        faixa(Read_TQ4, Read_TQ4_FIRMWARE);
    else if (device == EQ_TQ9)
        faixa(Read_TQ9, Read_TQ9_ST_FALHA);
    return v;
}

// Status and firmware slots are refused. The temperatures stay writable on purpose, because
// Escrito uses such a write to hold a sensor.
bool Slot_Gravavel(int slot) {
    switch (slot) {
    case Read_TQ3_ST_ATA:
    case Read_TQ3_ST_PRE_DES:
    case Read_TQ3_ST_DTA:
    case Read_TQ3_ST_FALHA:
    case Read_TQ3_FIRMWARE:
    case Read_TQ4_ST_ATA:
    case Read_TQ4_ST_PRE_DES:
    case Read_TQ4_ST_DTA:
    case Read_TQ4_ST_TAR:
    case Read_TQ4_ST_FALHA:
    case Read_TQ4_FIRMWARE:
    case Read_TQ9_ST_ATA:
    case Read_TQ9_ST_DTA:
    case Read_TQ9_ST_PRE_DES:
    case Read_TQ9_ST_TAR1:
    case Read_TQ9_ST_TAR2:
    case Read_TQ9_ST_FALHA:
    case Read_TQ9_FIRMWARE:
        return false;
    default:
        return Modelo_Do_Slot(slot) != 0;
    }
}

// The device must be one that Modelo_Rele_De knows, as its result is dereferenced. The map is kept
// by reference and receives this object's address as owner, so the map must outlive the relay and
// the relay must not be moved.
Rele_Emulado::Rele_Emulado(int device, Mapa_Unidade& mapa, std::function<int(int)> registro_do_slot, int firmware,
                           Opcoes_Temperatura opcoes)
    : modelo_(*Modelo_Rele_De(device)),
      mapa_(mapa),
      registro_do_slot_(std::move(registro_do_slot)),
      opcoes_(opcoes),
      sensores_(static_cast<std::size_t>(modelo_.sensores)),
      aleatorio_(std::random_device{}()) {
    Inicializa_Mapa_Registros();
    for (int slot : Slots_Do_Modelo(device)) {
        const int r = registro_do_slot_(slot);
        // at() throws for an address beyond the map, before Escreve_Slot below writes to the
        // mapping without such a check.
        mapa_.tipo.at(static_cast<std::size_t>(r)) =
            Slot_Gravavel(slot) ? Tipo_Registro::Escrita : Tipo_Registro::Leitura;
        mapa_.dono.at(static_cast<std::size_t>(r)) = this;
        Escreve_Slot(slot, Valor_Inicial(slot));
    }
    if (device == EQ_TQ3) {
        // Must follow the loop, which has just put the initial value in this register.
        Escreve_Slot(Read_TQ3_FIRMWARE, firmware);
        slot_st_falha_ = Read_TQ3_ST_FALHA;
        slot_st_sen_ = Read_TQ3_ST_SEN;
        slot_st_pre_des_ = Read_TQ3_ST_PRE_DES;
        slot_trd_ = Read_TQ3_TRD;
    } else if (device == EQ_TQ4) {
        Escreve_Slot(Read_TQ4_FIRMWARE, firmware);
        slot_st_falha_ = Read_TQ4_ST_FALHA;
        slot_resf_ = Read_TQ4_RESF;
        slot_st_sen_ = Read_TQ4_ST_SEN;
        slot_st_pre_des_ = Read_TQ4_ST_PRE_DES;
        slot_trd_ = Read_TQ4_TRD;
    } else {
        slot_st_falha_ = Read_TQ9_ST_FALHA;
        slot_resf_ = Read_TQ9_RESF;
        slot_st_sen_ = Read_TQ9_ST_SEN;
        slot_st_pre_des_ = Read_TQ9_ST_PRE_DES;
        slot_trd_ = Read_TQ9_TRD;
    }
    for (int s = 0; s < modelo_.sensores; ++s) {
        sensores_[static_cast<std::size_t>(s)].subida = SUBIDA[s];
        if (opcoes_.fixa)  // 25.0, 26.0, 27.0 ... degrees
            Segura_Temperatura(s, Temperatura_Fixa(s));
    }
}

const char* Rele_Emulado::nome() const {
    return modelo_.device == EQ_TQ3 ? "tq3" : modelo_.device == EQ_TQ4 ? "tq4" : "tq9";
}

int Rele_Emulado::Le_Slot(int slot) const { return mapa_.mapping->tab_registers[registro_do_slot_(slot)]; }

// Keeps the low 16 bits: -1 is stored as 65535 and 65541 as 5.
void Rele_Emulado::Escreve_Slot(int slot, int valor) {
    mapa_.mapping->tab_registers[registro_do_slot_(slot)] = static_cast<std::uint16_t>(valor & 0xFFFF);
}

void Rele_Emulado::Segura_Temperatura(int sensor, int decimos) {
    if (sensor < 0 || sensor >= modelo_.sensores)
        return;
    auto& s = sensores_[static_cast<std::size_t>(sensor)];
    s.segura = true;
    s.raw = decimos + Offset_Temperatura(modelo_.device);
}

// With constant temperatures a released sensor goes back to its constant, not to the curve: sensor
// index 2 without deviation returns to 250 + 20 = 270 tenths.
void Rele_Emulado::Solta_Temperatura(int sensor) {
    if (sensor < 0 || sensor >= modelo_.sensores)
        return;
    auto& s = sensores_[static_cast<std::size_t>(sensor)];
    if (opcoes_.fixa) {
        s.segura = true;
        s.raw = Temperatura_Fixa(sensor) + Offset_Temperatura(modelo_.device);
    } else {
        s.segura = false;
    }
}

// Only the flag changes; a held value is kept and shows again once the sensor is repaired.
void Rele_Emulado::Falha(int sensor, bool falhou) {
    if (sensor >= 0 && sensor < modelo_.sensores)
        sensores_[static_cast<std::size_t>(sensor)].falha = falhou;
}

// Daily load cycle squeezed into `periodo` seconds: light at the start, peak
// half-way. The oil follows the load with a lag; the ambient swings a little.
int Rele_Emulado::Temperatura_Curva(int sensor, double t) {
    // Without deviation the ambient starts at 20 degrees and reaches 30 half-way. The load stays
    // within 0.3 to 0.9 and lags by 0.4 radian, about 38 s in a period of 600 s.
    const double fase = 2.0 * PI * t / opcoes_.periodo;
    const double carga = 0.6 + 0.3 * std::sin(fase - PI / 2.0 - 0.4);
    const double ambiente = 25.0 + opcoes_.desvio_ambiente + 5.0 * std::sin(fase - PI / 2.0);
    const double graus =
        ambiente + sensores_[static_cast<std::size_t>(sensor)].subida * std::pow(carga, 1.6) + ruido_(aleatorio_);
    return Graus_Para_Raw(modelo_.device, graus);
}

// `bit` is a mask, not a bit number.
void Rele_Emulado::Bit(int slot, int bit, bool on) {
    const int v = Le_Slot(slot);
    Escreve_Slot(slot, on ? (v | bit) : (v & ~bit));
}

void Rele_Emulado::Atualiza(double t) {
    agora_ = t;
    for (int s = 0; s < modelo_.sensores; ++s) {
        const auto& sensor = sensores_[static_cast<std::size_t>(s)];
        // A failure wins over a held value, and a held value over the curve.
        const int raw = sensor.falha ? VALOR_FALHA : sensor.segura ? sensor.raw : Temperatura_Curva(s, t);
        Escreve_Slot(modelo_.temp_s1 + s, raw);
    }
    Recalcula();
}

void Rele_Emulado::Recalcula() {
    int falhas = 0;
    for (int s = 0; s < modelo_.sensores; ++s)
        if (sensores_[static_cast<std::size_t>(s)].falha)
            falhas |= Bit_Sensor(s);
    const int rele = Bit_Rele(modelo_.device);
    Escreve_Slot(slot_st_falha_, falhas | (falhas ? rele : 0));

    Acesso_Funcoes acesso([this](int slot) { return Le_Slot(slot); },
                          [this](int slot, int v) { Escreve_Slot(slot, v); });
    // Taken before the logic runs, since Retarda_Desligamento must tell a trip that already stood
    // from one the logic sets in this pass.
    const int st_dta_antes = Le_Slot(modelo_.st_dta);
    Passo_Logica_Rele(modelo_, acesso);
    Retarda_Desligamento(st_dta_antes);

    // The relay outputs follow their sensor bits.
    const int todos = Mascara_Todos_Sensores(modelo_.device);
    Bit(modelo_.st_ata, rele, (Le_Slot(modelo_.st_ata) & todos) != 0);
    Bit(modelo_.st_dta, rele, (Le_Slot(modelo_.st_dta) & todos) != 0);
    // The TQ3 has no such slot (-1); the alarm status is read just to have a valid slot, and the
    // value is not used for that model.
    const int resf = Le_Slot(slot_resf_ < 0 ? modelo_.st_ata : slot_resf_);
    if (modelo_.device == EQ_TQ4) {
        // Set before the next line, which counts this bit among those that switch the relay
        // output.
        Bit(modelo_.st_tar[0], BIT_4, (resf & BIT_0) != 0);  // forced ventilation
        Bit(modelo_.st_tar[0], rele, (Le_Slot(modelo_.st_tar[0]) & (todos | BIT_4 | BIT_5)) != 0);
    } else if (modelo_.device == EQ_TQ9) {
        Bit(modelo_.st_tar[0], rele, (Le_Slot(modelo_.st_tar[0]) & todos) != 0 || (resf & BIT_0) != 0);
        Bit(modelo_.st_tar[1], rele, (Le_Slot(modelo_.st_tar[1]) & todos) != 0 || (resf & BIT_1) != 0);
    }
}

// The logic sets a sensor's trip bit as soon as its temperature reaches the
// trip set-point; the relay first counts the trip delay down (TRD minutes) with
// the sensor's count-down bit set, and trips at its end. The count-down goes on
// while the temperature stays above the trip bit's own clearing point (the
// set-point less its hysteresis) and is dropped below it. A trip already set
// is the logic's to clear.
void Rele_Emulado::Retarda_Desligamento(int st_dta_antes) {
    const int trd = Le_Slot(slot_trd_);
    int st_dta = Le_Slot(modelo_.st_dta);
    int pre_des = Le_Slot(slot_st_pre_des_);
    for (int s = 0; s < modelo_.sensores; ++s) {
        auto& sensor = sensores_[static_cast<std::size_t>(s)];
        const int bit = Bit_Sensor(s);
        const int t = Le_Slot(modelo_.temp_s1 + s);
        const int d = Le_Slot(modelo_.dta_s1 + s);
        bool contando = false;
        if ((st_dta_antes & bit) != 0) {
            sensor.contagem_desde = -1;
        } else if (t >= d || (sensor.contagem_desde >= 0 && t >= d - HISTERESE_DESLIGAMENTO)) {
            if (sensor.contagem_desde < 0)
                sensor.contagem_desde = agora_;
            // With a delay of 2 minutes of 60 s, a count begun at 100 s trips at the first update
            // from 220 s on. A delay of 0 trips in the same pass.
            if (agora_ - sensor.contagem_desde >= trd * opcoes_.minuto) {
                st_dta |= bit;
                sensor.contagem_desde = -1;
            } else {
                // Takes back the trip bit the logic has just set, until the delay is over.
                st_dta &= ~bit;
                contando = true;
            }
        } else {
            sensor.contagem_desde = -1;
        }
        pre_des = contando ? (pre_des | bit) : (pre_des & ~bit);
    }
    const int todos = Mascara_Todos_Sensores(modelo_.device);
    const int rele = Bit_Rele(modelo_.device);
    pre_des = (pre_des & todos) != 0 ? (pre_des | rele) : (pre_des & ~rele);
    Escreve_Slot(modelo_.st_dta, st_dta);
    Escreve_Slot(slot_st_pre_des_, pre_des);
}

void Rele_Emulado::Escrito(int registro, int valor) {
    // A temperature written by the master holds the sensor there (the
    // program's temperature simulator); 0 gives it back to the measurement.
    for (int s = 0; s < modelo_.sensores; ++s) {
        if (registro_do_slot_(modelo_.temp_s1 + s) != registro)
            continue;
        auto& sensor = sensores_[static_cast<std::size_t>(s)];
        if (valor == 0) {
            Solta_Temperatura(s);
        } else {
            sensor.segura = true;
            // The written value is already raw, with the model's offset, so none is added here as
            // Segura_Temperatura does.
            sensor.raw = valor;
        }
        // The register shows the sensor's own value until the next update
        // (a failed sensor keeps its failed value).
        if (sensor.falha)
            Escreve_Slot(modelo_.temp_s1 + s, VALOR_FALHA);
        else if (sensor.segura)
            Escreve_Slot(modelo_.temp_s1 + s, sensor.raw);
    }
    // Runs for any register, so a new set-point acts at once, at the time of the last Atualiza.
    Recalcula();
}
