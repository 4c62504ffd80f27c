/*
 * Ties slots 44 to 99, plus a separate firmware pair, to the TQ9 relay's registers and applies
 * settings to them. Initial values are walked through the map itself, whereas addresses, enables
 * and timings go by slot range. The firmware register is read through slot 101 but written through
 * slot 100, so each range loop has to handle it apart from the rest.
 */
#include "registers/Eq_03_TQ9.h"

#include "registers/Mapa_Interno.h"

namespace mapa_interno {

const Mapa_Modelo& Mapa_TQ9() {
    static const Mapa_Modelo mapa = [] {
        Mapa_Modelo m{"\x1b[35m", "TQ9", {}};
        auto add = [&m](int slot, int registry, int inicial, std::string texto, int largura = 29) {
            m.entradas.push_back({slot, slot, registry, inicial, std::move(texto), largura, largura, true, true});
        };
        // TQ9 temperatures carry an offset of 1000, so 2400 stands for (2400 - 1000) / 10 = 140.0
        // degrees. HDA and HDR have no offset: 100 is 10.0 degrees.
        for (int s = 0; s < 9; ++s)
            add(Read_TQ9_ATA_S1 + s, 0 + s, 2400, "ATA - Sensor " + std::to_string(s + 1));
        add(Read_TQ9_HDA, 9, 100, "HDA - Sensores");
        for (int s = 0; s < 9; ++s)
            add(Read_TQ9_DTA_S1 + s, 10 + s, 2500, "DTA - Sensor " + std::to_string(s + 1));
        add(Read_TQ9_TRD, 19, 2, "TRD - Desligamento");
        for (int s = 0; s < 9; ++s)
            add(Read_TQ9_TAR1_S1 + s, 20 + s, 1900, "TAR1 - Sensor " + std::to_string(s + 1), 30);
        // The gap exists only in the registers: TAR1 ends at slot 72 with register 28, and TAR2
        // starts at slot 73 with register 30.
        for (int s = 0; s < 9; ++s)  // register 29 is not used
            add(Read_TQ9_TAR2_S1 + s, 30 + s, 1950, "TAR2 - Sensor " + std::to_string(s + 1), 30);
        add(Read_TQ9_HDR, 39, 50, "HDR - Sensores");
        add(Read_TQ9_RESF, 40, 0, "RESF - Ventilação Forçada");
        add(Read_TQ9_ST_SEN, 70, 511, "Enable - Sensores");
        for (int s = 0; s < 9; ++s)
            add(Read_TQ9_TEMP_S1 + s, 100 + s, 0, "Temp. Sensor " + std::to_string(s + 1));
        add(Read_TQ9_ST_ATA, 120, 0, "Status - Alarmes");
        // The trip status comes before its countdown here, the reverse of the TQ4 order, so status
        // offsets cannot be carried over from one model to the other.
        add(Read_TQ9_ST_DTA, 121, 0, "Status - Desligamento");
        add(Read_TQ9_ST_PRE_DES, 122, 0, "Status - Contagem Desl.");
        add(Read_TQ9_ST_TAR1, 123, 0, "Status - Ventilação Gr 1");
        add(Read_TQ9_ST_TAR2, 124, 0, "Status - Ventilação Gr 2");
        add(Read_TQ9_ST_FALHA, 125, 0, "Status - Falhas");
        add(Read_TQ9_FIRMWARE, 125, 0, "FIRMWARE");  // same register as ST_FALHA
        // The helper gave both tables slot 101; this moves the write side to slot 100. It acts on
        // back(), so the firmware entry has to be the last one added.
        m.entradas.back().write_slot = Write_TQ9_FIRMWARE;
        return m;
    }();
    return mapa;
}

}  // namespace mapa_interno

using mapa_interno::Mapa_TQ9;

namespace {

// Read slots of the block: 44..99 and the firmware slot 101.
template <typename F>
void Para_Cada_Read_TQ9(F f) {
    // Read slot 100 is skipped on purpose: that number belongs to the firmware only in the write
    // table.
    for (int n = Read_TQ9; n <= Read_TQ9_ST_FALHA; ++n)
        f(Read_Registro_RS485[n]);
    f(Read_Registro_RS485[Read_TQ9_FIRMWARE]);
}

}  // namespace

void Configura_Endereco_TQ9(int address) {
    Inicializa_Mapa_Registros();
    Para_Cada_Read_TQ9([address](Read_Registro& r) { r.Address.store(address); });
    for (int n = Write_TQ9; n <= Write_TQ9_ST_FALHA; ++n)
        Write_Registro_RS485[n].Address.store(address);
    Write_Registro_RS485[Write_TQ9_FIRMWARE].Address.store(address);
}

// Walking the map reaches slot 101 without special handling, because the firmware is an ordinary
// entry there.
void Configura_Valores_Iniciais_TQ9() {
    Inicializa_Mapa_Registros();
    for (const auto& e : Mapa_TQ9().entradas) {
        Read_Registro_RS485[e.read_slot].Lido.store(false);
        Read_Registro_RS485[e.read_slot].Value.store(e.inicial);
    }
}

void Desabilita_leitura_TQ9(bool state) {
    Inicializa_Mapa_Registros();
    for (int n = Read_TQ9; n <= Read_TQ9_ST_FALHA; ++n)
        Read_Registro_RS485[n].Enable.store(state);
    // A fresh record starts with Enable true, so this store is needed even when the state is true.
    Read_Registro_RS485[Read_TQ9_FIRMWARE].Enable.store(false);  // never polled
    Para_Cada_Read_TQ9([](Read_Registro& r) { r.Lido.store(false); });
}

void Configura_Sleep_TQ9(double seconds) {
    Inicializa_Mapa_Registros();
    Para_Cada_Read_TQ9([seconds](Read_Registro& r) { r.Sleep.store(seconds); });
}

void Configura_TimeOut_TQ9(double seconds) {
    Inicializa_Mapa_Registros();
    Para_Cada_Read_TQ9([seconds](Read_Registro& r) { r.TimeOut.store(seconds); });
}

void Configura_InterDevice_TQ9(double seconds) {
    Inicializa_Mapa_Registros();
    Para_Cada_Read_TQ9([seconds](Read_Registro& r) { r.Inter_Device.store(seconds); });
}
