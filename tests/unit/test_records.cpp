// Temperature log lines and files, TQ4 event lines, band tables, running timers
// and the replay of datalogger lines.

#include "TempoLocal.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace tq::records;

namespace {

// Expected lines are built with the same terminator constant the logger's headers supply, so these
// tests hold whichever characters it contains.
const std::string EOL(FIM_DE_LINHA);

// Binary mode keeps the line terminators as they are on disk, so comparisons are byte for byte. A
// file that cannot be opened gives an empty string rather than an exception, and the comparison
// with the expected text then fails.
std::string Le(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Band table as {key text: value} for the non-zero entries.
std::map<std::string, long long> Naozero(const temp_Dic& B) {
    // Zero counters are dropped, so an expected map lists just what a test should have changed,
    // and an untouched table compares as empty. Keys come from temp_Dic_Chaves at the same index
    // as the counter.
    std::map<std::string, long long> out;
    for (std::size_t i = 0; i < TEMP_DIC_TAMANHO; ++i)
        if (B[i].load() != 0)
            out[std::string(temp_Dic_Chaves[i])] = B[i].load();
    return out;
}

// Registers, band tables, timers and the log folder are global state, so each test starts from
// reset values and its own temporary directory. Tests that skip this fixture work on local
// objects.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Inicializa_Mapa_Registros();
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tq_records_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        Set_Diretorio_Registros(base_);
        Zera_Estatisticas();
        // This runs after the register map is initialised, so these values are the ones that hold.
        // With 0 as maximum and 2000 as minimum, a first reading such as 253 beats both and
        // becomes both extremes.
        for (int slot = 0; slot < DEFAULT_MAX_REGISTRE; ++slot) {
            auto& r = Read_Registro_RS485[static_cast<std::size_t>(slot)];
            r.Maxima = 0;
            r.Minima = 2000;
            r.Timestamp_Max = 0.0;
            r.Timestamp_Min = 0.0;
            r.Value = 0;
            r.Enable = true;
        }
    }
    // The base goes back to its default first, so nothing later points into the removed folder.
    // Owner permissions are added so that removal can enter and empty the folders, and the
    // error_code overloads keep a cleanup failure from throwing.
    void TearDown() override {
        Set_Diretorio_Registros({});
        std::error_code ec;
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }
    // A live reading as the serial cycle hands it over.
    void Leitura(int slot, int value, double ts) {
        // Value must be stored before the check, because Verifica_Temperaturas_Atingida receives
        // just the slot and the time and takes the reading from the register. The log call then
        // passes the slot's own address and register number.
        auto& r = Read_Registro_RS485[static_cast<std::size_t>(slot)];
        r.Value = value;
        Verifica_Temperaturas_Atingida(slot, ts);
        GravaLogDados(slot, r.Address, r.Registry, value, ts);
    }
    // Root of the test's files; the Log and Event folders appear below it once something is
    // written.
    fs::path base_;
};

// --- log files -----------------------------------------------------------------------

TEST_F(RecordsTest, Tq4TemperatureLinesGoToTheParentsLogFolder) {
    // Fields are padded on the right to 3 characters for the address, 4 for the register, 5 for
    // the value and 18 for the time. Longer content is written whole and not cut: address 1000 and
    // value 100000 simply push the line wider.
    const struct {
        int address, value;
        double t;
        std::string line;
    } cases[] = {
        {5, 253, 1700000000.123456, "A5  ,R29  ,V253  ,T1700000000.123456 "},
        {1, 253, 1700000000.5, "A1  ,R29  ,V253  ,T1700000000.5      "},
        {100, 253, 1700000000.0, "A100,R29  ,V253  ,T1700000000.0      "},
        {1000, 100000, 1700000000.5, "A1000,R29  ,V100000,T1700000000.5      "},
    };
    for (const auto& c : cases) {
        GravaLogDados(Read_TQ4_TEMP_S1, c.address, 29, c.value, c.t);
        EXPECT_EQ(Le(base_ / "Log" / ("LogAddress_" + std::to_string(c.address) + ".TQ4")), c.line + EOL);
    }
    // appended, never rewritten
    GravaLogDados(Read_TQ4_TEMP_S4, 5, 32, 0, 1700000001.0);
    // The second line comes from another sensor slot and register but lands in the same file,
    // since the name depends on the address and the model, not on the sensor.
    EXPECT_EQ(Le(base_ / "Log" / "LogAddress_5.TQ4"),
              "A5  ,R29  ,V253  ,T1700000000.123456 " + EOL + "A5  ,R32  ,V0    ,T1700000001.0      " + EOL);
}

