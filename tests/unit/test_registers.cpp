// Register table, relay register maps, scaling and the queued-write protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "registers/Descricoes.h"
#include "registers/Equipamentos.h"
#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"

namespace {

// Puts every mutable field of both tables back to the template (Registry and
// Msg are fixed at load and are not touched).
void Restaura_Tabelas() {
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
        Read_Registro& r = Read_Registro_RS485[n];
        r.Enable = Read_Registro_Dic.Enable;
        r.Address = Read_Registro_Dic.Address;
        r.Value = Read_Registro_Dic.Value;
        r.Error = Read_Registro_Dic.Error;
        r.Scan = Read_Registro_Dic.Scan;
        r.Sleep = Read_Registro_Dic.Sleep;
        r.Inter_Device = Read_Registro_Dic.Inter_Device;
        r.Write = Read_Registro_Dic.Write;
        r.Time = Read_Registro_Dic.Time;
        r.Timestamp = Read_Registro_Dic.Timestamp;
        r.Timestamp_Min = Read_Registro_Dic.Timestamp_Min;
        r.Timestamp_Max = Read_Registro_Dic.Timestamp_Max;
        r.Maxima = Read_Registro_Dic.Maxima;
        r.Minima = Read_Registro_Dic.Minima;
        r.TimeOut = Read_Registro_Dic.TimeOut;
        Write_Registro& w = Write_Registro_RS485[n];
        // Zero means that no write is pending. A flag left by one test would make the slot look
        // queued in the next.
        w.Flag = 0;
        w.Address = Write_Registro_Dic.Address;
        w.Value = Write_Registro_Dic.Value;
        w.Retry = Write_Registro_Dic.Retry;
    }
    // True is the state at load. The queue tests set these to false first, to see which entry a
    // call turns on.
    for (auto& a : Atualiza_Equipamento)
        a = true;
}

// Base of the tests that change the shared tables. SetUp makes sure labels and register numbers
// are filled in, and TearDown undoes the changes, so these tests do not depend on their order. A
// test that writes to the tables outside this fixture would leak its values into the following
// ones.
class Tabela : public ::testing::Test {
protected:
    void SetUp() override { Inicializa_Mapa_Registros(); }
    void TearDown() override { Restaura_Tabelas(); }
};

// Both ends are included, so Intervalo(0, 16) has 17 slots.
std::set<int> Intervalo(int de, int ate) {
    std::set<int> s;
    for (int n = de; n <= ate; ++n)
        s.insert(n);
    return s;
}

// The first set is taken by value and extended, so the set passed in by the caller stays as it
// was.
std::set<int> Uniao(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const std::string ESC = "\x1b";

}  // namespace

// Runs first in its program, before any test changes the tables.
TEST(RegistroTemplate, EveryRecordOfBothTablesStartsAsTheTemplate) {
    // Initialising fills in register numbers and labels and must leave the other fields at their
    // template values, which the loop then checks.
    Inicializa_Mapa_Registros();
    ASSERT_EQ(Read_Registro_RS485.size(), 200u);
    ASSERT_EQ(Write_Registro_RS485.size(), 200u);
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
        SCOPED_TRACE(n);
        const Read_Registro& r = Read_Registro_RS485[n];
        EXPECT_TRUE(r.Enable);
        EXPECT_EQ(r.Address, 0);
        EXPECT_EQ(r.Value, 0);
        EXPECT_EQ(r.Error, 0);
        EXPECT_EQ(r.Scan, 0);
        EXPECT_DOUBLE_EQ(r.Sleep, 0.002);
        EXPECT_DOUBLE_EQ(r.Inter_Device, 0.5);
        EXPECT_FALSE(r.Write);
        EXPECT_EQ(r.Time, 0.0);
        EXPECT_EQ(r.Timestamp, 0);
        EXPECT_EQ(r.Timestamp_Min, 0.0);
        EXPECT_EQ(r.Timestamp_Max, 0.0);
        // The extremes start at opposite ends, so a first reading of 300 is above the maximum of 0
        // and below the minimum of 2000 and can become both.
        EXPECT_EQ(r.Maxima, 0);
        EXPECT_EQ(r.Minima, 2000);
        const Write_Registro& w = Write_Registro_RS485[n];
        EXPECT_EQ(w.Flag, 0u);
        EXPECT_FALSE(w.Pendente());
        EXPECT_EQ(w.Address, 0);
        EXPECT_EQ(w.Value, 0);
        EXPECT_EQ(w.Retry, 3);
    }
    // Slots that belong to no model keep the template label and register.
    for (int n = 102; n < DEFAULT_MAX_REGISTRE; ++n) {
        EXPECT_EQ(Read_Registro_RS485[n].Msg, "str") << n;
        EXPECT_EQ(Read_Registro_RS485[n].Registry, 0) << n;
        EXPECT_EQ(Write_Registro_RS485[n].Msg, "str") << n;
        EXPECT_EQ(Write_Registro_RS485[n].Registry, 0) << n;
    }
    // The TQ9 firmware has read slot 101 but write slot 100, so each table has one hole of its
    // own: 100 when reading, 101 when writing. That is why the loop above starts at 102.
    EXPECT_EQ(Read_Registro_RS485[100].Msg, "str");  // read slot 100 holds no register
    EXPECT_EQ(Write_Registro_RS485[101].Msg, "str");
}

// Reads the globals without initialising anything, so the values must hold from load. The tests
// that clear Atualiza_Equipamento run under Tabela, whose TearDown sets its entries back to true.
TEST(RegistroTemplate, SharedStateStartsAsDocumented) {
    for (const auto& a : Atualiza_Equipamento)
        EXPECT_TRUE(a);
    EXPECT_EQ(std::size(Atualiza_Equipamento), 6u);
    EXPECT_EQ(std::size(STATUS_SENSOR_TQ3), 3u);
    EXPECT_EQ(std::size(STATUS_SENSOR_TQ4), 4u);
    EXPECT_EQ(std::size(STATUS_SENSOR_TQ9), 9u);
    for (const auto& s : STATUS_SENSOR_TQ3)
        EXPECT_EQ(s, 1);
    for (const auto& s : STATUS_SENSOR_TQ4)
        EXPECT_EQ(s, 1);
    for (const auto& s : STATUS_SENSOR_TQ9)
        EXPECT_EQ(s, 1);
    EXPECT_EQ(Msg_TQ3_TX + Msg_TQ3_RX + Msg_TQ3_Error, 0);
    EXPECT_EQ(Msg_TQ4_TX + Msg_TQ4_RX + Msg_TQ4_Error, 0);
    EXPECT_EQ(Msg_TQ9_TX + Msg_TQ9_RX + Msg_TQ9_Error, 0);
}

