#pragma once
// Figures of the benchmarks that pit our code against a peer in alternating
// rounds of one run.

#include <algorithm>
#include <cstdio>
#include <vector>

// Prints the ratio of the totals, the spread of the round-by-round ratios and,
// as the last line, ratio=<median of the round ratios>. The median: a burst of
// load on a shared machine spoils one pair of rounds, not the figure.
inline void Imprime_Razao(std::vector<double> roundRatios, double oursTotal, double theirsTotal) {
    if (roundRatios.empty())
        return;
    std::sort(roundRatios.begin(), roundRatios.end());
    const std::size_t m = roundRatios.size();
    const double median = m % 2 ? roundRatios[m / 2] : (roundRatios[m / 2 - 1] + roundRatios[m / 2]) / 2;
    std::printf("ratio of the totals %.3f; round ratios %.3f .. %.3f\n", oursTotal / theirsTotal, roundRatios.front(),
                roundRatios.back());
    std::printf("ratio=%.3f\n", median);
}
