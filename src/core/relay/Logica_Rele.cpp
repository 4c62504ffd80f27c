/*
 * Runs the relays' threshold logic over whatever register store it is given. A constant
 * Modelo_Rele per model supplies slots, sensor count and masks, so Passo_Logica_Rele has no branch
 * per model. Each comparison goes through Comuta, which reads the status register, changes one bit
 * and writes it back. The simulator entry points run a step on the read table and then register
 * the status slots as readings, provided some temperature is already a valid reading.
 */
#include "relay/Logica_Rele.h"

#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"

// An invalid slot, such as the -1 of an absent register, reads as 0, and a write to it is dropped.
int Acesso_Tabela_Leitura::Le(int slot) const { return Slot_Valido(slot) ? Read_Registro_RS485[slot].Value.load() : 0; }

void Acesso_Tabela_Leitura::Escreve(int slot, int value) {
    if (Slot_Valido(slot))
        Read_Registro_RS485[slot].Value.store(value);
}

namespace {

// With 0 fan groups the fan part of the step is never entered, so the -1 slots here are not used
// by it.
constexpr Modelo_Rele TQ3{EQ_TQ3,
                          3,
                          Read_TQ3_TEMP_S1,
                          Read_TQ3_ATA_S1,
                          Read_TQ3_HDA,
                          Read_TQ3_DTA_S1,
                          Read_TQ3_ST_ATA,
                          Read_TQ3_ST_DTA,
                          0xFF,
                          0,
                          {-1, -1},
                          -1,
                          {-1, -1},
                          0xFFFF};

constexpr Modelo_Rele TQ4{EQ_TQ4,
                          4,
                          Read_TQ4_TEMP_S1,
                          Read_TQ4_ATA_S1,
                          Read_TQ4_HDA,
                          Read_TQ4_DTA_S1,
                          Read_TQ4_ST_ATA,
                          Read_TQ4_ST_DTA,
                          0xFF,
                          1,
                          {Read_TQ4_TAR_S1, -1},
                          Read_TQ4_HDR,
                          {Read_TQ4_ST_TAR, -1},
                          0xFFFF};

// Nine sensors need nine status bits, so the alarm and trip mask is 16 bits wide here; 0xFF would
// wipe sensor 9's bit whenever another one is cleared.
constexpr Modelo_Rele TQ9{EQ_TQ9,
                          9,
                          Read_TQ9_TEMP_S1,
                          Read_TQ9_ATA_S1,
                          Read_TQ9_HDA,
                          Read_TQ9_DTA_S1,
                          Read_TQ9_ST_ATA,
                          Read_TQ9_ST_DTA,
                          0xFFFF,
                          2,
                          {Read_TQ9_TAR1_S1, Read_TQ9_TAR2_S1},
                          Read_TQ9_HDR,
                          {Read_TQ9_ST_TAR1, Read_TQ9_ST_TAR2},
                          0xFFFF};

// Two-state switch with hysteresis on bit `bit` of register `status`: set at or
// above `liga`; else cleared when `desliga` says so (keeping only `mascara`);
// else left alone.
template <typename Desliga>
void Comuta(Acesso_Registros& r, int status, int bit, int temperatura, int liga, Desliga desliga, int mascara) {
    // Setting is tested first, so it wins even with a hysteresis of 0. Clearing subtracts the bit
    // from the mask, which works only while the mask contains that bit: status 0x07, bit 0x04 and
    // mask 0xFF give 0x07 & 0xFB = 0x03.
    if (temperatura >= liga)
        r.Escreve(status, r.Le(status) | bit);
    else if (desliga(temperatura))
        r.Escreve(status, r.Le(status) & (mascara - bit));
}

}  // namespace

// The pointer refers to a constant with static lifetime; the caller neither frees it nor has to
// copy it.
const Modelo_Rele* Modelo_Rele_De(int device) {
    switch (device) {
    case EQ_TQ3:
        return &TQ3;
    case EQ_TQ4:
        return &TQ4;
    case EQ_TQ9:
        return &TQ9;
    default:
        return nullptr;
    }
}

// In raw values, an alarm set-point of 800 with hysteresis 50 sets the bit from 800, holds it from
// 751 to 799 and clears it at 750. A trip set-point of 900 still holds at 890 and clears at 889,
// because its comparison is strict.
void Passo_Logica_Rele(const Modelo_Rele& m, Acesso_Registros& r) {
    const int ha = r.Le(m.hda);
    for (int s = 0; s < m.sensores; ++s) {
        const int a = r.Le(m.ata_s1 + s);
        Comuta(
            r, m.st_ata, Bit_Sensor(s), r.Le(m.temp_s1 + s), a, [&](int t) { return t <= a - ha; }, m.mascara_ata_dta);
    }
    for (int s = 0; s < m.sensores; ++s) {
        const int d = r.Le(m.dta_s1 + s);
        Comuta(
            r, m.st_dta, Bit_Sensor(s), r.Le(m.temp_s1 + s), d, [&](int t) { return t < d - HISTERESE_DESLIGAMENTO; },
            m.mascara_ata_dta);
    }
    // Must come before the read of hdr and the fan slots, which are -1 in a model without fans.
    if (m.grupos == 0)
        return;
    const int hr = r.Le(m.hdr);
    for (int g = 0; g < m.grupos; ++g) {
        for (int s = 0; s < m.sensores; ++s) {
            const int f = r.Le(m.tar_s1[g] + s);
            Comuta(
                r, m.st_tar[g], Bit_Sensor(s), r.Le(m.temp_s1 + s), f, [&](int t) { return t <= f - hr; },
                m.mascara_tar);
        }
    }
}

namespace {

// One step of a relay that is not scanned. Its status bits are shown once a
// temperature of it is known (simulated by the operator); from the table's
// initial values alone they would be no relay's state.
void Simula_Modelo(const Modelo_Rele& m) {
    // The step runs even when no temperature is known yet; the check after it decides only whether
    // the resulting bits are registered as readings.
    Acesso_Tabela_Leitura tabela;
    Passo_Logica_Rele(m, tabela);
    bool alguma = false;
    for (int s = 0; s < m.sensores && !alguma; ++s)
        alguma = Leitura_Valida(m.temp_s1 + s);
    if (!alguma)
        return;
    // The bits are read back from the table after the step. Fan slots of -1 are skipped, since
    // they must not be used as an index.
    for (int st : {m.st_ata, m.st_dta, m.st_tar[0], m.st_tar[1]})
        if (st >= 0)
            Registra_Leitura(st, Read_Registro_RS485[st].Value.load());
}

}  // namespace

void Simula_Acionamento_TQ3() { Simula_Modelo(TQ3); }

void Simula_Acionamento_TQ4() { Simula_Modelo(TQ4); }

void Simula_Acionamento_TQ9() { Simula_Modelo(TQ9); }