TEST(Constantes, SizesCodesTextsAndMasks) {
    EXPECT_EQ(DEFAULT_MAX_REGISTRE, 200);
    EXPECT_EQ(TOTAL_SCAN_EQUIPAMENTO, 100);
    EXPECT_EQ(TOTAL_SCAN_EQUIPAMENTO_WRITE, 100);
    EXPECT_EQ(EQ_TQ3, 3);
    EXPECT_EQ(EQ_TQ4, 5);
    EXPECT_EQ(EQ_TQ9, 7);
    EXPECT_EQ(TIMER_CHANGE, 2);
    EXPECT_STREQ(FALHA_SENSOR_TQ, "FAL");
    EXPECT_STREQ(Registro_Falha_TQ, "Falha");
    // The On texts end in a space, which makes them as long as the Off texts. The comparison is by
    // bytes, with the accented letters in UTF-8.
    EXPECT_STREQ(Mensagem_GR1_ON, "Ventila\xc3\xa7\xc3\xa3o GR1 - On ");
    EXPECT_STREQ(Mensagem_GR1_OFF, "Ventila\xc3\xa7\xc3\xa3o GR1 - Off");
    EXPECT_STREQ(Mensagem_GR2_ON, "Ventila\xc3\xa7\xc3\xa3o GR2 - On ");
    EXPECT_STREQ(Mensagem_GR2_OFF, "Ventila\xc3\xa7\xc3\xa3o GR2 - Off");
    const int bits[] = {BIT_0, BIT_1, BIT_2,  BIT_3,  BIT_4,  BIT_5,  BIT_6,  BIT_7,
                        BIT_8, BIT_9, BIT_10, BIT_11, BIT_12, BIT_13, BIT_14, BIT_15};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(bits[n], 1 << n) << n;
    // Sensor numbers start at 0, so that they serve both as a bit position and as an offset from
    // the slot of sensor 1.
    const int sensores[] = {SENSOR1, SENSOR2, SENSOR3, SENSOR4, SENSOR5, SENSOR6, SENSOR7, SENSOR8, SENSOR9};
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(sensores[n], n);
    // Device codes and default addresses have equal values but different roles: the address of a
    // model can be changed, as the address test does with 42, while its code keeps naming the
    // model.
    EXPECT_EQ(DEFAULT_ADDRESS_TQ3, 3);
    EXPECT_EQ(DEFAULT_ADDRESS_TQ4, 5);
    EXPECT_EQ(DEFAULT_ADDRESS_TQ9, 7);
    EXPECT_EQ(ADDRESS_TQ3, 3);
    EXPECT_EQ(ADDRESS_TQ4, 5);
    EXPECT_EQ(ADDRESS_TQ9, 7);
    EXPECT_EQ(LINHA_TQ3, 0);
    EXPECT_EQ(LINHA_TQ4, 1);
    EXPECT_EQ(LINHA_TQ9, 2);
}

TEST_F(Tabela, ChangingOneRecordLeavesTheOthersAlone) {
    // Read and write slot of this sensor have the same number, so skipping one n in the loop
    // covers both changed records.
    Read_Registro_RS485[Read_TQ4_TEMP_S2].Value = 777;
    Read_Registro_RS485[Read_TQ4_TEMP_S2].Minima = 5;
    Write_Registro_RS485[Write_TQ4_TEMP_S2].Retry = 1;
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
        if (n == Read_TQ4_TEMP_S2)
            continue;
        EXPECT_EQ(Read_Registro_RS485[n].Value, 0) << n;
        EXPECT_EQ(Read_Registro_RS485[n].Minima, 2000) << n;
        EXPECT_EQ(Write_Registro_RS485[n].Retry, 3) << n;
    }
}

TEST(SlotLayout, NamedSlots) {
    struct Caso {
        int slot;
        int esperado;
        const char* nome;
    };
    // Slots are written as plain numbers, not derived from other constants. If a whole block
    // moved, checks that compare one constant with another could still pass, but these rows would
    // fail.
    const Caso casos[] = {
        {Read_TQ3, 0, "Read_TQ3"},
        {Write_TQ3, 0, "Write_TQ3"},
        {Read_TQ4, 17, "Read_TQ4"},
        {Write_TQ4, 17, "Write_TQ4"},
        {Read_TQ9, 44, "Read_TQ9"},
        {Write_TQ9, 44, "Write_TQ9"},
        {Read_TQ4_TEMP_S1, 33, "Read_TQ4_TEMP_S1"},
        {Write_TQ4_TEMP_S1, 33, "Write_TQ4_TEMP_S1"},
        {Write_TQ3_HDA, 3, "Write_TQ3_HDA"},
        {Read_TQ3_FIRMWARE, 16, "Read_TQ3_FIRMWARE"},
        {Read_TQ3_ST_FALHA, 15, "Read_TQ3_ST_FALHA"},
        {Read_TQ4_RESF, 32, "Read_TQ4_RESF"},
        {Read_TQ4_FIRMWARE, 43, "Read_TQ4_FIRMWARE"},
        {Read_TQ4_ST_TAR, 41, "Read_TQ4_ST_TAR"},
        {Read_TQ9_TAR2_S1, 73, "Read_TQ9_TAR2_S1"},
        {Read_TQ9_ST_SEN, 84, "Read_TQ9_ST_SEN"},
        {Read_TQ9_TEMP_S1, 85, "Read_TQ9_TEMP_S1"},
        {Read_TQ9_TEMP_S9, 93, "Read_TQ9_TEMP_S9"},
        {Read_TQ9_ST_DTA, 95, "Read_TQ9_ST_DTA"},
        {Read_TQ9_ST_PRE_DES, 96, "Read_TQ9_ST_PRE_DES"},
        {Read_TQ9_ST_FALHA, 99, "Read_TQ9_ST_FALHA"},
        {Write_TQ9_ST_FALHA, 99, "Write_TQ9_ST_FALHA"},
        {Read_TQ9_FIRMWARE, 101, "Read_TQ9_FIRMWARE"},
        {Write_TQ9_FIRMWARE, 100, "Write_TQ9_FIRMWARE"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.slot, c.esperado) << c.nome;
    // The slots of a sensor group lie side by side, so the first slot plus 2 is that of sensor 3.
    // Code that adds a sensor number to a first slot relies on this.
    EXPECT_EQ(Read_TQ4_ATA_S1 + SENSOR3, Read_TQ4_ATA_S3);
}

TEST(SlotLayout, TheThreeBlocksFillSlotsZeroToNinetyNineExactly) {
    // Holds the model code of each scanned slot; the zeros it starts with stand for no owner.
    std::vector<int> dono(TOTAL_SCAN_EQUIPAMENTO, 0);
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
        const int m = Modelo_Do_Slot(n);
        if (n < TOTAL_SCAN_EQUIPAMENTO) {
            EXPECT_NE(m, 0) << n;
            dono[n] = m;
        } else if (n == Read_TQ9_FIRMWARE) {
            // The one slot beyond the scanned range that belongs to a model.
            EXPECT_EQ(m, EQ_TQ9);
        } else {
            EXPECT_EQ(m, 0) << n;
        }
    }
    // Each block is contiguous and in model order.
    EXPECT_EQ(std::count(dono.begin(), dono.end(), EQ_TQ3), 17);
    // With 17 slots for TQ3 and 56 for TQ9, these 27 make up the 100 scanned slots.
    EXPECT_EQ(std::count(dono.begin(), dono.end(), EQ_TQ4), 27);
    EXPECT_EQ(std::count(dono.begin(), dono.end(), EQ_TQ9), 56);
    // Sorting proves contiguity because the codes rise with the blocks, 3, 5, 7: a stray slot
    // inside another block would break the order.
    EXPECT_TRUE(std::is_sorted(dono.begin(), dono.end()));
    // In the TQ3 and TQ4 blocks the firmware is the last slot and the next block follows at once.
    // The TQ9 block ends with ST_FALHA at 99 instead, as its firmware lies outside.
    EXPECT_EQ(Read_TQ3_FIRMWARE + 1, Read_TQ4);
    EXPECT_EQ(Read_TQ4_FIRMWARE + 1, Read_TQ9);
    EXPECT_EQ(Read_TQ9_ST_FALHA, TOTAL_SCAN_EQUIPAMENTO - 1);
    // Every write constant equals its read constant except the TQ9 firmware slot.
    EXPECT_EQ(Write_TQ3_FIRMWARE, Read_TQ3_FIRMWARE);
    EXPECT_EQ(Write_TQ4_FIRMWARE, Read_TQ4_FIRMWARE);
    EXPECT_EQ(Write_TQ9_TEMP_S5, Read_TQ9_TEMP_S5);
    EXPECT_EQ(Write_TQ9_TAR1_S9, Read_TQ9_TAR1_S9);
}

