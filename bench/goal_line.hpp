#pragma once
// The goal line every bench prints, one per goal, which bench/run_all.py reads:
// "goal: {what} = {ratio}x (goal <= {limit}x) holds" or "... MISSED".

#include <cstdio>
#include <string_view>

namespace ostrelin::bench {

// True when the goal holds.
inline bool print_goal(std::string_view what, double ratio, double limit) {
    const bool holds = ratio <= limit;
    std::printf("goal: %.*s = %.2fx (goal <= %gx) %s\n", static_cast<int>(what.size()), what.data(),
                ratio, limit, holds ? "holds" : "MISSED");
    return holds;
}

}  // namespace ostrelin::bench
