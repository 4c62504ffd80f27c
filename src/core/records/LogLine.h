#pragma once
// The temperature log line and its pieces: the number formatter of the time
// field, the line itself, the poll timestamp, the time key of the statistics
// and the reader of replayed lines.
//
// Line: "A{Address:<3},R{Registry:<4},V{Value:<5},T{Timestamps:<18}" + line end.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tq::records {

#ifdef _WIN32
inline constexpr std::string_view FIM_DE_LINHA = "\r\n";
#else
inline constexpr std::string_view FIM_DE_LINHA = "\n";
#endif

// Shortest decimal text that reads back to the same double, in positional form
// (never an exponent), always with at least one digit after the point:
// 0.0, 1700000000.0, 1700000000.5, 1e-7 -> "0.0000001", 1e16 -> "10000000000000000.0".
// Non-finite values give "nan", "inf", "-inf".
std::string Formata_Numero(double x);

// One log line, line end included.
std::string Formata_Linha_Log(long long Address, long long Registry, long long Value, double Timestamps);

// Now, in seconds since the epoch, rounded to whole microseconds: the timestamp
// of one serial read cycle (at most six decimals in the log line).
double Timestamp_Agora();

// Microseconds since the epoch as seconds: the double nearest to the decimal
// with six places, which the formatter writes back with at most six decimals.
double Timestamp_Microssegundos(long long us);

// Time key of the statistics: 86400 * day of month + 3600 * hour + 60 * minute
// + second, in local time, fractions of a second dropped (floor). Throws
// std::out_of_range when the timestamp is not a representable local time.
long long Chave_Tempo(double Timestamp);

// A replayed line that breaks the line format (the replay ends with this).
class Erro_Linha_Log : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One replayed reading.
struct Leitura_Log {
    int Registry = 0;
    int Value = 0;
    double Timestamp = 0;
    long long Chave = 0;  // time key of Timestamp
};

// Splits a line at commas, blanks, tabs and line ends, dropping empty pieces;
// stores the first `max` pieces in `fields` and returns how many it stored.
std::size_t Campos_Linha_Log(std::string_view line, std::string_view* fields, std::size_t max);
// The whole text as a decimal integer that fits an int (a leading '+' allowed).
bool Converte_Inteiro_Log(std::string_view text, int& v);
// The whole text as a finite decimal number (a leading '+' allowed).
bool Converte_Numero_Log(std::string_view text, double& v);

// Splits a line with Campos_Linha_Log. At most one field: std::nullopt (the line is skipped). Otherwise the register
// is the second field and the value the third without their first character
// (the letters R and V), both integers that fit an int; the timestamp is the
// fourth field without its letter T, a finite decimal number of a representable
// local time. Fields after the fourth are ignored. Anything else throws
// Erro_Linha_Log. Accepts arbitrary bytes.
std::optional<Leitura_Log> Interpreta_Linha_Log(std::string_view line);

}  // namespace tq::records
