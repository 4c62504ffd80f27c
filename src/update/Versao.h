#pragma once
// Version texts of the programs and of the update server: numbers joined by
// dots ("1.0.5"), compared number by number (1.0.10 is newer than 1.0.9;
// 1.0 and 1.0.0 are the same version).

#include <optional>
#include <string>
#include <vector>

class Versao {
public:
    // nullopt unless the text is 1 to 4 numbers of 1 to 9 digits joined by dots.
    static std::optional<Versao> Le(const std::string& texto);

    // The user-friendly text: the numbers without leading zeros ("01.0.5" -> "1.0.5").
    std::string Texto() const;

    // <0, 0, >0 as this version is older, the same or newer than `outra`.
    int Compara(const Versao& outra) const;
    bool operator<(const Versao& o) const { return Compara(o) < 0; }
    bool operator==(const Versao& o) const { return Compara(o) == 0; }

private:
    std::vector<unsigned long> numeros_;
};

// The user-friendly rendering of a version text; the text itself when it is no version.
std::string Versao_Amigavel(const std::string& texto);
