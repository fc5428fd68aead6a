#pragma once

#include <cstdio>
#include <string_view>

namespace ostrelin::bench {

// One goal as the bench script reads it: "holds" or "MISSED" ends the line.
inline void print_goal(std::string_view what, double ratio, double limit) {
    std::printf("goal: %.*s = %.2fx (goal <= %gx) %s\n", static_cast<int>(what.size()), what.data(),
                ratio, limit, ratio <= limit ? "holds" : "MISSED");
}

}  // namespace ostrelin::bench