TEST(MapaRegistros, LabelsAreExactBytes) {
    Inicializa_Mapa_Registros();
    struct Caso {
        std::string obtido;
        std::string esperado;
        const char* nome;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\xa7" joined to "ada" would be read as one long escape. The padding before the closing
    // colour code is part of the label. The firmware writes of TQ3 and TQ4 have no label and keep
    // the template's "str", unlike that of TQ9.
    const Caso casos[] = {
        {Read_Registro_RS485[Read_TQ3_ATA_S1].Msg, ESC + "[36m Read TQ3 - ATA - Sensor 1               " + ESC + "[0m",
         "TQ3 ATA_S1 read"},
        {Write_Registro_RS485[Write_TQ3_HDA].Msg, ESC + "[36m Write TQ3 - HDA - Sensores               " + ESC + "[0m",
         "TQ3 HDA write"},
        {Read_Registro_RS485[Read_TQ3_FIRMWARE].Msg,
         ESC + "[36m Read TQ3 - FirmWare                     " + ESC + "[0m", "TQ3 firmware read"},
        {Write_Registro_RS485[Write_TQ3_FIRMWARE].Msg, "str", "TQ3 firmware write"},
        {Read_Registro_RS485[Read_TQ4_RESF].Msg,
         ESC +
             "[32m Read TQ4 - RESF - Ventila\xc3\xa7\xc3\xa3o For\xc3\xa7"
             "ada    " +
             ESC + "[0m",
         "TQ4 RESF read"},
        {Write_Registro_RS485[Write_TQ4_RESF].Msg,
         ESC +
             "[32m Write TQ4 - RESF - Ventila\xc3\xa7\xc3\xa3o For\xc3\xa7"
             "ada   " +
             ESC + "[0m",
         "TQ4 RESF write"},
        {Read_Registro_RS485[Read_TQ4_ST_TAR].Msg,
         ESC + "[32m Read TQ4 - Status - Ventila\xc3\xa7\xc3\xa3o          " + ESC + "[0m", "TQ4 ST_TAR read"},
        {Write_Registro_RS485[Write_TQ4_TEMP_S4].Msg,
         ESC + "[32m Write TQ4 - Temp. Sensor 4              " + ESC + "[0m", "TQ4 TEMP_S4 write"},
        {Write_Registro_RS485[Write_TQ4_FIRMWARE].Msg, "str", "TQ4 firmware write"},
        {Read_Registro_RS485[Read_TQ9_TAR1_S1].Msg,
         ESC + "[35m Read TQ9 - TAR1 - Sensor 1               " + ESC + "[0m", "TQ9 TAR1_S1 read"},
        {Write_Registro_RS485[Write_TQ9_TAR2_S9].Msg,
         ESC + "[35m Write TQ9 - TAR2 - Sensor 9               " + ESC + "[0m", "TQ9 TAR2_S9 write"},
        {Read_Registro_RS485[Read_TQ9_ST_TAR2].Msg,
         ESC + "[35m Read TQ9 - Status - Ventila\xc3\xa7\xc3\xa3o Gr 2     " + ESC + "[0m", "TQ9 ST_TAR2 read"},
        {Read_Registro_RS485[Read_TQ9_FIRMWARE].Msg,
         ESC + "[35m Read TQ9 - FIRMWARE                     " + ESC + "[0m", "TQ9 firmware read"},
        {Write_Registro_RS485[Write_TQ9_FIRMWARE].Msg,
         ESC + "[35m Write TQ9 - FIRMWARE                     " + ESC + "[0m", "TQ9 firmware write"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.obtido, c.esperado) << c.nome;
}

TEST(MapaRegistros, EveryModelSlotHasItsLabel) {
    Inicializa_Mapa_Registros();
    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n) {
        // The colour follows from the block borders: TQ3 below Read_TQ4, TQ4 below Read_TQ9, TQ9
        // from there on. The ANSI codes are cyan, green and magenta.
        const std::string cor = n < Read_TQ4 ? "[36m" : n < Read_TQ9 ? "[32m" : "[35m";
        // With start position 0, rfind can match just at the beginning, so this is a prefix test.
        EXPECT_EQ(Read_Registro_RS485[n].Msg.rfind(ESC + cor + " Read TQ", 0), 0u) << n;
        // These two write slots keep "str". The loop ends at 99, so the TQ9 firmware labels, read
        // slot 101 and write slot 100, are checked in the exact-bytes test alone.
        if (n != Write_TQ3_FIRMWARE && n != Write_TQ4_FIRMWARE) {
            EXPECT_EQ(Write_Registro_RS485[n].Msg.rfind(ESC + cor + " Write TQ", 0), 0u) << n;
        }
    }
}

TEST(MapaRegistros, RegistersOfSlots) {
    Inicializa_Mapa_Registros();
    struct Caso {
        int slot;
        int registry;
        const char* nome;
    };
    // A register number means something only together with its model: 18 is TRD on TQ3 and TQ4 but
    // DTA_S9 on TQ9, whose numbers start at 0 instead of 1. Nor do registers run on with the
    // slots: on TQ3, slot 15 is register 49 and slot 16 is register 143.
    const Caso leitura[] = {
        {Read_TQ3_ATA_S1, 1, "TQ3 ATA_S1"},
        {Read_TQ3_ATA_S3, 3, "TQ3 ATA_S3"},
        {Read_TQ3_HDA, 9, "TQ3 HDA"},
        {Read_TQ3_DTA_S3, 12, "TQ3 DTA_S3"},
        {Read_TQ3_TRD, 18, "TQ3 TRD"},
        {Read_TQ3_TEMP_S1, 29, "TQ3 TEMP_S1"},
        {Read_TQ3_ST_SEN, 42, "TQ3 ST_SEN"},
        {Read_TQ3_ST_PRE_DES, 46, "TQ3 ST_PRE_DES"},
        {Read_TQ3_ST_FALHA, 49, "TQ3 ST_FALHA"},
        {Read_TQ3_FIRMWARE, 143, "TQ3 FIRMWARE"},
        {Read_TQ4_ATA_S4, 4, "TQ4 ATA_S4"},
        {Read_TQ4_DTA_S4, 13, "TQ4 DTA_S4"},
        {Read_TQ4_TRD, 18, "TQ4 TRD"},
        {Read_TQ4_TAR_S1, 19, "TQ4 TAR_S1"},
        {Read_TQ4_TAR_S4, 22, "TQ4 TAR_S4"},
        {Read_TQ4_HDR, 27, "TQ4 HDR"},
        {Read_TQ4_RESF, 28, "TQ4 RESF"},
        {Read_TQ4_TEMP_S4, 32, "TQ4 TEMP_S4"},
        {Read_TQ4_ST_TAR, 48, "TQ4 ST_TAR"},
        {Read_TQ4_FIRMWARE, 143, "TQ4 FIRMWARE"},
        {Read_TQ9_ATA_S1, 0, "TQ9 ATA_S1"},
        {Read_TQ9_ATA_S4, 3, "TQ9 ATA_S4"},
        {Read_TQ9_DTA_S9, 18, "TQ9 DTA_S9"},
        {Read_TQ9_TRD, 19, "TQ9 TRD"},
        {Read_TQ9_TAR1_S9, 28, "TQ9 TAR1_S9"},
        {Read_TQ9_TAR2_S1, 30, "TQ9 TAR2_S1"},
        {Read_TQ9_TAR2_S9, 38, "TQ9 TAR2_S9"},
        {Read_TQ9_HDR, 39, "TQ9 HDR"},
        {Read_TQ9_RESF, 40, "TQ9 RESF"},
        {Read_TQ9_ST_SEN, 70, "TQ9 ST_SEN"},
        {Read_TQ9_TEMP_S1, 100, "TQ9 TEMP_S1"},
        {Read_TQ9_TEMP_S9, 108, "TQ9 TEMP_S9"},
        {Read_TQ9_ST_ATA, 120, "TQ9 ST_ATA"},
        {Read_TQ9_ST_DTA, 121, "TQ9 ST_DTA"},
        {Read_TQ9_ST_PRE_DES, 122, "TQ9 ST_PRE_DES"},
        {Read_TQ9_ST_TAR2, 124, "TQ9 ST_TAR2"},
        {Read_TQ9_ST_FALHA, 125, "TQ9 ST_FALHA"},
        {Read_TQ9_FIRMWARE, 125, "TQ9 FIRMWARE"},
    };
    for (const auto& c : leitura) {
        EXPECT_EQ(Read_Registro_RS485[c.slot].Registry, c.registry) << c.nome;
        // Each row is used for both tables, so the read slot 101 of the TQ9 firmware has to be
        // turned into write slot 100. For the other rows the slot is the same.
        const int w = c.slot == Read_TQ9_FIRMWARE ? Write_TQ9_FIRMWARE : c.slot;
        const int esperado_w = c.slot == Read_TQ4_FIRMWARE ? 0 : c.registry;  // TQ4 firmware write keeps 0
        EXPECT_EQ(Write_Registro_RS485[w].Registry, esperado_w) << c.nome << " write";
    }
    // The hole in the read table has no row above, so it is checked here.
    EXPECT_EQ(Read_Registro_RS485[100].Registry, 0);
}

// Slot sets of the per-model operations: each operation must change exactly
// the slots listed, in the read table and in the write table.
namespace {

// An operation with the slots it has to change in each table. The test of initial values leaves
// the write set empty and does not compare it.
struct CasoOperacao {
    const char* nome;
    std::function<void()> operacao;
    std::set<int> read;
    std::set<int> write;
};

const std::set<int> TQ3_READ = Intervalo(0, 16);
const std::set<int> TQ4_READ = Intervalo(17, 43);
// Slot 100 is left out because it holds no register in the read table; the firmware is read
// through 101.
const std::set<int> TQ9_READ = Uniao(Intervalo(44, 99), {101});

}  // namespace

TEST_F(Tabela, AddressOperationsWriteTheirSlotSets) {
    // The write sets differ at the firmware: TQ3 stops at 15 and leaves slot 16 alone, TQ4
    // includes its slot 43, and TQ9 uses 100 where the read set has 101.
    const CasoOperacao casos[] = {
        {"TQ3", [] { Configura_Endereco_TQ3(42); }, TQ3_READ, Intervalo(0, 15)},
        {"TQ4", [] { Configura_Endereco_TQ4(42); }, TQ4_READ, Intervalo(17, 43)},
        {"TQ9", [] { Configura_Endereco_TQ9(42); }, TQ9_READ, Uniao(Intervalo(44, 99), {100})},
    };
    for (const auto& c : casos) {
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
            // The -1 marks a slot as untouched. It is set again for each case, so that slots
            // written by the previous model do not count for the next.
            Read_Registro_RS485[n].Address = -1;
            Write_Registro_RS485[n].Address = -1;
        }
        c.operacao();
        std::set<int> r, w;
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
            if (Read_Registro_RS485[n].Address != -1) {
                r.insert(n);
                EXPECT_EQ(Read_Registro_RS485[n].Address, 42);
            }
            if (Write_Registro_RS485[n].Address != -1) {
                w.insert(n);
                EXPECT_EQ(Write_Registro_RS485[n].Address, 42);
            }
        }
        // Comparing whole sets finds both a slot that was missed and one written by mistake in a
        // neighbouring block.
        EXPECT_EQ(r, c.read) << c.nome;
        EXPECT_EQ(w, c.write) << c.nome;
    }
}

