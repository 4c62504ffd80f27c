// The temperature log line: number formatter of the time field, the line
// itself, the poll timestamp, the time key and the reader of replayed lines.

#include "TempoLocal.h"
#include "records/LogLine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

using namespace tq::records;

namespace {

// Appended to each expected text in ByteForByte, so the rows there end with the padded time field.
const std::string EOL(FIM_DE_LINHA);

// --- number formatter -------------------------------------------------------------

TEST(FormataNumero, ShortestPositionalWithOneDecimalAtLeast) {
    // The digits are the fewest that still identify the double: 0.1 stays short, while
    // 0.30000000000000004 needs all 17. Zeros then fill the places up to the point, and a whole
    // number still gets ".0". Zero keeps its sign.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {123.456, "123.456"},
        {1e-7, "0.0000001"},
        {1.5e-7, "0.00000015"},
        {1.2345678e-5, "0.000012345678"},
        {1700000000.0, "1700000000.0"},
        {1700000000.5, "1700000000.5"},
        {1700000000.1, "1700000000.1"},  // not exactly representable
        {1700000000.123456, "1700000000.123456"},
        {1700000000.000001, "1700000000.000001"},
        {4102444799.999999, "4102444799.999999"},
        {1e15, "1000000000000000.0"},
        {1e16, "10000000000000000.0"},
        {1.5e16, "15000000000000000.0"},
        {1e22, "10000000000000000000000.0"},
        {123456789012345680.0, "123456789012345680.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formata_Numero(c.x), c.text) << c.x;

    // The two ends of the range: the smallest double has its 5 at decimal place 324, behind 323
    // zeros, and the largest has 17 digits and 292 zeros before the point, 309 in all.
    EXPECT_EQ(Formata_Numero(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(Formata_Numero(DBL_MAX), "17976931348623157" + std::string(292, '0') + ".0");
    // These three texts have no point and no decimals, so the random test below has to skip such
    // values.
    EXPECT_EQ(Formata_Numero(NAN), "nan");
    EXPECT_EQ(Formata_Numero(INFINITY), "inf");
    EXPECT_EQ(Formata_Numero(-INFINITY), "-inf");
}

TEST(FormataNumero, RandomDoublesReadBackWithoutExponent) {
    // The fixed seed gives the same doubles on each run, so a failure can be repeated.
    std::mt19937_64 gen(12345);
    for (int i = 0; i < 20000; ++i) {
        // Random bits instead of random numbers reach very large, very small and negative values
        // alike.
        std::uint64_t bits = gen();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // An exponent field of all ones is NaN or infinity, about one pattern in 2048, so some ten
        // of the 20000 are skipped.
        if (!std::isfinite(x))
            continue;
        const std::string t = Formata_Numero(x);
        ASSERT_EQ(t.find_first_of("eE"), std::string::npos) << t;
        const auto point = t.find('.');
        ASSERT_NE(point, std::string::npos) << t;
        // A digit must follow the point: "12." has its point at 2 and size 3, and 3 < 3 fails.
        ASSERT_LT(point + 1, t.size()) << t;
        // The comparison is exact, without tolerance. It takes 0.0 and -0.0 as equal, so the sign
        // of zero is checked in the table above.
        ASSERT_EQ(std::strtod(t.c_str(), nullptr), x) << t;
    }
}

TEST(TimestampPoll, MicrosecondsHaveAtMostSixDecimals) {
    const struct {
        long long us;
        const char* text;
    } cases[] = {
        {1700000000000000LL, "1700000000.0"},
        {1700000000500000LL, "1700000000.5"},
        {1700000000123456LL, "1700000000.123456"},
        {1700000000000001LL, "1700000000.000001"},
        {1700000000100000LL, "1700000000.1"},
        {4102444799999999LL, "4102444799.999999"},
        // Values where us * 1e-6 lands one step of the double beside us / 1e6
        // and would print seven or more decimals.
        {1700000000000003LL, "1700000000.000003"},
        {1700000000999999LL, "1700000000.999999"},
        {1728560950575246LL, "1728560950.575246"},
        {1707788786802277LL, "1707788786.802277"},
        {1765432109876543LL, "1765432109.876543"},
        {1700000001218480LL, "1700000001.21848"},
        {1799999999999999LL, "1799999999.999999"},
        {4102444799999998LL, "4102444799.999998"},
    };
    // Each count is below 2^53, about 9.0e15, so a double holds it exactly and one division by 1e6
    // rounds just once.
    for (const auto& c : cases)
        EXPECT_EQ(Formata_Numero(Timestamp_Microssegundos(c.us)), c.text) << c.us;

    // Equal readings pass, since two calls can fall within the same microsecond.
    const double antes = Timestamp_Agora();
    const double t = Timestamp_Agora();
    const double depois = Timestamp_Agora();
    EXPECT_LE(antes, t);
    EXPECT_LE(t, depois);
    const std::string s = Formata_Numero(t);
    // Counts the characters after the point: "1700000000.5" has size 12 and its point at 10, which
    // gives 1.
    EXPECT_LE(s.size() - s.find('.') - 1, 6u) << s;
    // Rounding to whole microseconds must give back the same double, so the reading carries no
    // finer part.
    EXPECT_EQ(std::round(t * 1e6) / 1e6, t);
}

// --- log line ----------------------------------------------------------------------

TEST(LinhaLog, ByteForByte) {
    // Fields are left-aligned in widths 3, 4, 5 and 18. A longer value is written whole and shifts
    // the rest, as with A1000 and V100000. In the last row the double nearest to ...567 is ...568,
    // because doubles of that size are 2 apart.
    const struct {
        int a, r, v;
        double t;
        std::string line;
    } cases[] = {
        {5, 29, 253, 1700000000.123456, "A5  ,R29  ,V253  ,T1700000000.123456 "},
        {1, 29, 253, 1700000000.5, "A1  ,R29  ,V253  ,T1700000000.5      "},
        {1, 29, 253, 1700000000.0, "A1  ,R29  ,V253  ,T1700000000.0      "},
        {100, 30, 253, 1700000000.5, "A100,R30  ,V253  ,T1700000000.5      "},
        {1000, 31, 100000, 1700000000.123456, "A1000,R31  ,V100000,T1700000000.123456 "},
        {7, 108, 65535, 1700000000.1, "A7  ,R108 ,V65535,T1700000000.1      "},
        {5, 1234, 12345, 12345678901234567.0, "A5  ,R1234,V12345,T12345678901234568.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formata_Linha_Log(c.a, c.r, c.v, c.t), c.line + EOL);
}

// --- time key ------------------------------------------------------------------------

TEST(ChaveTempo, DayOfMonthHoursMinutesSecondsInLocalTime) {
    const double t = Local(2023, 11, 14, 12, 34, 56);
    // The key is 14 * 86400 + 45296 = 1254896; month and year take no part.
    const long long k = 86400LL * 14 + 3600 * 12 + 60 * 34 + 56;
    EXPECT_EQ(Chave_Tempo(t), k);
    // The fraction is cut off, not rounded up to the next second.
    EXPECT_EQ(Chave_Tempo(t + 0.999), k);
    // The key falls back at each new month: the last second of 31 January gives 2764799, the first
    // of December 86400. Keys of different months can't be put in time order.
    EXPECT_EQ(Chave_Tempo(Local(2023, 12, 1, 0, 0, 0)), 86400LL);
    EXPECT_EQ(Chave_Tempo(Local(2024, 1, 31, 23, 59, 59)), 86400LL * 31 + 86399);
    EXPECT_THROW(Chave_Tempo(NAN), std::out_of_range);
    EXPECT_THROW(Chave_Tempo(INFINITY), std::out_of_range);
    EXPECT_THROW(Chave_Tempo(1e300), std::out_of_range);
}

// --- line reader ---------------------------------------------------------------------

TEST(InterpretaLinha, FieldsAndFailures) {
    const double t = 1700000000.5;
    struct Ok {
        std::string line;
        int r, v;
        double t;
    };
    // The letter before each number is dropped unchecked, empty fields are skipped and fields
    // after the fourth are ignored. One sign is accepted, and so is an exponent, which the writer
    // itself does not produce.
    const Ok ok[] = {
        {"A5  ,R29  ,V253  ,T1700000000.5      \r\n", 29, 253, t},
        {"A5  ,R29  ,V253  ,T1700000000.5      \n", 29, 253, t},
        {"A5,R29,V253,T1700000000.5", 29, 253, t},
        {"  A5 , R30,,V-5,\tT1700000000.5 ,extra,fields", 30, -5, t},
        {"A5,R+31,V+7,T+1.7e9", 31, 7, 1.7e9},
        {"A5,X32,Y0,Z.5", 32, 0, 0.5},
        {"A5,R29,V253\r\nT1700000000.5", 29, 253, t},  // a line end separates fields too
    };
    for (const auto& c : ok) {
        const auto r = Interpreta_Linha_Log(c.line);
        ASSERT_TRUE(r.has_value()) << c.line;
        EXPECT_EQ(r->Registry, c.r) << c.line;
        EXPECT_EQ(r->Value, c.v) << c.line;
        EXPECT_EQ(r->Timestamp, c.t) << c.line;
        EXPECT_EQ(r->Chave, Chave_Tempo(c.t)) << c.line;
    }

    // Fewer than two fields means there is no reading to report, so the line is skipped quietly.
    // From two fields on, an incomplete line is an error, as the first rows of the next table
    // show.
    for (const char* skipped : {"", "\r\n", "   ,,, ", "A5", "A5  ,\n", "garbage"})
        EXPECT_FALSE(Interpreta_Linha_Log(skipped).has_value()) << skipped;
    // The explicit length 3 keeps the zero byte, which would otherwise end the text at once.
    EXPECT_FALSE(Interpreta_Linha_Log(std::string("\0\xff\x80", 3)).has_value());

    // Some of these would pass a plain strtod: "nan", "inf" and the hexadecimal "0x10". 1e400 is
    // beyond the range of a double, while 1e300 fits but has no time key.
    const char* bad[] = {
        "A5,R29",                      // two fields
        "A5,R29,V253",                 // three fields
        "A5,R29x,V253,T1700000000.5",  // register not an integer
        "A5,R,V253,T1700000000.5",     // empty register
        "A5,R29,V25.3,T1700000000.5",  // value not an integer
        "A5,R29,V--3,T1700000000.5",   // value not an integer
        "A5,R29,V+-3,T1700000000.5",
        "A5,R29,V99999999999,T1700000000.5",  // value beyond int
        "A5,R29,V253,Tabc",                   // timestamp not a number
        "A5,R29,V253,T",                      // empty timestamp
        "A5,R29,V253,Tnan",                   // not a finite number
        "A5,R29,V253,Tinf",
        "A5,R29,V253,T1e400",
        "A5,R29,V253,T1e300",  // a number without a local time
        "A5,R29,V253,T0x10",
        "A5,R29,V253,T+-1700000000.5",
        "A5,R29,V253,T++1700000000.5",
    };
    for (const char* line : bad)
        EXPECT_THROW(Interpreta_Linha_Log(line), Erro_Linha_Log) << line;
}

TEST(InterpretaLinha, ReadsBackWhatTheWriterWrites) {
    // The padding and the line end pass through the reader too. The time can be compared exactly
    // because the writer prints enough digits to identify the double.
    const auto r = Interpreta_Linha_Log(Formata_Linha_Log(5, 29, 253, 1700000000.123456));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Registry, 29);
    EXPECT_EQ(r->Value, 253);
    EXPECT_EQ(r->Timestamp, 1700000000.123456);
}

}  // namespace
