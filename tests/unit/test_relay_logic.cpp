// Relay threshold logic of the three models and the widget-free set-point writes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "registers/Equipamentos.h"
#include "registers/Escala.h"
#include "relay/Altera_Valor.h"
#include "relay/Logica_Rele.h"

namespace {

// The read table, the write queue and the refresh flags are global and outlive a test. The
// fixtures run this before each test, and tests with several cases run it again between cases, so
// that no result depends on what ran earlier.
void Limpa_Tabelas() {
    Inicializa_Mapa_Registros();
    Configura_Valores_Iniciais();
    // A write left queued would be counted by PendingCount, and a leftover edit mark would make
    // Termina_Edicao report an edit that the current test never started.
    for (int s = 0; s < DEFAULT_MAX_REGISTRE; ++s) {
        Cancel_Write(s);
        Read_Registro_RS485[s].Write.store(false);
        Read_Registro_RS485[s].Time.store(0.0);
    }
    for (auto& f : Atualiza_Equipamento)
        f.store(false);
}

// Runs one pass of the chosen model's relay logic on the global read table. A device number
// outside the three cases does nothing, so a wrong one shows up as status registers that never
// change.
void Passo(int device) {
    switch (device) {
    case EQ_TQ3:
        Simula_Acionamento_TQ3();
        break;
    case EQ_TQ4:
        Simula_Acionamento_TQ4();
        break;
    case EQ_TQ9:
        Simula_Acionamento_TQ9();
        break;
    }
}

// Snapshot of the Value fields, with the slot number as index, so that two snapshots can be
// compared slot by slot. Write and Time are not part of it.
std::vector<int> Valores_Lidos() {
    std::vector<int> v;
    for (const auto& r : Read_Registro_RS485)
        v.push_back(r.Value.load());
    return v;
}

class RelayLogic : public ::testing::Test {
protected:
    void SetUp() override { Limpa_Tabelas(); }
};

// One sensor walked through a temperature sequence; after each step the
// sensor's bit in the status register must read as expected.
struct Sequencia {
    // Becomes the last part of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    std::string nome;
    int device;
    int temp_slot;
    // Raw register values, so a TQ9 temperature set-point includes its offset of 1000. Slots not
    // listed keep the value that Limpa_Tabelas gave them.
    std::vector<std::pair<int, int>> preparo;  // (slot, raw) set before the first step
    int status_slot;
    // A mask to AND with the register, not a bit number.
    int bit;
    // The order matters: the status bit left by one step is the starting state of the next.
    std::vector<std::pair<int, bool>> passos;  // (temperature, bit expected after the step)
};

class RelayLogicSequence : public ::testing::TestWithParam<Sequencia> {
protected:
    void SetUp() override { Limpa_Tabelas(); }
};

// Nothing is reset between steps, because hysteresis depends on history. In tq4_alarm the same
// 1350 expects a set bit after 1450 but a clear one after 1300.
TEST_P(RelayLogicSequence, BitFollowsTemperatureWithHysteresis) {
    const Sequencia& c = GetParam();
    for (const auto& [slot, raw] : c.preparo)
        Read_Registro_RS485[slot].Value.store(raw);
    for (const auto& [t, esperado] : c.passos) {
        Read_Registro_RS485[c.temp_slot].Value.store(t);
        Passo(c.device);
        // Only this sensor's bit is compared. The other sensors are stepped too and may change
        // their own bits in the same register.
        EXPECT_EQ((Read_Registro_RS485[c.status_slot].Value.load() & c.bit) != 0, esperado)
            << c.nome << " at T = " << t;
    }
}

// Alarm and fan bits set at T >= set-point and clear at T <= set-point - hysteresis: with 1400 and
// 100, 1300 clears, while 1350 keeps whatever was there. Trip bits use a band of 10 and clear only
// below it: with 1500, 1490 holds and 1489 clears. With zero hysteresis both alarm limits meet at
// the set-point, and setting wins: 1000 sets, 999 clears. The two TQ9 fan groups watch the same
// temperature against separate set-points, so 1900 sets group 1 but not group 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayLogicSequence,
    ::testing::Values(
        Sequencia{"tq4_alarm",
                  EQ_TQ4,
                  Read_TQ4_TEMP_S1,
                  {{Read_TQ4_ATA_S1, 1400}, {Read_TQ4_HDA, 100}},
                  Read_TQ4_ST_ATA,
                  BIT_0,
                  {{1450, true}, {1350, true}, {1300, false}, {1350, false}, {1399, false}, {1400, true}}},
        Sequencia{"tq4_trip",
                  EQ_TQ4,
                  Read_TQ4_TEMP_S1,
                  {{Read_TQ4_DTA_S1, 1500}},
                  Read_TQ4_ST_DTA,
                  BIT_0,
                  {{1499, false}, {1500, true}, {1490, true}, {1489, false}, {1495, false}}},
        Sequencia{"tq4_fan_sensor2",
                  EQ_TQ4,
                  Read_TQ4_TEMP_S2,
                  {{Read_TQ4_TAR_S2, 900}, {Read_TQ4_HDR, 50}},
                  Read_TQ4_ST_TAR,
                  BIT_1,
                  {{899, false}, {900, true}, {851, true}, {850, false}, {899, false}}},
        Sequencia{"tq3_alarm_sensor3",
                  EQ_TQ3,
                  Read_TQ3_TEMP_S3,
                  {{Read_TQ3_ATA_S3, 1200}, {Read_TQ3_HDA, 50}},
                  Read_TQ3_ST_ATA,
                  BIT_2,
                  {{1200, true}, {1151, true}, {1150, false}}},
        Sequencia{"tq3_trip_sensor2",
                  EQ_TQ3,
                  Read_TQ3_TEMP_S2,
                  {{Read_TQ3_DTA_S2, 1500}},
                  Read_TQ3_ST_DTA,
                  BIT_1,
                  {{1500, true}, {1490, true}, {1489, false}}},
        Sequencia{"tq9_alarm_sensor9_with_offset",
                  EQ_TQ9,
                  Read_TQ9_TEMP_S9,
                  {{Read_TQ9_ATA_S9, 2400}, {Read_TQ9_HDA, 100}},
                  Read_TQ9_ST_ATA,
                  BIT_8,
                  {{2400, true}, {2301, true}, {2300, false}}},
        Sequencia{"tq9_trip_sensor5",
                  EQ_TQ9,
                  Read_TQ9_TEMP_S5,
                  {{Read_TQ9_DTA_S5, 2500}},
                  Read_TQ9_ST_DTA,
                  BIT_4,
                  {{2500, true}, {2490, true}, {2489, false}}},
        Sequencia{"tq9_fan_group1",
                  EQ_TQ9,
                  Read_TQ9_TEMP_S1,
                  {{Read_TQ9_TAR1_S1, 1900}, {Read_TQ9_TAR2_S1, 1950}, {Read_TQ9_HDR, 50}},
                  Read_TQ9_ST_TAR1,
                  BIT_0,
                  {{1900, true}, {1851, true}, {1850, false}}},
        Sequencia{"tq9_fan_group2",
                  EQ_TQ9,
                  Read_TQ9_TEMP_S1,
                  {{Read_TQ9_TAR1_S1, 1900}, {Read_TQ9_TAR2_S1, 1950}, {Read_TQ9_HDR, 50}},
                  Read_TQ9_ST_TAR2,
                  BIT_0,
                  {{1900, false}, {1950, true}, {1901, true}, {1900, false}}},
        Sequencia{"zero_hysteresis_sets_at_setpoint",
                  EQ_TQ4,
                  Read_TQ4_TEMP_S3,
                  {{Read_TQ4_ATA_S3, 1000}, {Read_TQ4_HDA, 0}},
                  Read_TQ4_ST_ATA,
                  BIT_2,
                  {{1000, true}, {999, false}, {1000, true}}}),
    [](const auto& info) { return info.param.nome; });

