#pragma once
// Splits an area into rows of fixed, minimum or percentage heights.

#include <cstdint>
#include <span>
#include <vector>

#include "term/rect.hpp"

namespace ostrelin::term {

struct Constraint {
    enum class Kind : std::uint8_t { Length, Min, Percentage } kind;
    std::uint16_t value;

    static constexpr Constraint length(std::uint16_t n) { return {Kind::Length, n}; }
    static constexpr Constraint min(std::uint16_t n) { return {Kind::Min, n}; }
    static constexpr Constraint percentage(std::uint16_t p) { return {Kind::Percentage, p}; }
};

// Rows top to bottom, one per constraint, without gaps. Length rows get
// their height and percentage rows that share of the area (rounded); the
// first Min row takes what is left over (the last row when there is none).
// When the area is too small, Min rows give up height first, then rows from
// the bottom up.
std::vector<Rect> split_rows(Rect area, std::span<const Constraint> constraints);

}  // namespace ostrelin::term