TEST_F(RecordsTest, EachModelsTemperaturesGoToItsOwnFile) {
    const double t = 1700000000.5;
    // The slot block decides the file extension. TQ3 has three sensors on registers 29 to 31, TQ9
    // has nine on registers 100 to 108.
    for (int s = 0; s < 3; ++s)
        GravaLogDados(Read_TQ3_TEMP_S1 + s, 3, 29 + s, 250 + s, t);
    for (int s = 0; s < 9; ++s)
        GravaLogDados(Read_TQ9_TEMP_S1 + s, 7, 100 + s, 1250 + s, t);

    // Formata_Linha_Log already ends its line, so plain concatenation gives the full expected file
    // and also checks the order of writing.
    std::string tq3, tq9;
    for (int s = 0; s < 3; ++s)
        tq3 += Formata_Linha_Log(3, 29 + s, 250 + s, t);
    for (int s = 0; s < 9; ++s)
        tq9 += Formata_Linha_Log(7, 100 + s, 1250 + s, t);
    EXPECT_EQ(Le(base_ / "Log" / "LogAddress_3.TQ3"), tq3);
    EXPECT_EQ(Le(base_ / "Log" / "LogAddress_7.TQ9"), tq9);
    EXPECT_FALSE(fs::exists(base_ / "Event"));
}

TEST_F(RecordsTest, NonTemperatureReadingsWriteNothing) {
    const double t = 1700000000.5;
    // Slot and register must agree for a line to be written. Register 32 is a TQ4 temperature but
    // is refused in the TQ3 block, and a slot of -1 is ignored without an exception.
    const struct {
        int slot, registry;
    } cases[] = {
        {Read_TQ4_ATA_S1, 1},    {Read_TQ4_ST_SEN, 42},
        {Read_TQ4_ST_TAR, 48},   {Read_TQ3_HDA, 9},
        {Read_TQ3_TEMP_S1, 32},  // TQ3 has no fourth sensor
        {Read_TQ9_TEMP_S1, 29},  // 29 is no TQ9 temperature
        {Read_TQ4_TEMP_S1, 100}, {-1, 29},
    };
    for (const auto& c : cases)
        GravaLogDados(c.slot, 5, c.registry, 253, t);
    // Not even the folder may appear, so the filter has to come before any directory is created.
    EXPECT_FALSE(fs::exists(base_ / "Log"));
}

TEST_F(RecordsTest, MissingFoldersAreCreatedWithTheirParents) {
    Set_Diretorio_Registros(base_ / "a" / "b");
    GravaLogDados(Read_TQ4_TEMP_S2, 5, 30, 200, 1700000000.0);
    EXPECT_TRUE(fs::is_regular_file(base_ / "a" / "b" / "Log" / "LogAddress_5.TQ4"));
}

TEST_F(RecordsTest, DefaultBaseIsTheParentOfTheWorkingDirectory) {
    const fs::path work = base_ / "programa";
    fs::create_directories(work);
    // The old directory is restored before the checks and before TearDown, which deletes the tree
    // that holds the temporary working directory.
    const fs::path old = fs::current_path();
    fs::current_path(work);
    Set_Diretorio_Registros({});
    // Both paths are taken while the working directory is still "programa" but compared after
    // leaving it. A relative result would then resolve somewhere else, so the functions have to
    // return absolute paths.
    const fs::path log = Pasta_Log(), ev = Pasta_Evento();
    GravaLogDados(Read_TQ4_TEMP_S1, 5, 29, 253, 1700000000.0);
    fs::current_path(old);
    // weakly_canonical resolves parent steps and symbolic links and accepts a path that does not
    // exist, which matters for Event, as nothing is written there.
    EXPECT_EQ(fs::weakly_canonical(log), fs::weakly_canonical(base_ / "Log"));
    EXPECT_EQ(fs::weakly_canonical(ev), fs::weakly_canonical(base_ / "Event"));
    EXPECT_TRUE(fs::exists(base_ / "Log" / "LogAddress_5.TQ4"));
}