TEST_F(Tabela, TimingOperationsWriteEveryReadSlotOfTheBlock) {
    using Campo = std::atomic<double> Read_Registro::*;
    // The member pointer picks the field to watch, so one loop serves Sleep, TimeOut and
    // Inter_Device.
    struct Caso {
        const char* nome;
        Campo campo;
        std::function<void(double)> op;
        std::set<int> slots;
    };
    const Caso casos[] = {
        {"Sleep TQ3", &Read_Registro::Sleep, Configura_Sleep_TQ3, TQ3_READ},
        {"Sleep TQ4", &Read_Registro::Sleep, Configura_Sleep_TQ4, TQ4_READ},
        {"Sleep TQ9", &Read_Registro::Sleep, Configura_Sleep_TQ9, TQ9_READ},
        {"TimeOut TQ3", &Read_Registro::TimeOut, Configura_TimeOut_TQ3, TQ3_READ},
        {"TimeOut TQ4", &Read_Registro::TimeOut, Configura_TimeOut_TQ4, TQ4_READ},
        {"TimeOut TQ9", &Read_Registro::TimeOut, Configura_TimeOut_TQ9, TQ9_READ},
        {"InterDevice TQ3", &Read_Registro::Inter_Device, Configura_InterDevice_TQ3, TQ3_READ},
        {"InterDevice TQ4", &Read_Registro::Inter_Device, Configura_InterDevice_TQ4, TQ4_READ},
        {"InterDevice TQ9", &Read_Registro::Inter_Device, Configura_InterDevice_TQ9, TQ9_READ},
    };
    for (const auto& c : casos) {
        // No operation here is given -1.0, so a slot still holding it was not written. Both -1.0
        // and 0.25 are exact in binary, which makes the plain != below reliable.
        for (auto& r : Read_Registro_RS485)
            (r.*c.campo) = -1.0;
        c.op(0.25);
        std::set<int> mudou;
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
            const double v = Read_Registro_RS485[n].*c.campo;
            if (v != -1.0) {
                mudou.insert(n);
                EXPECT_DOUBLE_EQ(v, 0.25) << c.nome << " slot " << n;
            }
        }
        EXPECT_EQ(mudou, c.slots) << c.nome;
    }
}

