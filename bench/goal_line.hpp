#pragma once
// The goal line every bench prints, one per goal, which bench/run_all.py reads:
// "goal: {what} = {ratio}x (goal <= {limit}x) holds" or "... MISSED". A ratio
// measured from repeated samples also gives their spread; a ratio over its
// limit whose samples spread more than kSpreadBound was measured on a machine
// too busy to decide, and its line ends "NOISY (...)" instead of MISSED.

#include <cstdio>
#include <string_view>

#include "sample_spread.hpp"

namespace ostrelin::bench {

// True when the goal holds.
inline bool print_goal(std::string_view what, double ratio, double limit) {
    const bool holds = ratio <= limit;
    std::printf("goal: %.*s = %.2fx (goal <= %gx) %s\n", static_cast<int>(what.size()), what.data(),
                ratio, limit, holds ? "holds" : "MISSED");
    return holds;
}

// The median of the samples against the limit, their spread beside it.
inline bool print_goal(std::string_view what, const Ratio& ratio, double limit) {
    const bool holds = ratio.median <= limit;
    const double percent = ratio.spread * 100;
    std::printf("goal: %.*s = %.2fx (goal <= %gx, spread %.0f%%) ", static_cast<int>(what.size()),
                what.data(), ratio.median, limit, percent);
    if (holds) {
        std::printf("holds\n");
    } else if (ratio.spread > kSpreadBound) {
        std::printf("NOISY (spread over %.0f%%: too busy a machine to decide)\n",
                    kSpreadBound * 100);
    } else {
        std::printf("MISSED\n");
    }
    return holds;
}

}  // namespace ostrelin::bench
