/*
 * Computes row heights in passes: the base heights from the constraints, then any slack added to
 * one row, then any excess cut. The rows are then stacked from area.y down at full width.
 */
#include "term/layout.hpp"

#include <algorithm>

namespace ostrelin::term {

std::vector<Rect> split_rows(Rect area, std::span<const Constraint> constraints) {
    const std::uint32_t total = area.height;
    std::vector<std::uint32_t> heights;
    heights.reserve(constraints.size());
    std::uint32_t sum = 0;
    for (const Constraint& c : constraints) {
        const std::uint32_t h =
            c.kind == Constraint::Kind::Percentage ? (total * c.value + 50) / 100 : c.value;
        heights.push_back(h);
        sum += h;
    }
    const auto first_min = std::ranges::find(constraints, Constraint::Kind::Min, &Constraint::kind);
    // Example: area 10 with Length 1, Min 2, Length 1 sums to 4, so the Min row grows to 8.
    if (sum < total && !heights.empty()) {
        const auto i =
            first_min != constraints.end() ? first_min - constraints.begin() : heights.size() - 1;
        heights[static_cast<std::size_t>(i)] += total - sum;
    }
    std::uint32_t excess = sum > total ? sum - total : 0;
    // Min rows give up height first, top down, possibly down to zero.
    for (std::size_t i = 0; i < heights.size() && excess > 0; ++i) {
        if (constraints[i].kind != Constraint::Kind::Min) continue;
        const std::uint32_t cut = std::min(excess, heights[i]);
        heights[i] -= cut;
        excess -= cut;
    }
    // Then rows shrink from the bottom up: area 3 with Length 2, Length 2 leaves heights 2 and 1.
    for (std::size_t i = heights.size(); i-- > 0 && excess > 0;) {
        const std::uint32_t cut = std::min(excess, heights[i]);
        heights[i] -= cut;
        excess -= cut;
    }
    std::vector<Rect> rows;
    rows.reserve(heights.size());
    std::uint32_t y = area.y;
    for (const std::uint32_t h : heights) {
        rows.push_back(
            {area.x, static_cast<std::uint16_t>(y), area.width, static_cast<std::uint16_t>(h)});
        y += h;
    }
    return rows;
}

}  // namespace ostrelin::term