TEST_F(RecordsTest, AFolderOrFileThatCannotBeWrittenThrows) {
    // "Log" is a plain file: the folder cannot be created
    { std::ofstream(base_ / "Log") << "x"; }
    // Filesystem exceptions derive from std::system_error, so this one type covers a folder that
    // cannot be created as well as a file that cannot be opened.
    EXPECT_THROW(GravaLogDados(Read_TQ4_TEMP_S1, 5, 29, 253, 1700000000.0), std::system_error);
    // the log file's name is taken by a folder: it cannot be opened
    fs::create_directories(base_ / "Event" / "Historico_5.TQ4");
    // 253 beats the fixture's start extremes, so an event line is due and the blocked file is
    // really opened. A value that set no extreme would write nothing and could not throw.
    Read_Registro_RS485[Read_TQ4_TEMP_S1].Address = 5;
    Read_Registro_RS485[Read_TQ4_TEMP_S1].Value = 253;
    EXPECT_THROW(Verifica_Temperaturas_Atingida(Read_TQ4_TEMP_S1, 1700000000.0), std::system_error);
    // the log itself is unchanged
    EXPECT_EQ(Le(base_ / "Log"), "x");
}

// --- extremes and event lines --------------------------------------------------------

TEST_F(RecordsTest, FirstTq4ReadingIsBothExtremesAndGivesTwoEventLines) {
    auto& r = Read_Registro_RS485[Read_TQ4_TEMP_S1];
    // The event file's name comes from the register's Address, while the R29 in the line comes
    // from the register map.
    r.Address = 5;
    const double t0 = 1700000000.5;
    Leitura(Read_TQ4_TEMP_S1, 253, t0);
    // One reading that sets both extremes writes the same line twice, once for the maximum and
    // once for the minimum.
    const std::string l0 = "A5  ,R29  ,V253  ,T1700000000.5      " + EOL;
    EXPECT_EQ(Le(base_ / "Event" / "Historico_5.TQ4"), l0 + l0);
    EXPECT_EQ(r.Maxima.load(), 253);
    EXPECT_EQ(r.Minima.load(), 253);
    EXPECT_EQ(r.Timestamp_Max.load(), t0);
    EXPECT_EQ(r.Timestamp_Min.load(), t0);

    // then: a new maximum, the same value, a new minimum, zero (a minimum, never a maximum)
    Leitura(Read_TQ4_TEMP_S1, 260, t0 + 1);
    Leitura(Read_TQ4_TEMP_S1, 260, t0 + 2);
    Leitura(Read_TQ4_TEMP_S1, 250, t0 + 3);
    Leitura(Read_TQ4_TEMP_S1, 0, t0 + 4);
    // Five readings give five lines: 253 counts twice, 260, 250 and 0 once each, and the repeated
    // 260 not at all, because an equal value is no new extreme. Timestamp_Max therefore stays at
    // the first 260.
    EXPECT_EQ(Le(base_ / "Event" / "Historico_5.TQ4"), l0 + l0 + Formata_Linha_Log(5, 29, 260, t0 + 1) +
                                                           Formata_Linha_Log(5, 29, 250, t0 + 3) +
                                                           Formata_Linha_Log(5, 29, 0, t0 + 4));
    EXPECT_EQ(r.Maxima.load(), 260);
    EXPECT_EQ(r.Timestamp_Max.load(), t0 + 1);
    EXPECT_EQ(r.Minima.load(), 0);
    EXPECT_EQ(r.Timestamp_Min.load(), t0 + 4);
}

TEST_F(RecordsTest, OnlyTq4TemperaturesWriteEventLines) {
    const int slots[] = {Read_TQ3_TEMP_S1, Read_TQ9_TEMP_S1, Read_TQ4_ST_SEN, Read_TQ4_ATA_S1};
    // Extremes are kept for these slots too, including status registers; just the event line is
    // limited to TQ4 temperatures.
    for (int slot : slots) {
        Read_Registro_RS485[static_cast<std::size_t>(slot)].Address = 5;
        Read_Registro_RS485[static_cast<std::size_t>(slot)].Value = 253;
        Verifica_Temperaturas_Atingida(slot, 1700000000.0);
        EXPECT_EQ(Read_Registro_RS485[static_cast<std::size_t>(slot)].Maxima.load(), 253) << slot;
        EXPECT_EQ(Read_Registro_RS485[static_cast<std::size_t>(slot)].Minima.load(), 253) << slot;
    }
    // Called directly, GravaLogEvento applies the same model filter itself and does not rely on
    // its caller.
    GravaLogEvento(Read_TQ3_TEMP_S1, 3, 29, 253, 1700000000.0);
    GravaLogEvento(Read_TQ9_TEMP_S1, 7, 100, 1253, 1700000000.0);
    EXPECT_FALSE(fs::exists(base_ / "Event"));
    // This index is one past the last slot. Here it throws, unlike GravaLogDados, which quietly
    // ignores a bad slot.
    EXPECT_THROW(Verifica_Temperaturas_Atingida(DEFAULT_MAX_REGISTRE, 0), std::out_of_range);
}