// The mask 0x1FF covers all nine sensor bits, so this also requires sensors 1 to 8, left at their
// initial values, to have their bits clear. Sensor 9 alone gives 1 << 8 = 256, which does not fit
// in a low byte.
TEST_F(RelayLogic, Tq9SensorNineAtSetpointSetsBit8) {
    Read_Registro_RS485[Read_TQ9_TEMP_S9].Value.store(2400);
    Read_Registro_RS485[Read_TQ9_ATA_S9].Value.store(2400);
    Simula_Acionamento_TQ9();
    EXPECT_EQ(Read_Registro_RS485[Read_TQ9_ST_ATA].Value.load() & 0x1FF, 256);
}

// Clearing keeps only the low byte on the TQ3/TQ4 alarm and trip registers and
// the low 16 bits on the TQ4 fan register and every TQ9 register.
struct Limpeza {
    std::string nome;
    int device;
    int status_slot;
    // The slots of sensors 2 and up are reached by adding the sensor index to these, so the table
    // must keep a model's sensors in consecutive slots.
    int temp_s1, set_s1;  // temperature and set-point slots of sensor 1
    int set_value;
    // Status register before the step, with sensor 1's bit set and further bits that show how wide
    // the clearing mask is.
    int antes;
    int depois;
};

class RelayLogicClearing : public ::testing::TestWithParam<Limpeza> {
protected:
    void SetUp() override { Limpa_Tabelas(); }
};