// Despite their names, the Desabilita functions enable reading when given true and disable it when
// given false. Three passes per model separate slots that are set to true, slots set to false and
// slots not touched at all.
TEST_F(Tabela, EnableOperationsFollowEachModelsRule) {
    // The two sets differ for TQ9 alone: slot 101, the firmware, is written by the operation but
    // stays disabled even after op(true).
    struct Caso {
        const char* nome;
        std::function<void(bool)> op;
        std::set<int> bloco;        // every read slot the operation writes
        std::set<int> habilitados;  // those that are enabled after op(true)
    };
    const Caso casos[] = {
        {"TQ3", Desabilita_leitura_TQ3, TQ3_READ, TQ3_READ},
        {"TQ4", Desabilita_leitura_TQ4, TQ4_READ, TQ4_READ},  // firmware (43) included
        {"TQ9", Desabilita_leitura_TQ9, TQ9_READ, Intervalo(44, 99)},
    };
    auto habilitados = [] {
        std::set<int> s;
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
            if (Read_Registro_RS485[n].Enable)
                s.insert(n);
        return s;
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // From all disabled, the slots enabled afterwards are exactly those the operation turned
        // on.
        for (auto& r : Read_Registro_RS485)
            r.Enable = false;
        c.op(true);
        EXPECT_EQ(habilitados(), c.habilitados);

        // From all enabled, a slot that op(true) turns off becomes visible. For TQ9 this leaves
        // 199 of the 200 enabled, without 101; for TQ3 and TQ4 all 200 remain.
        for (auto& r : Read_Registro_RS485)
            r.Enable = true;
        c.op(true);
        std::set<int> esperado = Intervalo(0, DEFAULT_MAX_REGISTRE - 1);
        for (int n : c.bloco)
            if (!c.habilitados.count(n))
                esperado.erase(n);
        EXPECT_EQ(habilitados(), esperado);

        // op(false) must clear the whole block, firmware included, and nothing outside it.
        for (auto& r : Read_Registro_RS485)
            r.Enable = true;
        c.op(false);
        esperado = Intervalo(0, DEFAULT_MAX_REGISTRE - 1);
        for (int n : c.bloco)
            esperado.erase(n);
        EXPECT_EQ(habilitados(), esperado);
    }
}

TEST_F(Tabela, InitialValuesOfEveryModel) {
    const CasoOperacao casos[] = {
        {"TQ3", Configura_Valores_Iniciais_TQ3, TQ3_READ, {}},
        {"TQ4", Configura_Valores_Iniciais_TQ4, TQ4_READ, {}},
        {"TQ9", Configura_Valores_Iniciais_TQ9, TQ9_READ, {}},
    };
    for (const auto& c : casos) {
        // -7 is not an initial value of any model, so even a slot set to 0, such as the firmware,
        // counts as changed.
        for (auto& r : Read_Registro_RS485)
            r.Value = -7;
        c.operacao();
        std::set<int> mudou;
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
            if (Read_Registro_RS485[n].Value != -7)
                mudou.insert(n);
        EXPECT_EQ(mudou, c.read) << c.nome;
    }

    // One call sets all three models; the rows below check the actual numbers, after the loop
    // above checked which slots are written.
    Configura_Valores_Iniciais();
    struct Caso {
        int slot;
        int valor;
        const char* nome;
    };
    // Values are raw: an alarm of 140.0 degrees is 1400 on TQ3 and TQ4 but 2400 on TQ9, and a
    // hysteresis of 100 is 10.0 degrees on each. ST_SEN starts with every sensor switched on,
    // which gives 7, 15 and 511 for 3, 4 and 9 sensors.
    const Caso valores[] = {
        {Read_TQ3_ATA_S1, 1400, "TQ3 ATA_S1"},   {Read_TQ3_HDA, 100, "TQ3 HDA"},
        {Read_TQ3_DTA_S3, 1500, "TQ3 DTA_S3"},   {Read_TQ3_TRD, 2, "TQ3 TRD"},
        {Read_TQ3_TEMP_S2, 0, "TQ3 TEMP_S2"},    {Read_TQ3_ST_SEN, 7, "TQ3 ST_SEN"},
        {Read_TQ3_FIRMWARE, 0, "TQ3 FIRMWARE"},  {Read_TQ4_ATA_S4, 1400, "TQ4 ATA_S4"},
        {Read_TQ4_DTA_S1, 1500, "TQ4 DTA_S1"},   {Read_TQ4_TAR_S3, 900, "TQ4 TAR_S3"},
        {Read_TQ4_HDR, 50, "TQ4 HDR"},           {Read_TQ4_RESF, 0, "TQ4 RESF"},
        {Read_TQ4_ST_SEN, 15, "TQ4 ST_SEN"},     {Read_TQ4_TRD, 2, "TQ4 TRD"},
        {Read_TQ9_ATA_S9, 2400, "TQ9 ATA_S9"},   {Read_TQ9_HDA, 100, "TQ9 HDA"},
        {Read_TQ9_DTA_S5, 2500, "TQ9 DTA_S5"},   {Read_TQ9_TRD, 2, "TQ9 TRD"},
        {Read_TQ9_TAR1_S1, 1900, "TQ9 TAR1_S1"}, {Read_TQ9_TAR2_S9, 1950, "TQ9 TAR2_S9"},
        {Read_TQ9_HDR, 50, "TQ9 HDR"},           {Read_TQ9_ST_SEN, 511, "TQ9 ST_SEN"},
        {Read_TQ9_TEMP_S1, 0, "TQ9 TEMP_S1"},    {Read_TQ9_FIRMWARE, 0, "TQ9 FIRMWARE"},
    };
    for (const auto& v : valores) {
        EXPECT_EQ(Read_Registro_RS485[v.slot].Value, v.valor) << v.nome;
        // The lookup gives the same value as the table without reading it, so both must be changed
        // together.
        EXPECT_EQ(Valor_Inicial(v.slot), v.valor) << v.nome;
    }
    // Slot 150 belongs to no model, and -1 says so; 0 would not do, as it is a real initial value.
    EXPECT_EQ(Valor_Inicial(150), -1);
}

TEST_F(Tabela, AllModelAddressOperationUsesTheDefaults) {
    // Gives each model its default address, 3, 5 or 7, in the same slots as the address operations
    // of the single models.
    Configura_Endereco_Equipamento();
    EXPECT_EQ(Read_Registro_RS485[Read_TQ3_ATA_S1].Address, 3);
    EXPECT_EQ(Write_Registro_RS485[Write_TQ3_ST_FALHA].Address, 3);
    EXPECT_EQ(Write_Registro_RS485[Write_TQ3_FIRMWARE].Address, 0);  // left alone
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_TEMP_S1].Address, 5);
    EXPECT_EQ(Write_Registro_RS485[Write_TQ4_FIRMWARE].Address, 5);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ9_FIRMWARE].Address, 7);
    EXPECT_EQ(Write_Registro_RS485[Write_TQ9_FIRMWARE].Address, 7);
    EXPECT_EQ(Read_Registro_RS485[100].Address, 0);
}

