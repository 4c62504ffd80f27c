/*
 * Holds the TQ3 register table and applies settings to the TQ3 slots of the shared RS485 arrays.
 * Mapa_TQ3 ties slots to register numbers, starting values and labels;
 * Configura_Valores_Iniciais_TQ3 walks that table, while the other setters walk the slot range.
 * Each setter calls Inicializa_Mapa_Registros before touching the arrays.
 */
#include "registers/Eq_01_TQ3.h"

#include "registers/Mapa_Interno.h"

namespace mapa_interno {

const Mapa_Modelo& Mapa_TQ3() {
    // Built on the first call and shared afterwards; C++ guarantees that concurrent first calls
    // build it once.
    static const Mapa_Modelo mapa = [] {
        Mapa_Modelo m{"\x1b[36m", "TQ3", {}};
        auto add = [&m](int slot, int registry, int inicial, std::string texto) {
            m.entradas.push_back({slot, slot, registry, inicial, std::move(texto), 29, 29, true, true});
        };
        // Slot, register and label advance together: s = 2 ties the third ATA slot to register 3
        // and "ATA - Sensor 3".
        for (int s = 0; s < 3; ++s)
            add(Read_TQ3_ATA_S1 + s, 1 + s, 1400, "ATA - Sensor " + std::to_string(s + 1));
        add(Read_TQ3_HDA, 9, 100, "HDA - Sensores");
        for (int s = 0; s < 3; ++s)
            add(Read_TQ3_DTA_S1 + s, 10 + s, 1500, "DTA - Sensor " + std::to_string(s + 1));
        add(Read_TQ3_TRD, 18, 2, "TRD - Desligamento");
        for (int s = 0; s < 3; ++s)
            add(Read_TQ3_TEMP_S1 + s, 29 + s, 0, "Temp. Sensor " + std::to_string(s + 1));
        add(Read_TQ3_ST_SEN, 42, 7, "Enable - Sensores");
        add(Read_TQ3_ST_ATA, 45, 0, "Status - Alarmes");
        add(Read_TQ3_ST_PRE_DES, 46, 0, "Status - Contagem Desl.");
        add(Read_TQ3_ST_DTA, 47, 0, "Status - Desligamento");
        add(Read_TQ3_ST_FALHA, 49, 0, "Status - Falhas");
        add(Read_TQ3_FIRMWARE, 143, 0, "FirmWare");
        // Acts on the entry added last, so it has to stay directly after the firmware add.
        m.entradas.back().rotulo_write = false;  // the firmware write slot keeps "str"
        return m;
    }();
    return mapa;
}

}  // namespace mapa_interno

using mapa_interno::Mapa_TQ3;

void Configura_Endereco_TQ3(int address) {
    Inicializa_Mapa_Registros();
    // The inclusive bound takes in the firmware slot; the write loop below stops before its own.
    for (int n = Read_TQ3; n <= Read_TQ3_FIRMWARE; ++n)
        Read_Registro_RS485[n].Address.store(address);
    for (int n = Write_TQ3; n < Write_TQ3_FIRMWARE; ++n)
        Write_Registro_RS485[n].Address.store(address);
}

void Configura_Valores_Iniciais_TQ3() {
    Inicializa_Mapa_Registros();
    // Only slots listed in the table are reset. The values are starting figures, such as 1400 for
    // ATA, so Lido is cleared along with them.
    for (const auto& e : Mapa_TQ3().entradas) {
        Read_Registro_RS485[e.read_slot].Lido.store(false);
        Read_Registro_RS485[e.read_slot].Value.store(e.inicial);
    }
}

// The argument goes to Enable unchanged: true enables reading and false disables it. Either way
// Lido is cleared, so values read earlier no longer count as read.
void Desabilita_leitura_TQ3(bool state) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ3; n <= Read_TQ3_FIRMWARE; ++n) {
        Read_Registro_RS485[n].Enable.store(state);
        Read_Registro_RS485[n].Lido.store(false);
    }
}

// Slots are stored one by one with no lock taken here, so another thread may briefly see old and
// new values within the range.
void Configura_Sleep_TQ3(double seconds) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ3; n <= Read_TQ3_FIRMWARE; ++n)
        Read_Registro_RS485[n].Sleep.store(seconds);
}

void Configura_TimeOut_TQ3(double seconds) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ3; n <= Read_TQ3_FIRMWARE; ++n)
        Read_Registro_RS485[n].TimeOut.store(seconds);
}

void Configura_InterDevice_TQ3(double seconds) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ3; n <= Read_TQ3_FIRMWARE; ++n)
        Read_Registro_RS485[n].Inter_Device.store(seconds);
}