// Only sensor 1 may be cleared here. A sensor inside its band leaves the register alone, so the
// difference between antes and depois comes from a single clear and shows its mask.
TEST_P(RelayLogicClearing, ClearingMasksTheRegister) {
    const Limpeza& c = GetParam();
    const int sensores = Numero_Sensores(c.device);
    // Sensor 1 far below its set-point; the others inside their hysteresis band
    // (one below the set-point, above set-point - hysteresis - 10).
    for (int s = 0; s < sensores; ++s) {
        Read_Registro_RS485[c.set_s1 + s].Value.store(c.set_value);
        // One raw unit below the set-point neither sets nor clears, provided the band is wider
        // than 1. The hysteresis is left at its initial value, so a much smaller initial value
        // would clear the other sensors as well and change the result.
        Read_Registro_RS485[c.temp_s1 + s].Value.store(s == 0 ? c.set_value - 500 : c.set_value - 1);
    }
    Read_Registro_RS485[c.status_slot].Value.store(c.antes);
    Passo(c.device);
    EXPECT_EQ(Read_Registro_RS485[c.status_slot].Value.load(), c.depois) << c.nome;
}

// Worked values: 0x0105 without bit 0 is 0x0104, which the TQ3 low-byte mask turns into 0x0004,
// while TQ9 keeps 0x0104. In the last case 0x18001 loses bit 0 and then bit 16, leaving 0x8000.
INSTANTIATE_TEST_SUITE_P(Cases, RelayLogicClearing,
                         ::testing::Values(Limpeza{"tq3_alarm", EQ_TQ3, Read_TQ3_ST_ATA, Read_TQ3_TEMP_S1,
                                                   Read_TQ3_ATA_S1, 1400, 0x0105, 0x0004},
                                           Limpeza{"tq3_trip", EQ_TQ3, Read_TQ3_ST_DTA, Read_TQ3_TEMP_S1,
                                                   Read_TQ3_DTA_S1, 1500, 0x0105, 0x0004},
                                           Limpeza{"tq4_alarm", EQ_TQ4, Read_TQ4_ST_ATA, Read_TQ4_TEMP_S1,
                                                   Read_TQ4_ATA_S1, 1400, 0x0109, 0x0008},
                                           Limpeza{"tq4_fan_keeps_16_bits", EQ_TQ4, Read_TQ4_ST_TAR, Read_TQ4_TEMP_S1,
                                                   Read_TQ4_TAR_S1, 900, 0x0111, 0x0110},
                                           Limpeza{"tq9_alarm_keeps_16_bits", EQ_TQ9, Read_TQ9_ST_ATA, Read_TQ9_TEMP_S1,
                                                   Read_TQ9_ATA_S1, 2400, 0x0105, 0x0104},
                                           Limpeza{"tq9_trip_keeps_bit15", EQ_TQ9, Read_TQ9_ST_DTA, Read_TQ9_TEMP_S1,
                                                   Read_TQ9_DTA_S1, 2500, 0x8003, 0x8002},
                                           Limpeza{"tq9_fan_drops_above_16_bits", EQ_TQ9, Read_TQ9_ST_TAR1,
                                                   Read_TQ9_TEMP_S1, Read_TQ9_TAR1_S1, 1900, 0x18001, 0x8000}),
                         [](const auto& info) { return info.param.nome; });

// Setting a bit is a plain OR without a mask: 0x0300 with bit 1 added gives 0x0302, and the high
// byte survives as long as no sensor is cleared in the same step.
TEST_F(RelayLogic, SettingABitLeavesTheOtherBits) {
    Read_Registro_RS485[Read_TQ3_ST_ATA].Value.store(0x0300);
    Read_Registro_RS485[Read_TQ3_TEMP_S1].Value.store(1350);  // inside the band: no change
    Read_Registro_RS485[Read_TQ3_TEMP_S2].Value.store(1400);  // at A(2) = 1400
    // Must stay above the set-point minus the hysteresis. If sensor 3 were cleared, the high byte
    // would be dropped and the register would read 0x0002.
    Read_Registro_RS485[Read_TQ3_TEMP_S3].Value.store(1301);
    Simula_Acionamento_TQ3();
    EXPECT_EQ(Read_Registro_RS485[Read_TQ3_ST_ATA].Value.load(), 0x0302);
}

// The enable mask in ST_SEN does not gate the logic. With all sensors disabled, 1600 on sensor 4
// still reaches its alarm, trip and fan set-points, and whole registers are compared, so the
// sensors left at their initial temperatures must show no bit.
TEST_F(RelayLogic, EverySensorIsSimulatedEvenWhenDisabled) {
    Read_Registro_RS485[Read_TQ4_ST_SEN].Value.store(0);
    Read_Registro_RS485[Read_TQ4_TEMP_S4].Value.store(1600);
    Simula_Acionamento_TQ4();
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ST_ATA].Value.load(), BIT_3);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ST_DTA].Value.load(), BIT_3);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ST_TAR].Value.load(), BIT_3);
}