TEST(Escala, TemperaturesHysteresesAndBits) {
    struct Caso {
        int device;
        double graus;
        int raw;
    };
    // TQ3 and TQ4 count tenths of a degree from 0; TQ9 counts them from -100.0, so 25.5 becomes
    // 255 + 1000 = 1255. The device must go with the number: raw 1400 is 140.0 degrees on TQ4 but
    // 40.0 on TQ9.
    const Caso temperaturas[] = {
        {EQ_TQ9, 140.0, 2400}, {EQ_TQ4, 140.0, 1400}, {EQ_TQ3, 140.0, 1400}, {EQ_TQ9, 25.5, 1255},
        {EQ_TQ4, 25.5, 255},   {EQ_TQ9, -100.0, 0},   {EQ_TQ9, 0.0, 1000},   {EQ_TQ4, 120.5, 1205},
        {EQ_TQ9, 120.5, 2205}, {EQ_TQ4, 90.0, 900},   {EQ_TQ9, 95.0, 1950},  {EQ_TQ3, 0.1, 1},
    };
    for (const auto& c : temperaturas) {
        EXPECT_EQ(Graus_Para_Raw(c.device, c.graus), c.raw) << c.device << " " << c.graus;
        EXPECT_DOUBLE_EQ(Raw_Para_Graus(c.device, c.raw), c.graus) << c.device << " " << c.raw;
    }
    // Values whose tenths are not exact in binary still round to the nearest tenth.
    for (int d = 0; d <= 2000; ++d) {
        const double g = d / 10.0;
        ASSERT_EQ(Graus_Para_Raw(EQ_TQ4, g), d);
        ASSERT_EQ(Graus_Para_Raw(EQ_TQ9, g), d + 1000);
        // A hysteresis is a difference between temperatures, so it takes no device and gets no
        // offset of 1000, on TQ9 either.
        ASSERT_EQ(Histerese_Para_Raw(g), d);
    }
    EXPECT_EQ(Histerese_Para_Raw(5.0), 50);
    EXPECT_DOUBLE_EQ(Raw_Para_Histerese(100), 10.0);
    // Minutes are stored as they are, without tenths.
    EXPECT_EQ(Minutos_Para_Raw(5), 5);
    EXPECT_EQ(Raw_Para_Minutos(2), 2);

    // 65535, all 16 bits set, stands for a failed reading; the value just below it is still an
    // ordinary one.
    EXPECT_TRUE(Leitura_Falhou(65535));
    EXPECT_FALSE(Leitura_Falhou(65534));
    EXPECT_EQ(REGISTRO_FALHA_LEITURA, 65535);

    // One bit per sensor from bit 0 up, so n sensors give 2^n - 1: 3 give 7, 4 give 15 and 9 give
    // 511.
    EXPECT_EQ(Mascara_Todos_Sensores(EQ_TQ3), 7);
    EXPECT_EQ(Mascara_Todos_Sensores(EQ_TQ4), 15);
    EXPECT_EQ(Mascara_Todos_Sensores(EQ_TQ9), 511);
    EXPECT_EQ(Bit_Sensor(SENSOR1), 1);
    EXPECT_EQ(Bit_Sensor(SENSOR9), 256);
    // 14 is binary 1110: the bits of sensors 2, 3 and 4 are set and that of sensor 1 is clear.
    EXPECT_TRUE(Sensor_Ativo(14, SENSOR2));
    EXPECT_FALSE(Sensor_Ativo(14, SENSOR1));
    // On TQ9 bit 8 is already taken by sensor 9, and its relay is bit 15. The same word 0x8000
    // therefore means an active relay on TQ9 and none on TQ4.
    EXPECT_EQ(Bit_Rele(EQ_TQ3), BIT_8);
    EXPECT_EQ(Bit_Rele(EQ_TQ4), BIT_8);
    EXPECT_EQ(Bit_Rele(EQ_TQ9), BIT_15);
    EXPECT_TRUE(Rele_Ativo(EQ_TQ9, 0x8000));
    EXPECT_FALSE(Rele_Ativo(EQ_TQ4, 0x8000));
}

// --- queued writes ------------------------------------------------------------

TEST_F(Tabela, QueueWriteStoresValueRetryFlagRefreshAndReadValue) {
    struct Caso {
        int device;
        int indice;
        int slot;
        int valor;
    };
    // The refresh entry is not the device code: 3, 5 and 7 use entries 1, 2 and 3.
    const Caso casos[] = {
        {EQ_TQ3, 1, Write_TQ3_HDA, 50},
        {EQ_TQ4, 2, Write_TQ4_ATA_S1, 1205},
        {EQ_TQ9, 3, Write_TQ9_ATA_S1 + SENSOR7, 2205},
    };
    for (const auto& c : casos) {
        // Starting from false, an entry that is true afterwards was set by this call.
        for (auto& a : Atualiza_Equipamento)
            a = false;
        // Retries used up by an earlier request must not shorten the new one, so the slot starts
        // at 0 and has to come back to 3.
        Write_Registro_RS485[c.slot].Retry = 0;
        ASSERT_TRUE(Queue_Write(c.slot, c.valor, c.device));
        const Write_Registro& w = Write_Registro_RS485[c.slot];
        EXPECT_EQ(w.Value, c.valor);
        EXPECT_EQ(w.Retry, 3);
        EXPECT_NE(w.Flag, 0u);
        EXPECT_TRUE(w.Pendente());
        EXPECT_TRUE(Write_Pending(c.slot));
        // The read table takes the new value at once, before anything is sent to the relay.
        EXPECT_EQ(Read_Registro_RS485[c.slot].Value, c.valor);
        // Looks at all six entries, so that a refresh of the wrong model is found as well.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Atualiza_Equipamento[i].load(), i == c.indice) << "device " << c.device << " entry " << i;
    }
}

TEST_F(Tabela, QueueWriteRejectsSlotsOutsideTheTableAndIgnoresUnknownDevices) {
    // The two nearest slots outside the table, -1 and 200, are refused.
    EXPECT_FALSE(Queue_Write(-1, 5, EQ_TQ4));
    EXPECT_FALSE(Queue_Write(DEFAULT_MAX_REGISTRE, 5, EQ_TQ4));
    for (auto& a : Atualiza_Equipamento)
        a = false;
    // Device 99 has no refresh entry. The write is still accepted and stays pending; just the
    // refresh is left out.
    EXPECT_TRUE(Queue_Write(Write_TQ4_TRD, 5, 99));
    for (const auto& a : Atualiza_Equipamento)
        EXPECT_FALSE(a);
    EXPECT_TRUE(Write_Pending(Write_TQ4_TRD));
    Write_Pendente p;
    // The other calls also answer false for a slot outside the table, the same answer as for a
    // slot with nothing pending.
    EXPECT_FALSE(Take_Write(-3, p));
    EXPECT_FALSE(Cancel_Write(500));
    EXPECT_FALSE(Write_Pending(500));
}

