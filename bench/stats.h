// Medians and spreads for the benchmarks' printed figures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench_stats {

// The p-quantile (0..1), interpolated between neighbours.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

inline double Median(const std::vector<double>& v) { return Percentile(v, 0.5); }

}  // namespace bench_stats