// Only the alarm, trip and fan status registers of the model change, and no
// write is queued.
TEST_F(RelayLogic, NothingElseChanges) {
    struct Caso {
        int device;
        // The status slots that this model's step is allowed to change.
        std::vector<int> saidas;
    };
    for (const Caso& c : {Caso{EQ_TQ3, {Read_TQ3_ST_ATA, Read_TQ3_ST_DTA}},
                          Caso{EQ_TQ4, {Read_TQ4_ST_ATA, Read_TQ4_ST_DTA, Read_TQ4_ST_TAR}},
                          Caso{EQ_TQ9, {Read_TQ9_ST_ATA, Read_TQ9_ST_DTA, Read_TQ9_ST_TAR1, Read_TQ9_ST_TAR2}}}) {
        // Without the reset, the status bits set for the previous model would still be in the
        // table, and its outputs would no longer start from their initial values.
        Limpa_Tabelas();
        // every temperature of every model above every set-point
        for (int s = 0; s < 3; ++s)
            Read_Registro_RS485[Read_TQ3_TEMP_S1 + s].Value.store(1600);
        for (int s = 0; s < 4; ++s)
            Read_Registro_RS485[Read_TQ4_TEMP_S1 + s].Value.store(1600);
        // TQ9 raw temperatures carry an offset of 1000, hence 2600 where the other two models use
        // 1600.
        for (int s = 0; s < 9; ++s)
            Read_Registro_RS485[Read_TQ9_TEMP_S1 + s].Value.store(2600);
        // Taken after the temperatures are stored, so that they count as unchanged. All three
        // models are hot at this point, so a step that also worked on another model's registers
        // would show up as a difference.
        const auto antes = Valores_Lidos();
        Passo(c.device);
        const auto depois = Valores_Lidos();
        for (int slot = 0; slot < DEFAULT_MAX_REGISTRE; ++slot) {
            const bool saida = std::find(c.saidas.begin(), c.saidas.end(), slot) != c.saidas.end();
            // Each sensor is above its set-points, so an output must hold the bits of all the
            // model's sensors and nothing more.
            if (saida)
                EXPECT_EQ(depois[slot], Mascara_Todos_Sensores(c.device)) << "device " << c.device << " slot " << slot;
            else
                EXPECT_EQ(depois[slot], antes[slot]) << "device " << c.device << " slot " << slot;
        }
        for (int slot = 0; slot < DEFAULT_MAX_REGISTRE; ++slot)
            EXPECT_FALSE(Write_Pending(slot)) << slot;
        // The refresh flags belong to the set-point writes. A logic step must leave them down.
        for (const auto& f : Atualiza_Equipamento)
            EXPECT_FALSE(f.load());
    }
}

// The same routine on a store of its own: registers addressed through the
// table's Registry, as the relay emulator does.
TEST_F(RelayLogic, GenericStepOnARegisterMap) {
    // Keyed by register number rather than by table slot, so the step can only reach it through
    // the callbacks below.
    std::map<int, int> registros;  // register -> raw, TQ4 map
    for (int slot = Read_TQ4; slot <= Read_TQ4_FIRMWARE; ++slot)
        registros[Read_Registro_RS485[slot].Registry] = Valor_Inicial(slot);
    // Chosen to lie between the limits: above the alarm set-point of 1400 and below the trip
    // set-point of 1500.
    registros[29] = 1455;  // TEMP_S1
    // Register 45 is ST_ATA. The preset high bit makes the masking visible: sensor 1 sets bit 0,
    // giving 0x0101, and clearing the next sensor cuts that to 0x0001.
    registros[45] = 0x0100;
    // Both callbacks translate the slot to its register number. They use at(), which throws on a
    // key that is not there, so an access outside the TQ4 range fails the test instead of adding
    // an entry. The map is captured by reference and must outlive acesso.
    Acesso_Funcoes acesso([&](int slot) { return registros.at(Read_Registro_RS485[slot].Registry); },
                          [&](int slot, int v) { registros.at(Read_Registro_RS485[slot].Registry) = v; });
    Passo_Logica_Rele(*Modelo_Rele_De(EQ_TQ4), acesso);
    // ST_ATA: sensor 1 set; sensors 2..4 at 0 are cleared, which drops the high byte
    EXPECT_EQ(registros[45], 0x0001);
    EXPECT_EQ(registros[47], 0);                                      // ST_DTA: 1455 < 1500
    EXPECT_EQ(registros[48], BIT_0);                                  // ST_TAR: 1455 >= 900
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ST_ATA].Value.load(), 0);  // read table untouched
    // A number that is no relay model gives a null pointer, so callers must check before
    // dereferencing.
    EXPECT_EQ(Modelo_Rele_De(4), nullptr);
}