TEST_F(Tabela, TakeReturnsTheQueuedRequest) {
    // A value other than the default address 5, so that the request is seen to carry the address
    // currently in the table.
    Configura_Endereco_TQ4(9);
    Write_Pendente p;
    // Nothing is queued yet, so there is nothing to take.
    EXPECT_FALSE(Take_Write(Write_TQ4_HDR, p));
    Queue_Write(Write_TQ4_HDR, 60, EQ_TQ4);
    ASSERT_TRUE(Take_Write(Write_TQ4_HDR, p));
    EXPECT_EQ(p.slot, Write_TQ4_HDR);
    EXPECT_EQ(p.Value, 60);
    EXPECT_EQ(p.Address, 9);
    EXPECT_EQ(p.Registry, 27);
    EXPECT_EQ(p.Retry, 3);
    // The copied flag identifies this request. Write_Done and Write_Failed compare it with the
    // flag in the slot to see whether the request is still the current one.
    EXPECT_NE(p.Flag, 0u);
    // Taking does not settle anything.
    EXPECT_TRUE(Write_Pending(Write_TQ4_HDR));
}

TEST_F(Tabela, SuccessClearsFlagAndRetry) {
    Queue_Write(Write_TQ3_TRD, 4, EQ_TQ3);
    Write_Pendente p;
    ASSERT_TRUE(Take_Write(Write_TQ3_TRD, p));
    // The flag in p still matches the slot, so the request is settled: the flag goes to 0 and so
    // do the unused retries.
    EXPECT_TRUE(Write_Done(p));
    EXPECT_EQ(Write_Registro_RS485[Write_TQ3_TRD].Flag, 0u);
    EXPECT_EQ(Write_Registro_RS485[Write_TQ3_TRD].Retry, 0);
    EXPECT_FALSE(Take_Write(Write_TQ3_TRD, p));
    // The slot's flag is 0 by now and no longer matches the one in p.
    EXPECT_FALSE(Write_Done(p));  // settling twice changes nothing
}

TEST_F(Tabela, FailureCountsRetriesDownThenGivesUp) {
    const int slot = Write_TQ9_HDA;
    Queue_Write(slot, 80, EQ_TQ9);
    Write_Pendente p;
    int tentativas = 0;
    std::vector<int> retries;
    // A failed request stays pending while it has retries, so the next Take_Write returns it
    // again.
    while (Take_Write(slot, p)) {
        ++tentativas;
        // The first three failures lower Retry from 3 to 2, 1 and 0 and return false. The fourth
        // finds 0, clears the flag and returns true.
        const bool desistiu = Write_Failed(p);
        retries.push_back(Write_Registro_RS485[slot].Retry);
        if (desistiu)
            break;
        // Ends the test if the request were never given up; otherwise the loop would not stop.
        ASSERT_LE(tentativas, 10);
    }
    EXPECT_EQ(tentativas, 4);  // the attempt and three retries
    EXPECT_EQ(retries, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_FALSE(Write_Pending(slot));
}

TEST_F(Tabela, NewerValueQueuedDuringTheSendSurvivesSuccess) {
    const int slot = Write_TQ4_TEMP_S1;
    Queue_Write(slot, 251, EQ_TQ4);
    Write_Pendente p;
    ASSERT_TRUE(Take_Write(slot, p));
    // Queuing again gives the slot a new flag, so the flag held in p is out of date from here on.
    Queue_Write(slot, 252, EQ_TQ4);  // while 251 is on the wire
    // Had success cleared the slot without comparing flags, 252 would be lost and the relay would
    // keep 251.
    EXPECT_FALSE(Write_Done(p));
    EXPECT_TRUE(Write_Pending(slot));
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 3);
    Write_Pendente q;
    ASSERT_TRUE(Take_Write(slot, q));
    EXPECT_EQ(q.Value, 252);
    EXPECT_NE(q.Flag, p.Flag);
    EXPECT_TRUE(Write_Done(q));
    EXPECT_FALSE(Write_Pending(slot));
}

TEST_F(Tabela, NewerValueQueuedDuringTheSendSurvivesFailures) {
    const int slot = Write_TQ4_ATA_S2;
    Queue_Write(slot, 1300, EQ_TQ4);
    // With Retry at 0 the next failure would be the final one and would clear the flag, the case
    // in which the newer value is most at risk.
    Write_Registro_RS485[slot].Retry = 0;  // the last attempt of this request
    Write_Pendente p;
    ASSERT_TRUE(Take_Write(slot, p));
    Queue_Write(slot, 1310, EQ_TQ4);
    // The result is false although p had no retry left: its flag no longer matches, so nothing in
    // the slot is changed.
    EXPECT_FALSE(Write_Failed(p));  // the old request's give-up must not drop the new one
    EXPECT_TRUE(Write_Pending(slot));
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 3);

    // A failure of an older request never spends the newer one's retries.
    Write_Pendente q;
    // Here q holds 1310 with all its retries; 1320 replaces it before the failure is reported.
    ASSERT_TRUE(Take_Write(slot, q));
    Queue_Write(slot, 1320, EQ_TQ4);
    EXPECT_FALSE(Write_Failed(q));
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 3);
    ASSERT_TRUE(Take_Write(slot, q));
    EXPECT_EQ(q.Value, 1320);
}

TEST_F(Tabela, CancelClearsAPendingWriteWithRetriesLeft) {
    const int slot = Write_TQ4_HDA;
    // Nothing is pending yet, and the result says that nothing was cancelled.
    EXPECT_FALSE(Cancel_Write(slot));
    Queue_Write(slot, 90, EQ_TQ4);
    Write_Pendente p;
    ASSERT_TRUE(Take_Write(slot, p));
    // Cancelling clears just the flag: Retry stays at 3, whereas Write_Done sets it to 0. Whether
    // a slot is pending must therefore be read from the flag, not from Retry.
    EXPECT_TRUE(Cancel_Write(slot));
    EXPECT_FALSE(Write_Pending(slot));
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 3);
    // An attempt that ends after the cancel does not bring the write back.
    EXPECT_FALSE(Write_Failed(p));
    // Both reports come too late: the flag in p no longer matches the cleared one.
    EXPECT_FALSE(Write_Done(p));
    EXPECT_FALSE(Write_Pending(slot));
}

TEST_F(Tabela, UseWriteRetrySpendsOneRetryOfAPendingWrite) {
    const int slot = Write_TQ3_ATA_S2;
    EXPECT_FALSE(Use_Write_Retry(slot));  // nothing pending
    Queue_Write(slot, 1350, EQ_TQ3);
    // Three calls use up the three retries; the fourth returns false, and Retry stops at 0 instead
    // of going below it.
    EXPECT_TRUE(Use_Write_Retry(slot));
    EXPECT_TRUE(Use_Write_Retry(slot));
    EXPECT_TRUE(Use_Write_Retry(slot));
    EXPECT_FALSE(Use_Write_Retry(slot));
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 0);
    // Running out of retries here does not drop the write. It stays pending until it is settled or
    // cancelled, as Write_Failed does next.
    EXPECT_TRUE(Write_Pending(slot));
    Write_Pendente p;
    ASSERT_TRUE(Take_Write(slot, p));
    EXPECT_TRUE(Write_Failed(p));  // no retry left: given up
    EXPECT_FALSE(Write_Pending(slot));
}

