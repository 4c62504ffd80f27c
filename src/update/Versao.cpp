/*
 * Reads dotted version texts into a list of numbers, writes the list back without leading zeros
 * and orders two lists number by number.
 */
#include "Versao.h"

#include <algorithm>

std::optional<Versao> Versao::Le(const std::string& texto) {
    Versao v;
    std::size_t i = 0;
    while (true) {
        std::size_t j = i;
        unsigned long n = 0;
        // The limit of 9 digits keeps n at 999999999 or less, which fits a 32-bit unsigned long. A
        // tenth digit ends the scan and then fails the dot test below.
        while (j < texto.size() && texto[j] >= '0' && texto[j] <= '9' && j - i < 9) {
            n = n * 10 + static_cast<unsigned long>(texto[j] - '0');
            ++j;
        }
        // No digit at this place: an empty text, "1..2" or the end of "1.".
        if (j == i)
            return std::nullopt;
        v.numeros_.push_back(n);
        if (v.numeros_.size() > 4)
            return std::nullopt;
        if (j == texto.size())
            return v;
        if (texto[j] != '.')
            return std::nullopt;
        i = j + 1;
    }
}

std::string Versao::Texto() const {
    std::string t;
    for (std::size_t i = 0; i < numeros_.size(); ++i) {
        if (i)
            t += '.';
        t += std::to_string(numeros_[i]);
    }
    return t;
}

int Versao::Compara(const Versao& outra) const {
    const std::size_t n = std::max(numeros_.size(), outra.numeros_.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter list reads as 0 past its end: 1.0 against 1.0.1 compares 0 with 1 at index 2
        // and gives -1.
        const unsigned long a = i < numeros_.size() ? numeros_[i] : 0;
        const unsigned long b = i < outra.numeros_.size() ? outra.numeros_[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::string Versao_Amigavel(const std::string& texto) {
    const auto v = Versao::Le(texto);
    return v ? v->Texto() : texto;
}