// ------------------------------------------------------------------ set-points

class SetPoints : public ::testing::Test {
protected:
    void SetUp() override { Limpa_Tabelas(); }

    // Checks one queued write completely: queue entry, read table and refresh flag. Take_Write
    // hands out the entry but leaves the slot pending, which is why tests can still count one
    // pending write after this call. In these tests refresh entry 1 goes with TQ3, 2 with TQ4 and
    // 3 with TQ9.
    static void ExpectQueued(int slot, int value, int refresh_entry) {
        Write_Pendente w;
        // A fatal assertion needs a function returning void and leaves only this helper, not the
        // calling test. It keeps the checks below from reading an entry that was never filled.
        ASSERT_TRUE(Take_Write(slot, w)) << "slot " << slot;
        EXPECT_EQ(w.Value, value) << "slot " << slot;
        EXPECT_EQ(w.Retry, 3);
        // The read table takes the new value as soon as the write is queued, before the relay has
        // answered.
        EXPECT_EQ(Read_Registro_RS485[slot].Value.load(), value);
        EXPECT_TRUE(Atualiza_Equipamento[refresh_entry].load());
    }
    static int PendingCount() {
        int n = 0;
        for (int s = 0; s < DEFAULT_MAX_REGISTRE; ++s)
            n += Write_Pending(s) ? 1 : 0;
        return n;
    }
};

TEST_F(SetPoints, SensorEnableMasks) {
    // All four TQ4 boxes cleared while the relay reports 14: the all-sensor mask.
    Read_Registro_RS485[Read_TQ4_ST_SEN].Value.store(14);
    // An empty selection is not sent as 0 but replaced by the mask of all sensors, here 15.
    Altera_Valor_TQ4::TQ4_Habilita_Desabilita_Sensor(0, 0, 0, 0);
    ExpectQueued(Write_TQ4_ST_SEN, 15, 2);

    Limpa_Tabelas();  // ST_SEN reads 15 again
    // The requested mask 15 equals the value read, so nothing is queued and no refresh is
    // requested.
    Altera_Valor_TQ4::TQ4_Habilita_Desabilita_Sensor(1, 1, 1, 1);
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_FALSE(Atualiza_Equipamento[2].load());

    // A nonzero argument counts as on whatever its size, so 7 contributes just sensor 3's bit: 1 +
    // 4 = 5.
    Altera_Valor_TQ4::TQ4_Habilita_Desabilita_Sensor(1, 0, 7, 0);
    ExpectQueued(Write_TQ4_ST_SEN, 5, 2);

    Limpa_Tabelas();
    Altera_Valor_TQ3::TQ3_Habilita_Desabilita_Sensor(0, 1, 0);
    ExpectQueued(Write_TQ3_ST_SEN, 2, 1);
    Read_Registro_RS485[Read_TQ3_ST_SEN].Value.store(3);
    // The earlier write would still be pending. Cancelling it makes sure that the entry checked
    // next comes from the following call.
    Cancel_Write(Write_TQ3_ST_SEN);
    Altera_Valor_TQ3::TQ3_Habilita_Desabilita_Sensor(0, 0, 0);
    ExpectQueued(Write_TQ3_ST_SEN, 7, 1);

    Limpa_Tabelas();
    Altera_Valor_TQ9::TQ9_Habilita_Desabilita_Sensor(0, 0, 0, 0, 0, 0, 0, 0, 1);
    ExpectQueued(Write_TQ9_ST_SEN, 256, 3);
    Cancel_Write(Write_TQ9_ST_SEN);
    // With 0 read back and no box ticked, the raw selection equals the reading. That 511 is still
    // queued shows that the all-sensor mask is substituted before the comparison with the read
    // value.
    Read_Registro_RS485[Read_TQ9_ST_SEN].Value.store(0);
    Altera_Valor_TQ9::TQ9_Habilita_Desabilita_Sensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    ExpectQueued(Write_TQ9_ST_SEN, 511, 3);
}