// The history screen's resets start an extreme from the current value only when
// that value is a reading of the scanned TQ4; otherwise from the start value,
// which the next reading replaces.
TEST_F(RecordsTest, ExtremesResetFromAReadingOrBackToTheirStartValues) {
    struct Caso {
        const char* nome;
        bool em_scan;
        bool lida;     // 31.5 degrees read from the relay first
        int valor;     // the slot's Value at the reset
        bool copiada;  // the reset takes valor
    };
    // The value is copied in one case out of seven: scanning is on and Value still equals the
    // reading that was delivered. A 0 or 65535 placed there without a reading is refused even
    // during a scan.
    const Caso casos[] = {
        {"scanned, the value read", true, true, 315, true},
        {"stopped: initial value", false, false, 0, false},
        {"stopped after a reading: simulated value", false, true, 280, false},
        {"stopped, the last reading still there", false, true, 315, false},
        {"scanned, nothing read yet", true, false, 0, false},
        {"scanned, value from before the scan", true, true, 0, false},
        {"scanned, failed read", true, false, 65535, false},
    };
    for (const Caso& c : casos) {
        for (const bool minima : {true, false}) {
            SCOPED_TRACE(std::string(c.nome) + (minima ? ", minimum" : ", maximum"));
            Zera_Estatisticas();
            auto& r = Read_Registro_RS485[Read_TQ4_TEMP_S2];
            // All passes use the same slot, so the extremes are put back by hand before each one.
            r.Minima = 2000;
            r.Maxima = 0;
            if (c.lida)
                Leitura(Read_TQ4_TEMP_S2, 315, 1700000000.0);
            // 200 and 900 differ from each possible reset result (315, 2000 and 0), so a reset
            // that did nothing or touched the wrong extreme shows up.
            r.Minima = 200;
            r.Maxima = 900;
            // Writing Value directly bypasses Leitura, which is how a simulated or stale value
            // differs from a real reading.
            r.Value = c.valor;
            const double antes = r.Timestamp_Min.load();

            (minima ? Reset_Temperatura_Minima_TQ4 : Reset_Temperatura_Maxima_TQ4)(c.em_scan);
            const int extremo = (minima ? r.Minima : r.Maxima).load();
            EXPECT_EQ(extremo, c.copiada ? c.valor : (minima ? 2000 : 0));
            EXPECT_EQ((minima ? r.Maxima : r.Minima).load(), minima ? 900 : 200);
            EXPECT_EQ(r.Timestamp_Min.load(), antes);

            // The next reading is an extreme again, whatever the reset left.
            Leitura(Read_TQ4_TEMP_S2, 253, 1700000100.0);
            // After a copy of 315 the reading 253 is a new minimum but not a new maximum, so the
            // check applies just to start values: 2000 and 0 both give way to 253.
            if (!c.copiada)
                EXPECT_EQ((minima ? r.Minima : r.Maxima).load(), 253);
        }
    }
}

// --- bands -------------------------------------------------------------------------

TEST(Faixas, RawValueToBand) {
    // Raw values are tenths of a degree and lower bounds are inclusive: 253 is 25.3 and falls in
    // 20-30, while 100 already belongs to 10-20. The last band is wider, from 1500 to 1999.
    const struct {
        long long v;
        const char* key;  // nullptr: no band
    } cases[] = {
        {-1, nullptr},     {0, "OFF"},      {1, "0-10"},       {99, "0-10"},      {100, "10-20"},
        {253, "20-30"},    {999, "90-100"}, {1000, "100-110"}, {1499, "140-150"}, {1500, "150-200"},
        {1999, "150-200"}, {2000, nullptr}, {65535, nullptr},
    };
    for (const auto& c : cases) {
        const int i = Faixa_Temperatura(c.v);
        if (!c.key) {
            EXPECT_EQ(i, -1) << c.v;
        } else {
            // The assertion must stop the test here, because -1 cast to an unsigned index would
            // read far outside the key table.
            ASSERT_GE(i, 0) << c.v;
            EXPECT_EQ(temp_Dic_Chaves[static_cast<std::size_t>(i)], c.key) << c.v;
        }
    }
    // Text key and numeric index reach the same counter. An unknown key throws and adds no entry,
    // unlike operator[] of a std::map.
    temp_Dic B;
    B["20-30"] = 5;
    EXPECT_EQ(B[5].load(), 5);
    EXPECT_THROW(B["200-210"], std::out_of_range);
}

