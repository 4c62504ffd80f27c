#pragma once
// Benchmarks that pit our code against a peer in rounds of one run: the sides
// take turns at going first, and a ratio is printed only when both sides
// produced the same checksum of what they read.

#include <algorithm>
#include <cstdio>
#include <vector>

// One side's round: the seconds it took and a checksum of the values it got.
struct Lado_Rodada {
    double segundos = 0;
    long long soma = 0;
};

struct Rodadas {
    std::vector<double> razoes;  // ours/theirs, round by round
    double nossos = 0, deles = 0;
    long long soma_nossos = 0, soma_deles = 0;
};

// `rounds` rounds of ours() and theirs() (each returning a Lado_Rodada); ours
// runs first in the even rounds, theirs in the odd ones, so that neither side
// always finds the caches and the peer warmed by the other.
template <class Nosso, class Deles>
Rodadas Rodadas_Alternadas(int rounds, Nosso ours, Deles theirs) {
    Rodadas r;
    for (int i = 0; i < rounds; ++i) {
        Lado_Rodada a, b;
        if (i % 2 == 0) {
            a = ours();
            b = theirs();
        } else {
            b = theirs();
            a = ours();
        }
        r.nossos += a.segundos;
        r.deles += b.segundos;
        r.soma_nossos += a.soma;
        r.soma_deles += b.soma;
        r.razoes.push_back(a.segundos / b.segundos);
    }
    return r;
}

// Prints both checksums, the ratio of the totals, the spread of the round
// ratios and, as the last line, ratio=<median of the round ratios>. The median:
// a burst of load on a shared machine spoils one pair of rounds, not the
// figure. Checksums that differ print no ratio and give false.
inline bool Imprime_Razao(const Rodadas& r) {
    std::printf("checksum ours %lld, theirs %lld\n", r.soma_nossos, r.soma_deles);
    if (r.razoes.empty())
        return false;
    if (r.soma_nossos != r.soma_deles) {
        std::fprintf(stderr, "the two sides read different values: no ratio\n");
        return false;
    }
    std::vector<double> v = r.razoes;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size();
    const double median = m % 2 ? v[m / 2] : (v[m / 2 - 1] + v[m / 2]) / 2;
    std::printf("ratio of the totals %.3f; round ratios %.3f .. %.3f\n", r.nossos / r.deles, v.front(), v.back());
    std::printf("ratio=%.3f\n", median);
    return true;
}
