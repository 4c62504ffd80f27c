/*
 * Converts readings to log lines and back, and timestamps to the key used by the statistics.
 * Writing goes through Formata_Linha_Log, which pads each field with Campo and prints the time
 * with Formata_Numero. Reading goes through Interpreta_Linha_Log, which splits the line, converts
 * fields strictly and derives the key with Chave_Tempo. The functions share no state, and number
 * conversion uses to_chars and from_chars, so the locale's decimal separator has no effect.
 */
#include "records/LogLine.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <system_error>

namespace tq::records {

std::string Formata_Numero(double x) {
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form: [-]d[.ddd]e±XX
    char buf[64];
    // With no precision given, to_chars emits the fewest digits that read back to x, and 64 bytes
    // hold that form of a double with room to spare.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    std::size_t i = 0;
    if (i < sci.size() && sci[i] == '-') {
        out.push_back('-');
        ++i;
    }
    // Collects the digits without the point: 1700000000.5 arrives as 1.7000000005e+09 and leaves
    // "17000000005" with exponent 9.
    std::string digits;
    for (; i < sci.size() && sci[i] != 'e'; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    int exp10 = 0;
    if (i < sci.size()) {  // at 'e'
        // from_chars accepts a minus but not a plus, so the plus of the exponent has to be
        // skipped.
        std::size_t j = i + 1;
        if (j < sci.size() && sci[j] == '+')
            ++j;
        std::from_chars(sci.data() + j, sci.data() + sci.size(), exp10);
    }
    // value = 0.<digits> * 10^point
    const long point = static_cast<long>(exp10) + 1;
    const long n = static_cast<long>(digits.size());
    // For 1e-7 the digits are "1" and point is -6, so six zeros go between "0." and the 1.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        // For 1e16 point is 17 and n is 1, giving sixteen zeros before ".0"; zero itself lands
        // here with point 1 and becomes "0.0".
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
        out += ".0";
    } else {
        // For 1700000000.5 point is 10 of 11 digits, which puts the last 5 after the decimal
        // point.
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return out;
}

namespace {

// The width covers the text without its letter. Longer text is kept whole, so columns may shift
// but no digit is lost.
void Campo(std::string& out, char letter, std::string_view text, std::size_t width) {
    out.push_back(letter);
    out += text;
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

}  // namespace

std::string Formata_Linha_Log(long long Address, long long Registry, long long Value, double Timestamps) {
    std::string line;
    // A line whose fields fit their widths takes at most 39 characters with its line end, so it
    // fits without growing the string.
    line.reserve(48);
    Campo(line, 'A', std::to_string(Address), 3);
    line.push_back(',');
    Campo(line, 'R', std::to_string(Registry), 4);
    line.push_back(',');
    Campo(line, 'V', std::to_string(Value), 5);
    line.push_back(',');
    Campo(line, 'T', Formata_Numero(Timestamps), 18);
    line += FIM_DE_LINHA;
    return line;
}

double Timestamp_Agora() {
    using namespace std::chrono;
    return Timestamp_Microssegundos(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

double Timestamp_Microssegundos(long long us) {
    // Both operands are exact (|us| < 2^53), so the correctly rounded quotient
    // is the double nearest to the six-place decimal.
    return static_cast<double>(us) / 1e6;
}

long long Chave_Tempo(double Timestamp) {
    if (!std::isfinite(Timestamp))
        throw std::out_of_range("timestamp is not a finite number");
    // Floor rather than a plain cast, which would round toward zero: -0.5 belongs to second -1,
    // not 0.
    const double s = std::floor(Timestamp);
    // stay well inside time_t and the calendar's year range
    if (s < -1e15 || s > 1e15)
        throw std::out_of_range("timestamp out of range");
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &t) != 0)
        throw std::out_of_range("timestamp has no local time");
#else
    if (localtime_r(&t, &tm) == nullptr)
        throw std::out_of_range("timestamp has no local time");
#endif
    // Day 15 at 10:30:20 gives 1296000 + 36000 + 1800 + 20 = 1333820. Month and year do not enter,
    // so the same day and time in another month yields the same key.
    return 86400LL * tm.tm_mday + 3600LL * tm.tm_hour + 60LL * tm.tm_min + tm.tm_sec;
}

namespace {

bool Separador(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops one leading '+', but not the one of "+-".
bool Sem_Mais(std::string_view& s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (!s.empty() && s.front() == '-')
            return false;
    }
    return true;
}

int Inteiro(std::string_view field, const char* what) {
    int v = 0;
    // Skips the letter, so "R29" is converted as "29"; a lone letter leaves empty text, which
    // fails and throws.
    if (!Converte_Inteiro_Log(field.substr(field.empty() ? 0 : 1), v))
        throw Erro_Linha_Log(std::string(what) + " is not an integer");
    return v;
}

double Numero(std::string_view field) {
    double v = 0;
    if (!Converte_Numero_Log(field.substr(field.empty() ? 0 : 1), v))
        throw Erro_Linha_Log("timestamp is not a number");
    return v;
}

}  // namespace

// The pieces are views into line and stay usable only while its characters do; the caller provides
// room for max of them.
std::size_t Campos_Linha_Log(std::string_view line, std::string_view* fields, std::size_t max) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size() && count < max) {
        while (i < line.size() && Separador(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !Separador(line[i]))
            ++i;
        // False when only separators were left, so the padding and line end of a written line add
        // no empty field.
        if (i > start)
            fields[count++] = line.substr(start, i - start);
    }
    return count;
}

bool Converte_Inteiro_Log(std::string_view s, int& v) {
    if (!Sem_Mais(s))
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check rejects trailing text such as "12x", for which v has already been set to 12;
    // use v only when the result is true.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool Converte_Numero_Log(std::string_view s, double& v) {
    if (!Sem_Mais(s))
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", hence the finite test.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

std::optional<Leitura_Log> Interpreta_Linha_Log(std::string_view line) {
    std::string_view fields[4];
    const std::size_t count = Campos_Linha_Log(line, fields, 4);
    if (count <= 1)
        return std::nullopt;
    if (count < 4)
        throw Erro_Linha_Log("log line with " + std::to_string(count) + " fields");

    Leitura_Log r;
    // Fields are converted in line order, so with several bad ones the exception names the first.
    // The address in fields[0] is not read.
    r.Registry = Inteiro(fields[1], "register");
    r.Value = Inteiro(fields[2], "value");
    r.Timestamp = Numero(fields[3]);
    try {
        r.Chave = Chave_Tempo(r.Timestamp);
    } catch (const std::out_of_range& e) {
        // Rethrown as Erro_Linha_Log so a caller has one exception type for a malformed line,
        // whether its text or its time is at fault.
        throw Erro_Linha_Log(e.what());
    }
    return r;
}

}  // namespace tq::records