// Field values are scaled by 10, and TQ9 temperatures also get 1000 added: 120.5 becomes 1205 on
// TQ4 and 2205 on TQ9, and 0.0 on TQ9 becomes 1000. Hysteresis is a difference, so it gets no
// offset on TQ9 either (5.0 gives 50). Trip delays are written as they are.
TEST_F(SetPoints, FieldValuesPerModel) {
    struct Caso {
        const char* nome;
        // A plain function pointer, so the lambdas in the table cannot capture anything. Model,
        // sensor and fan group are therefore fixed inside each one.
        bool (*grava)(double);
        int slot;
        int esperado;
        int refresh;
    };
    const Caso casos[] = {
        {"tq4 alarm s1 120.5", [](double v) { return Altera_Setpoint::Grava_Alarme(EQ_TQ4, SENSOR1, v); },
         Write_TQ4_ATA_S1, 1205, 2},
        {"tq9 alarm s7 120.5", [](double v) { return Altera_Setpoint::Grava_Alarme(EQ_TQ9, SENSOR7, v); },
         Write_TQ9_ATA_S7, 2205, 3},
        {"tq3 trip s3 150.0", [](double v) { return Altera_Setpoint::Grava_Desligamento(EQ_TQ3, SENSOR3, v); },
         Write_TQ3_DTA_S3, 1500, 1},
        {"tq9 trip s1 0.0", [](double v) { return Altera_Setpoint::Grava_Desligamento(EQ_TQ9, SENSOR1, v); },
         Write_TQ9_DTA_S1, 1000, 3},
        {"tq9 hysteresis 5.0", [](double v) { return Altera_Setpoint::Grava_Histerese_ATA(EQ_TQ9, v); }, Write_TQ9_HDA,
         50, 3},
        {"tq9 fan hysteresis 5.0", [](double v) { return Altera_Setpoint::Grava_Histerese_TAR(EQ_TQ9, v); },
         Write_TQ9_HDR, 50, 3},
        {"tq4 fan s4 90.5", [](double v) { return Altera_Setpoint::Grava_Ventilacao(EQ_TQ4, SENSOR4, 0, v); },
         Write_TQ4_TAR_S4, 905, 2},
        {"tq9 fan g1 s2 90.0", [](double v) { return Altera_Setpoint::Grava_Ventilacao(EQ_TQ9, SENSOR2, 1, v); },
         Write_TQ9_TAR1_S2, 1900, 3},
        {"tq9 fan g2 s9 95.0", [](double v) { return Altera_Setpoint::Grava_Ventilacao(EQ_TQ9, SENSOR9, 2, v); },
         Write_TQ9_TAR2_S9, 1950, 3},
        {"tq3 trip delay 5", [](double v) { return Altera_Setpoint::Grava_Tempo_DTA(EQ_TQ3, static_cast<int>(v)); },
         Write_TQ3_TRD, 5, 1},
        {"tq9 trip delay 5", [](double v) { return Altera_Setpoint::Grava_Tempo_DTA(EQ_TQ9, static_cast<int>(v)); },
         Write_TQ9_TRD, 5, 3},
    };
    // Paired with casos by index. A case added, removed or moved there needs the same change here,
    // since the loop takes its length from casos.
    const double valores[] = {120.5, 120.5, 150.0, 0.0, 5.0, 5.0, 90.5, 90.0, 95.0, 5, 5};
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        Limpa_Tabelas();
        SCOPED_TRACE(casos[i].nome);
        EXPECT_TRUE(casos[i].grava(valores[i]));
        ExpectQueued(casos[i].slot, casos[i].esperado, casos[i].refresh);
        // The entry just checked still counts as pending, so a total of 1 proves that the call
        // queued no second register.
        EXPECT_EQ(PendingCount(), 1);
    }
}

// Sensor numbers are zero-based, so 9 is the first one past TQ9's nine sensors. TQ3 has no fan
// registers, and TQ9 fan groups are 1 and 2 only. A refused call returns false and must leave no
// queued write and no refresh flag behind.
TEST_F(SetPoints, OutOfRangeDoesNothing) {
    EXPECT_FALSE(Altera_Setpoint::Grava_Alarme(EQ_TQ3, SENSOR4, 100.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Alarme(EQ_TQ4, SENSOR5, 100.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Alarme(EQ_TQ9, 9, 100.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Desligamento(EQ_TQ4, -1, 100.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Ventilacao(EQ_TQ3, SENSOR1, 1, 90.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Ventilacao(EQ_TQ9, SENSOR1, 0, 90.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Ventilacao(EQ_TQ9, SENSOR1, 3, 90.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Histerese_TAR(EQ_TQ3, 5.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Histerese_ATA(4, 5.0));
    EXPECT_FALSE(Altera_Setpoint::Grava_Tempo_DTA(0, 5));
    EXPECT_FALSE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ3, 1, true));
    EXPECT_FALSE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ9, 3, true));
    Simula_Temperatura(EQ_TQ9, 9, 455, true);
    // Simula_Temperatura handles TQ9 only. The sensor is valid for TQ4, so it is the model that
    // gets the call ignored, and the read value checked at the end must still be 0.
    Simula_Temperatura(EQ_TQ4, SENSOR1, 455, true);
    EXPECT_EQ(PendingCount(), 0);
    for (const auto& f : Atualiza_Equipamento)
        EXPECT_FALSE(f.load());
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load(), 0);
}

TEST_F(SetPoints, ForcedVentilation) {
    // On TQ4 the value written follows the flag passed in: true gives 1, false gives 0.
    EXPECT_TRUE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ4, 0, true));
    ExpectQueued(Write_TQ4_RESF, 1, 2);
    EXPECT_TRUE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ4, 0, false));
    ExpectQueued(Write_TQ4_RESF, 0, 2);

    // TQ9 group 1 flips bit 0 of the read value; the other bits go back unchanged.
    Read_Registro_RS485[Read_TQ9_RESF].Value.store(2);
    // On TQ9 the flag does not decide the value; the group's bit is toggled in the last read
    // value: 2 ^ 1 = 3.
    EXPECT_TRUE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ9, 1, false));
    ExpectQueued(Write_TQ9_RESF, 3, 3);
    // The same call now gives 2, because the previous write already put 3 into the read table.
    // Group 2 then toggles bit 1: 2 ^ 2 = 0.
    EXPECT_TRUE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ9, 1, false));
    ExpectQueued(Write_TQ9_RESF, 2, 3);
    EXPECT_TRUE(Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ9, 2, false));
    ExpectQueued(Write_TQ9_RESF, 0, 3);
    // Starts from the 0 left by the last write, so toggling group 2's bit gives 2.
    EXPECT_EQ(Altera_Setpoint::Valor_Ventilacao_Forcada(EQ_TQ9, 2, true), 2);
}