struct PassoCaso {
    const char* name;
    std::vector<std::pair<double, int>> leituras;  // (timestamp, raw value) of sensor 1
    std::map<std::string, long long> esperado;     // non-zero entries apart from Anterior
};

TEST_F(RecordsTest, BandStepsOfLiveReadings) {
    const double t0 = Local(2023, 11, 14, 12, 0, 0);
    const double fim = Local(2023, 11, 30, 23, 59, 50), inicio = Local(2023, 12, 1, 0, 0, 10);
    // Elapsed time goes to the band of the new reading, not the previous one: 100 then 253 after
    // 600 s adds 600 to 20-30. A step back in time counts nothing but still moves Anterior, so the
    // next reading 60 s later adds 60. Values in no band still add to Total.
    const std::vector<PassoCaso> cases = {
        {"first reading only sets Anterior", {{t0, 253}}, {}},
        {"600 s later at 25.3 C", {{t0, 100}, {t0 + 600, 253}}, {{"Total", 600}, {"20-30", 600}}},
        {"same second", {{t0, 253}, {t0 + 0.9, 253}}, {}},
        {"key going backwards", {{t0 + 600, 253}, {t0, 253}, {t0 + 60, 300}}, {{"Total", 60}, {"30-40", 60}}},
        {"month change", {{fim, 253}, {inicio, 253}}, {}},
        {"2000 in no band", {{t0, 253}, {t0 + 100, 2000}}, {{"Total", 100}}},
        {"failed read 65535", {{t0, 253}, {t0 + 100, 65535}}, {{"Total", 100}}},
        {"negative value", {{t0, 253}, {t0 + 100, -5}}, {{"Total", 100}}},
        {"zero is OFF", {{t0, 253}, {t0 + 30, 0}}, {{"Total", 30}, {"OFF", 30}}},
        {"several bands",
         {{t0, 0}, {t0 + 10, 50}, {t0 + 30, 1500}, {t0 + 60, 1999}, {t0 + 100, 1499}},
         {{"Total", 100}, {"0-10", 10}, {"150-200", 50}, {"140-150", 40}}},
    };
    for (const auto& c : cases) {
        // Without this, the previous case's Anterior would turn the first reading of the next case
        // into a counted step.
        Zera_Estatisticas();
        for (const auto& [t, v] : c.leituras)
            GravaLogDados(Read_TQ4_TEMP_S1, 5, 29, v, t);
        auto got = Naozero(TEMPERATURA_TQ4_S1);
        // Anterior has to follow the last reading even when the step counted nothing, as after a
        // change of month. It is checked apart and then removed so the rest compares exactly.
        EXPECT_EQ(got["Anterior"], Chave_Tempo(c.leituras.back().first)) << c.name;
        got.erase("Anterior");
        EXPECT_EQ(got, c.esperado) << c.name;
        for (int s = SENSOR2; s <= SENSOR4; ++s)
            EXPECT_TRUE(Naozero(Tabela_TQ4(s)).empty()) << c.name;
    }
}

