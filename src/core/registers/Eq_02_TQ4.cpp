/*
 * Ties slots 17 to 43 of the shared tables to the TQ4 relay's registers and applies settings to
 * that whole block. The map is built once and Aplica_Mapa copies its registers and labels into the
 * records; address, enable state and timings are not part of it and come from the functions below.
 * Those functions first run Inicializa_Mapa_Registros, so labels and registers are in place before
 * a setting is stored.
 */
#include "registers/Eq_02_TQ4.h"

#include "registers/Mapa_Interno.h"

namespace mapa_interno {

const Mapa_Modelo& Mapa_TQ4() {
    static const Mapa_Modelo mapa = [] {
        Mapa_Modelo m{"\x1b[32m", "TQ4", {}};
        // The slot serves as both read and write slot. Read labels are padded to 29 and write
        // labels to 28, because "Write" is one letter longer than "Read" and both kinds then end
        // in the same column.
        auto add = [&m](int slot, int registry, int inicial, std::string texto) {
            m.entradas.push_back({slot, slot, registry, inicial, std::move(texto), 29, 28, true, true});
        };
        // Slots are contiguous but registers are not: ATA fills slots 17 to 20 from registers 1 to
        // 4, then HDA in slot 21 jumps to register 9. The initial 1400 is 140.0 degrees in tenths.
        for (int s = 0; s < 4; ++s)
            add(Read_TQ4_ATA_S1 + s, 1 + s, 1400, "ATA - Sensor " + std::to_string(s + 1));
        add(Read_TQ4_HDA, 9, 100, "HDA - Sensores");
        for (int s = 0; s < 4; ++s)
            add(Read_TQ4_DTA_S1 + s, 10 + s, 1500, "DTA - Sensor " + std::to_string(s + 1));
        add(Read_TQ4_TRD, 18, 2, "TRD - Desligamento");
        for (int s = 0; s < 4; ++s)
            add(Read_TQ4_TAR_S1 + s, 19 + s, 900, "TAR - Sensor " + std::to_string(s + 1));
        add(Read_TQ4_HDR, 27, 50, "HDR - Sensores");
        add(Read_TQ4_RESF, 28, 0, "RESF - Ventilação Forçada");
        for (int s = 0; s < 4; ++s)
            add(Read_TQ4_TEMP_S1 + s, 29 + s, 0, "Temp. Sensor " + std::to_string(s + 1));
        add(Read_TQ4_ST_SEN, 42, 15, "Enable - Sensores");
        add(Read_TQ4_ST_ATA, 45, 0, "Status - Alarmes");
        add(Read_TQ4_ST_PRE_DES, 46, 0, "Status - Contagem Desl.");
        add(Read_TQ4_ST_DTA, 47, 0, "Status - Desligamento");
        add(Read_TQ4_ST_TAR, 48, 0, "Status - Ventilação");
        add(Read_TQ4_ST_FALHA, 49, 0, "Status - Falhas");
        // Must stay the last entry, since the flags cleared below are applied through back().
        add(Read_TQ4_FIRMWARE, 143, 0, "FirmWare");
        // the firmware write slot keeps the template label and register 0
        m.entradas.back().rotulo_write = false;
        m.entradas.back().registry_write = false;
        return m;
    }();
    return mapa;
}

}  // namespace mapa_interno

using mapa_interno::Mapa_TQ4;

void Configura_Endereco_TQ4(int address) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
        Read_Registro_RS485[n].Address.store(address);
    for (int n = Write_TQ4; n <= Write_TQ4_FIRMWARE; ++n)
        Write_Registro_RS485[n].Address.store(address);
}

// Lido is cleared before Value changes; the reverse order would leave a moment in which an initial
// value passes for a reading.
void Configura_Valores_Iniciais_TQ4() {
    Inicializa_Mapa_Registros();
    for (const auto& e : Mapa_TQ4().entradas) {
        Read_Registro_RS485[e.read_slot].Lido.store(false);
        Read_Registro_RS485[e.read_slot].Value.store(e.inicial);
    }
}

// The state goes into Enable unchanged, so true switches the slots on.
void Desabilita_leitura_TQ4(bool state) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n) {
        Read_Registro_RS485[n].Enable.store(state);
        Read_Registro_RS485[n].Lido.store(false);
    }
}

void Configura_Sleep_TQ4(double seconds) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
        Read_Registro_RS485[n].Sleep.store(seconds);
}

void Configura_TimeOut_TQ4(double seconds) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
        Read_Registro_RS485[n].TimeOut.store(seconds);
}

void Configura_InterDevice_TQ4(double seconds) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
        Read_Registro_RS485[n].Inter_Device.store(seconds);
}