// The queue holds one entry per slot and a newer value replaces the older one, so dragging the
// slider through ten values leaves just 260 to send.
TEST_F(SetPoints, SliderKeepsOnlyTheLastValuePending) {
    for (int v = 251; v <= 260; ++v)
        Altera_Valor_TQ4::TQ4_Sensor_2(v);
    ExpectQueued(Write_TQ4_TEMP_S2, 260, 2);
    EXPECT_EQ(PendingCount(), 1);

    // The sliders write raw values without scaling; 0 when a simulator is cleared.
    Limpa_Tabelas();
    Altera_Valor_TQ3::TQ3_Sensor_3(1234);
    ExpectQueued(Write_TQ3_TEMP_S3, 1234, 1);
    // Called without an argument, the slider function sends 0. Unlike the cleared TQ9 simulation
    // in the next test, this also sets the read value to 0.
    Altera_Valor_TQ4::TQ4_Sensor_4();
    ExpectQueued(Write_TQ4_TEMP_S4, 0, 2);
}

TEST_F(SetPoints, Tq9SimulatedTemperature) {
    // scanned: queued with the offset, read value updated
    Simula_Temperatura(EQ_TQ9, SENSOR3, 455, true);
    ExpectQueued(Write_TQ9_TEMP_S3, 1455, 3);

    // not scanned: only the read value
    Limpa_Tabelas();
    Simula_Temperatura(EQ_TQ9, SENSOR3, 455, false);
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_FALSE(Atualiza_Equipamento[3].load());
    EXPECT_EQ(Read_Registro_RS485[Read_TQ9_TEMP_S3].Value.load(), 1455);

    // cleared while scanned: 0 is sent, the read value stays as it was
    Read_Registro_RS485[Read_TQ9_TEMP_S3].Value.store(1300);
    // A slider value of 0 means that the simulation is cleared, so 0 itself is queued, without the
    // offset that would make it 1000.
    Simula_Temperatura(EQ_TQ9, SENSOR3, 0, true);
    Write_Pendente w;
    // ExpectQueued does not fit here: it requires the read value to equal the queued one, and in
    // this case the two must differ (1300 and 0).
    ASSERT_TRUE(Take_Write(Write_TQ9_TEMP_S3, w));
    EXPECT_EQ(w.Value, 0);
    EXPECT_TRUE(Atualiza_Equipamento[3].load());
    EXPECT_EQ(Read_Registro_RS485[Read_TQ9_TEMP_S3].Value.load(), 1300);

    // cleared while not scanned: nothing at all
    Limpa_Tabelas();
    Read_Registro_RS485[Read_TQ9_TEMP_S3].Value.store(1300);
    Simula_Temperatura(EQ_TQ9, SENSOR3, 0, false);
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ9_TEMP_S3].Value.load(), 1300);
}