TEST_F(Tabela, RequeueReplacesThePendingValueAndRestartsRetries) {
    const int slot = Write_TQ4_TEMP_S3;
    // A slot holds one value, not a list: ten requests in a row leave 260 alone, and the nine
    // before it are not sent.
    for (int v = 251; v <= 260; ++v)
        Queue_Write(slot, v, EQ_TQ4);
    Write_Pendente p;
    ASSERT_TRUE(Take_Write(slot, p));
    EXPECT_EQ(p.Value, 260);
    // After a failure the same value is tried again, with one retry less.
    EXPECT_FALSE(Write_Failed(p));
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 2);
    ASSERT_TRUE(Take_Write(slot, p));
    EXPECT_EQ(p.Value, 260);
    // A new value does not inherit the count of 2 left by the old one and starts again at 3.
    Queue_Write(slot, 261, EQ_TQ4);
    EXPECT_EQ(Write_Registro_RS485[slot].Retry, 3);
}

// An empty text means that the map has no description for the register or bit, as for the TQ9 fan
// temperatures and the firmware. Callers get an empty string there, not an error.
TEST(Descricoes, RegisterAndBitTextsOfTheVariableMap) {
    struct Caso {
        std::string obtido;
        const char* esperado;
        const char* nome;
    };
    // Bit texts follow the number of sensors: TQ3 has three, so bit 2 is "Sensor 3" and bit 3 is
    // empty. On TQ9, bit 8 is sensor 9, bit 9 is empty and bit 15 is the group or relay, which on
    // TQ3 and TQ4 sits at bit 8. A temperature register has no bit texts. Literals are split where
    // a letter after a hex escape would be read as part of it.
    const Caso casos[] = {
        {Descricao_Registro(Read_TQ3_ATA_S1), "Temperatura de alarme do sensor 1", "TQ3 ATA_S1"},
        {Descricao_Registro(Read_TQ9_ATA_S1 + SENSOR9), "Temperatura de alarme do sensor 9", "TQ9 ATA_S9"},
        {Descricao_Registro(Read_TQ4_DTA_S3), "Temperatura de desligamento do sensor 3", "TQ4 DTA_S3"},
        {Descricao_Registro(Read_TQ4_TAR_S2), "Temperatura de refrigera\xc3\xa7\xc3\xa3o do sensor 2", "TQ4 TAR_S2"},
        {Descricao_Registro(Read_TQ9_TAR1_S1), "", "TQ9 TAR1_S1"},
        {Descricao_Registro(Read_TQ9_TAR2_S5), "", "TQ9 TAR2_S5"},
        {Descricao_Registro(Read_TQ9_TEMP_S4), "Temperatura medida pelo sensor 4", "TQ9 TEMP_S4"},
        {Descricao_Registro(Read_TQ4_HDR), "Histerese de desligamento da refrigera\xc3\xa7\xc3\xa3o", "TQ4 HDR"},
        {Descricao_Registro(Read_TQ9_HDR), "Valor de Histerese da ventila\xc3\xa7\xc3\xa3o", "TQ9 HDR"},
        {Descricao_Registro(Read_TQ3_HDA), "Valor de Histerese do alarme", "TQ3 HDA"},
        {Descricao_Registro(Read_TQ9_TRD), "Tempo de retardo para desligamento", "TQ9 TRD"},
        {Descricao_Registro(Read_TQ4_RESF),
         "Registro - Ventila\xc3\xa7\xc3\xa3o for\xc3\xa7"
         "ada",
         "TQ4 RESF"},
        {Descricao_Registro(Read_TQ9_ST_TAR2), "Status do 2\xc2\xb0 Grupo de Ventila\xc3\xa7\xc3\xa3o", "TQ9 ST_TAR2"},
        {Descricao_Registro(Read_TQ3_ST_PRE_DES), "Status de Contagem para Desligamento", "TQ3 ST_PRE_DES"},
        {Descricao_Registro(Read_TQ4_FIRMWARE), "", "TQ4 FIRMWARE"},
        {Descricao_Bit(Read_TQ3_ST_SEN, 2), "Sensor 3", "TQ3 ST_SEN bit 2"},
        {Descricao_Bit(Read_TQ3_ST_SEN, 3), "", "TQ3 ST_SEN bit 3"},
        {Descricao_Bit(Read_TQ4_ST_ATA, 8), "Rel\xc3\xa9 de Alarme de temperatura alta acionado", "TQ4 ST_ATA bit 8"},
        {Descricao_Bit(Read_TQ4_ST_TAR, 4),
         "Refrigerador acionado pela ventila\xc3\xa7\xc3\xa3o for\xc3\xa7"
         "ada",
         "TQ4 ST_TAR bit 4"},
        {Descricao_Bit(Read_TQ4_ST_TAR, 5),
         "Refrigerador acionado pelo exerc\xc3\xad"
         "cio de ventila\xc3\xa7\xc3\xa3o",
         "TQ4 ST_TAR bit 5"},
        {Descricao_Bit(Read_TQ9_ST_TAR1, 8), "1\xc2\xb0 Grupo de Ventila\xc3\xa7\xc3\xa3o acionado pelo Sensor 9",
         "TQ9 ST_TAR1 bit 8"},
        {Descricao_Bit(Read_TQ9_ST_TAR1, 15), "1\xc2\xb0 Grupo de Ventila\xc3\xa7\xc3\xa3o acionado",
         "TQ9 ST_TAR1 bit 15"},
        {Descricao_Bit(Read_TQ9_ST_TAR1, 8 + 1), "", "TQ9 ST_TAR1 bit 9"},
        {Descricao_Bit(Read_TQ3_ST_FALHA, 8), "Falha de Sensor acionada", "TQ3 ST_FALHA bit 8"},
        {Descricao_Bit(Read_TQ9_ST_FALHA, 15), "Rel\xc3\xa9 de Falha Acionado", "TQ9 ST_FALHA bit 15"},
        {Descricao_Bit(Read_TQ9_ST_FALHA, 8), "Falha de Leitura no Sensor 9", "TQ9 ST_FALHA bit 8"},
        {Descricao_Bit(Read_TQ9_ST_PRE_DES, 0), "Contagem para Desligamento por Temperatura Alta do Sensor 1",
         "TQ9 ST_PRE_DES bit 0"},
        {Descricao_Bit(Read_TQ4_ST_DTA, 3), "Desligamento por temperatura alta Sensor 4", "TQ4 ST_DTA bit 3"},
        {Descricao_Bit(Read_TQ9_RESF, 1), "Ventila\xc3\xa7\xc3\xa3o Grupo 2", "TQ9 RESF bit 1"},
        {Descricao_Bit(Read_TQ4_RESF, 0), "", "TQ4 RESF bit 0"},
        {Descricao_Bit(Read_TQ4_TEMP_S1, 0), "", "TQ4 TEMP_S1 bit 0"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.obtido, c.esperado) << c.nome;
}
