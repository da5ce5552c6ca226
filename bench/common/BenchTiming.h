// Interleaved, repeated timing of a figure and its baseline: each round runs
// both for the same time slice, and the medians are compared.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// Operations per second of `op` over about `seconds`.
inline double rate(const std::function<void()> &op, double seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long count = 0;
    double elapsed = 0;
    do {
        op();
        count++;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return count / elapsed;
}

// The middle value of a non-empty set of samples.
template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Pair {
    double figure;
    double baseline;
};

// Medians of `rounds` interleaved rates; the first round of each is a warm-up.
inline Pair compare(const std::function<double()> &figure, const std::function<double()> &baseline, int rounds = 7)
{
    figure();
    baseline();
    std::vector<double> a, b;
    for (int i = 0; i < rounds; i++) {
        a.push_back(figure());
        b.push_back(baseline());
    }
    return {median(a), median(b)};
}

inline void report(const char *what, const char *unit, const char *baselineName, Pair p)
{
    std::printf("%s: %.1f %s, %s %.1f %s, ratio %.2f\n", what, p.figure, unit, baselineName, p.baseline, unit,
                p.figure / p.baseline);
    std::fflush(stdout);
}

}  // namespace bench