// A relay that is not scanned shows what the operator simulates, and the
// status bits its simulated temperatures give; from the table's initial values
// alone, nothing is shown.
TEST_F(SetPoints, SimulatedValuesOfARelayNotScannedAreShownAndNothingElse) {
    struct Caso {
        int device, sensor, slider, temp_slot, ata_slot, st_ata;
    };
    for (const Caso& c : {Caso{EQ_TQ3, SENSOR2, 1500, Read_TQ3_TEMP_S2, Read_TQ3_ATA_S2, Read_TQ3_ST_ATA},
                          Caso{EQ_TQ4, SENSOR1, 1500, Read_TQ4_TEMP_S1, Read_TQ4_ATA_S1, Read_TQ4_ST_ATA},
                          Caso{EQ_TQ9, SENSOR3, 1500, Read_TQ9_TEMP_S3, Read_TQ9_ATA_S3, Read_TQ9_ST_ATA}}) {
        SCOPED_TRACE(c.device);
        Limpa_Tabelas();
        // This step runs before a set-point or temperature is touched, so the status bits it works
        // out rest on initial values alone and must not count as a valid reading.
        Passo(c.device);
        EXPECT_FALSE(Leitura_Valida(c.st_ata)) << "bits from initial values shown";
        // Puts the alarm set-point below the simulated temperature in raw units: 1500 against
        // 1000, and on TQ9 1500 + 1000 = 2500 against 2000.
        Read_Registro_RS485[c.ata_slot].Value.store(c.device == EQ_TQ9 ? 2000 : 1000);
        if (c.device == EQ_TQ9)
            Simula_Temperatura(EQ_TQ9, c.sensor, c.slider, false);
        else
            Simula_Temperatura_Sensor(c.device, c.sensor, c.slider, false);
        // The simulated temperature counts as a reading when the relay is not scanned, and this is
        // what lets the status computed by the next step count as one too.
        EXPECT_TRUE(Leitura_Valida(c.temp_slot));
        Passo(c.device);
        EXPECT_TRUE(Leitura_Valida(c.st_ata));
        // Sensor numbers start at 0, so they serve directly as the bit position in the status
        // register.
        EXPECT_NE(Read_Registro_RS485[c.st_ata].Value.load() & (1 << c.sensor), 0);

        // Scanned, the slider only asks the relay: the read value is not made a reading.
        Limpa_Tabelas();
        if (c.device == EQ_TQ9)
            Simula_Temperatura(EQ_TQ9, c.sensor, c.slider, true);
        else
            Simula_Temperatura_Sensor(c.device, c.sensor, c.slider, true);
        EXPECT_FALSE(Leitura_Valida(c.temp_slot));
    }
}

// Marca_Edicao raises the Write flag and stores the time. Termina_Edicao returns true only if the
// flag was up and lowers it, so one edit is committed once, and a second end of editing reports
// nothing. Neither call queues a write; that is left to the caller.
TEST_F(SetPoints, EditMarkGuardsTheCommit) {
    const int slot = Altera_Setpoint::Slot_Alarme(EQ_TQ4, SENSOR1);
    EXPECT_FALSE(Altera_Setpoint::Termina_Edicao(slot));  // focus passing through: nothing to commit
    Altera_Setpoint::Marca_Edicao(slot, 1000.5);
    EXPECT_TRUE(Read_Registro_RS485[slot].Write.load());
    EXPECT_DOUBLE_EQ(Read_Registro_RS485[slot].Time.load(), 1000.5);
    EXPECT_TRUE(Altera_Setpoint::Termina_Edicao(slot));
    EXPECT_FALSE(Read_Registro_RS485[slot].Write.load());
    EXPECT_FALSE(Altera_Setpoint::Termina_Edicao(slot));
    EXPECT_EQ(PendingCount(), 0);
}

TEST_F(SetPoints, SlotLookups) {
    EXPECT_EQ(Altera_Setpoint::Slot_Alarme(EQ_TQ9, SENSOR4), Read_TQ9_ATA_S4);
    EXPECT_EQ(Altera_Setpoint::Slot_Ventilacao(EQ_TQ9, SENSOR1, 2), Read_TQ9_TAR2_S1);
    // The fan group matters only on TQ9. For TQ4 even 7 is ignored and the sensor's single fan
    // slot is returned.
    EXPECT_EQ(Altera_Setpoint::Slot_Ventilacao(EQ_TQ4, SENSOR2, 7), Read_TQ4_TAR_S2);
    EXPECT_EQ(Altera_Setpoint::Slot_Temperatura(EQ_TQ3, SENSOR3), Read_TQ3_TEMP_S3);
    // A sensor or register that the model does not have gives -1, which must be checked before it
    // is used as a table index.
    EXPECT_EQ(Altera_Setpoint::Slot_Temperatura(EQ_TQ3, SENSOR4), -1);
    EXPECT_EQ(Altera_Setpoint::Slot_Ventilacao_Forcada(EQ_TQ3), -1);
    EXPECT_EQ(Altera_Setpoint::Slot_Status_Sensores(EQ_TQ9), Read_TQ9_ST_SEN);
    // -100.0 is where the TQ9 offset cancels out: -1000 + 1000 = 0.
    EXPECT_EQ(Altera_Setpoint::Valor_Temperatura(EQ_TQ9, -100.0), 0);
    EXPECT_EQ(Altera_Setpoint::Valor_Histerese(0.1), 1);
}

}  // namespace