TEST_F(RecordsTest, EachSensorHasItsOwnTableAndOnlyTheTq4BlockCounts) {
    const double t0 = Local(2023, 11, 14, 12, 0, 0);
    for (int s = 0; s < 4; ++s) {
        // Each sensor gets its own value and duration, so mixed-up tables would show: sensor 1
        // reads 100 for 10 s in band 10-20, sensor 4 reads 400 for 40 s in band 40-50.
        GravaLogDados(Read_TQ4_TEMP_S1 + s, 5, 29 + s, 100 * (s + 1), t0);
        GravaLogDados(Read_TQ4_TEMP_S1 + s, 5, 29 + s, 100 * (s + 1), t0 + 10 * (s + 1));
    }
    for (int s = 0; s < 4; ++s) {
        auto got = Naozero(Tabela_TQ4(s));
        got.erase("Anterior");
        const std::string band = std::to_string(10 * (s + 1)) + "-" + std::to_string(10 * (s + 2));
        EXPECT_EQ(got, (std::map<std::string, long long>{{"Total", 10 * (s + 1)}, {band, 10 * (s + 1)}}));
    }
    Zera_Estatisticas();
    // the same registers in the TQ3 block count nothing
    GravaLogDados(Read_TQ3_TEMP_S1, 5, 29, 253, t0);
    GravaLogDados(Read_TQ3_TEMP_S1, 5, 29, 253, t0 + 600);
    EXPECT_TRUE(Naozero(TEMPERATURA_TQ4_S1).empty());
}

// --- running timers ---------------------------------------------------------------------

TEST(Timers, NormalisationCarriesIntoMinutesHoursAndDays) {
    // Worked carries: 59 s plus 130 s is 189 s, so 3 min 9 s. 2 days 22:30 plus 1 day 1:30 gives
    // exactly 4 days, and one second after 23:59:59 rolls over all the fields.
    const struct {
        long long dia, horas, minuto, segundos, soma;
        long long eDia, eHoras, eMinuto, eSegundos;
    } cases[] = {
        {0, 0, 0, 59, 130, 0, 0, 3, 9},
        {0, 0, 0, 0, 59, 0, 0, 0, 59},
        {0, 0, 0, 0, 60, 0, 0, 1, 0},
        {0, 23, 59, 59, 1, 1, 0, 0, 0},
        {2, 22, 30, 0, 86400 + 3600 + 1800, 4, 0, 0, 0},
        {0, 0, 0, 0, 86400 * 40 + 3661, 40, 1, 1, 1},
    };
    for (const auto& c : cases) {
        Timer_RESF_Dic r;
        Timer_TRAFO_Dic t;
        r.Dia = c.dia, r.Horas = c.horas, r.Minuto = c.minuto, r.Segundos = c.segundos;
        t.Dia = c.dia, t.Horas = c.horas, t.Minuto = c.minuto, t.Segundos = c.segundos;
        // The fan and transformer timers are separate types, so the same sum is run and checked on
        // both.
        Soma_Timer(r, c.soma);
        Soma_Timer(t, c.soma);
        EXPECT_EQ((std::vector<long long>{r.Dia, r.Horas, r.Minuto, r.Segundos}),
                  (std::vector<long long>{c.eDia, c.eHoras, c.eMinuto, c.eSegundos}))
            << c.soma;
        EXPECT_EQ((std::vector<long long>{t.Dia, t.Horas, t.Minuto, t.Segundos}),
                  (std::vector<long long>{c.eDia, c.eHoras, c.eMinuto, c.eSegundos}))
            << c.soma;
    }
}

TEST_F(RecordsTest, FanStatusReadingsRunTheFanAndTransformerTimers) {
    const double t0 = Local(2023, 11, 14, 12, 0, 0);
    // The first reading just sets the start time. The off reading at 190 s adds nothing to the fan
    // but moves its Anterior, so the next on reading adds 60 s and not 120. The fan ends at 190 s,
    // or 3 min 10 s, and the transformer at 250 s, or 4 min 10 s.
    const std::pair<double, int> leituras[] = {
        {t0, 256}, {t0 + 130, 256}, {t0 + 190, 0}, {t0 + 250, 256}, {t0 + 250.5, 256}};
    for (const auto& [t, v] : leituras)
        Leitura(Read_TQ4_ST_TAR, v, t);
    // fan: 130 s, then 60 s after the off reading; transformer: all 250 s
    EXPECT_EQ(TIMER_TQ4_RESF.Minuto.load(), 3);
    EXPECT_EQ(TIMER_TQ4_RESF.Segundos.load(), 10);
    // The last reading falls in the same whole second as the one before, so it has the same key
    // and adds no time.
    EXPECT_EQ(TIMER_TQ4_RESF.Anterior.load(), Chave_Tempo(t0 + 250));
    EXPECT_EQ(TIMER_TQ4_TRAFO.Minuto.load(), 4);
    EXPECT_EQ(TIMER_TQ4_TRAFO.Segundos.load(), 10);
    // Live readings leave Valor at 0; it is the replay that uses it to mark a fan still on.
    EXPECT_EQ(TIMER_TQ4_RESF.Valor.load(), 0);
    EXPECT_FALSE(fs::exists(base_ / "Log"));

    // a disabled fan-status slot leaves both timers as they are
    Zera_Estatisticas();
    Read_Registro_RS485[Read_TQ4_ST_TAR].Enable = false;
    for (const auto& [t, v] : leituras)
        Leitura(Read_TQ4_ST_TAR, v, t);
    // Anterior at 0 shows that the disabled slot did not even set a start time, so enabling it
    // later would not count the gap.
    EXPECT_EQ(TIMER_TQ4_RESF.Anterior.load(), 0);
    EXPECT_EQ(TIMER_TQ4_TRAFO.Anterior.load(), 0);
    EXPECT_EQ(TIMER_TQ4_TRAFO.Segundos.load(), 0);
}

// --- replay --------------------------------------------------------------------------------

TEST_F(RecordsTest, DataloggerReplayResetsAndRebuildsBandsAndExtremes) {
    const double t0 = Local(2023, 11, 14, 12, 0, 0);
    // Leftovers are planted in three tables. Sensors 3 and 4 get no lines in the replay, so their
    // tables end up empty only if the replay clears all of them first.
    TEMPERATURA_TQ4_S1["Total"] = 999;
    TEMPERATURA_TQ4_S3["Anterior"] = 5;
    TEMPERATURA_TQ4_S4["OFF"] = 7;
    auto& s1 = Read_Registro_RS485[Read_TQ4_TEMP_S1];
    auto& s2 = Read_Registro_RS485[Read_TQ4_TEMP_S2];
    s1.Maxima = 300;  // kept: the replay only raises it
    s1.Timestamp_Max = 1.0;

    // The empty line and the bare "A1" are skipped, whereas a line with a register but no value,
    // such as "A1,R29", raises an error.
    const std::vector<std::string> lines = {
        Formata_Linha_Log(1, 29, 253, t0),
        Formata_Linha_Log(1, 30, 0, t0),  // zero: no extreme
        "",
        Formata_Linha_Log(1, 29, 120, t0 + 600),
        Formata_Linha_Log(1, 48, 256, t0 + 650),    // fan status: ignored here
        Formata_Linha_Log(1, 100, 1250, t0 + 650),  // no TQ4 temperature
        Formata_Linha_Log(1, 30, 455, t0 + 700),
        Formata_Linha_Log(1, 29, 350, t0 + 900),
        "A1\r\n",
    };
    Temperatura_Registrada(lines);

    auto b1 = Naozero(TEMPERATURA_TQ4_S1), b2 = Naozero(TEMPERATURA_TQ4_S2);
    EXPECT_EQ(b1["Anterior"], Chave_Tempo(t0 + 900));
    EXPECT_EQ(b2["Anterior"], Chave_Tempo(t0 + 700));
    b1.erase("Anterior");
    b2.erase("Anterior");
    // Sensor 1 gets 600 s at 120 and 300 s at 350. The lines at 650 s belong to other registers
    // and do not split its interval.
    EXPECT_EQ(b1, (std::map<std::string, long long>{{"Total", 900}, {"10-20", 600}, {"30-40", 300}}));
    // The zero at t0 sets no extreme but does start the clock, so 455 is credited with the full
    // 700 s.
    EXPECT_EQ(b2, (std::map<std::string, long long>{{"Total", 700}, {"40-50", 700}}));
    EXPECT_TRUE(Naozero(TEMPERATURA_TQ4_S3).empty());
    EXPECT_TRUE(Naozero(TEMPERATURA_TQ4_S4).empty());

    EXPECT_EQ(s1.Maxima.load(), 350);
    EXPECT_EQ(s1.Timestamp_Max.load(), t0 + 900);
    EXPECT_EQ(s1.Minima.load(), 120);
    EXPECT_EQ(s1.Timestamp_Min.load(), t0 + 600);
    EXPECT_EQ(s2.Maxima.load(), 455);
    // In a live reading zero becomes the minimum; in the replay it is passed over, so the minimum
    // here is 455.
    EXPECT_EQ(s2.Minima.load(), 455);
    EXPECT_EQ(Read_Registro_RS485[Read_TQ4_ST_TAR].Maxima.load(), 0);
    EXPECT_FALSE(fs::exists(base_ / "Event"));  // the replay writes no event line
}

TEST_F(RecordsTest, MalformedReplayLinesEndTheReplay) {
    const double t0 = Local(2023, 11, 14, 12, 0, 0);
    const std::string good = Formata_Linha_Log(1, 29, 253, t0);
    // The cases cover missing fields, a register that is not a number, a value with decimals, and
    // a time that is text or not finite.
    for (const char* bad : {"A1,R29,V253", "A1,R29", "A1,Rx,V253,T1700000000.0", "A1,R29,V2.5,T1700000000.0",
                            "A1,R29,V253,Tsoon", "A1,R29,V253,Tnan"}) {
        EXPECT_THROW(Temperatura_Registrada({good, bad, good}), Erro_Linha_Log) << bad;
        // None of these lines is a fan status, yet the fan replay rejects them too, so each line
        // is parsed before its register is looked at.
        EXPECT_THROW(Mudanca_Registrada({good, bad}), Erro_Linha_Log) << bad;
    }
}

TEST_F(RecordsTest, FanTimerReplaySumsOnPeriods) {
    const double t0 = Local(2023, 11, 14, 12, 0, 0);
    const double fim = Local(2023, 11, 30, 23, 59, 50), inicio = Local(2023, 12, 1, 0, 0, 10);
    auto L = [](int r, int v, double t) { return Formata_Linha_Log(1, r, v, t); };
    // Time is added when an off line closes a period, measured from the first on line: on at 0 s,
    // on again at 30 s and off at 90 s gives 90 s. Two periods of 130 s and 59 s give 3 min 9 s. A
    // period still open adds nothing and leaves Valor at 1.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        long long dia, horas, minuto, segundos, valor;
    } cases[] = {
        {"no fan lines", {L(29, 253, t0), L(30, 0, t0 + 100)}, 0, 0, 0, 0, 0},
        {"empty list", {}, 0, 0, 0, 0, 0},
        {"two on-periods",
         {L(48, 0, t0), L(48, 256, t0 + 10), L(48, 0, t0 + 140), L(48, 256, t0 + 200), L(48, 0, t0 + 259)},
         0,
         0,
         3,
         9,
         0},
        {"repeated on keeps the first on", {L(48, 256, t0), L(48, 272, t0 + 30), L(48, 0, t0 + 90)}, 0, 0, 1, 30, 0},
        {"still on at the end", {L(48, 256, t0), L(48, 0, t0 + 60), L(48, 256, t0 + 100)}, 0, 0, 1, 0, 1},
        {"a day and more", {L(48, 1, t0), L(48, 0, t0 + 86400 + 3600 + 61)}, 1, 1, 1, 1, 0},
        {"off across the change of month counts nothing", {L(48, 1, fim), L(48, 0, inicio)}, 0, 0, 0, 0, 0},
        {"other registers between", {L(48, 1, t0), L(29, 0, t0 + 5), L(48, 0, t0 + 20)}, 0, 0, 0, 20, 0},
    };
    for (const auto& c : cases) {
        // Stale values prove the reset. A leftover Valor of 1 with an old Anterior would make an
        // opening off line, as in the two on-periods case, close a period that never began.
        TIMER_TQ4_RESF.Dia = 9;
        TIMER_TQ4_RESF.Segundos = 33;
        TIMER_TQ4_RESF.Valor = 1;
        TIMER_TQ4_RESF.Anterior = 12345;
        Mudanca_Registrada(c.lines);
        EXPECT_EQ((std::vector<long long>{TIMER_TQ4_RESF.Dia, TIMER_TQ4_RESF.Horas, TIMER_TQ4_RESF.Minuto,
                                          TIMER_TQ4_RESF.Segundos, TIMER_TQ4_RESF.Valor}),
                  (std::vector<long long>{c.dia, c.horas, c.minuto, c.segundos, c.valor}))
            << c.name;
    }

    // item other than 0: no reset and nothing counted
    TIMER_TQ4_RESF.Minuto = 7;
    // The lines below hold 60 s of fan time, so a reset or a count would both move Minuto away
    // from 7.
    TIMER_TQ4_RESF.Valor = 0;
    Mudanca_Registrada({L(48, 1, t0), L(48, 0, t0 + 60)}, 1);
    EXPECT_EQ(TIMER_TQ4_RESF.Minuto.load(), 7);
    EXPECT_EQ(TIMER_TQ4_RESF.Valor.load(), 0);
}

}  // namespace
