/*
 * A rectangle of terminal cells with 16-bit position and size. Its edges and area are computed in
 * 32 bits, so x + width does not wrap past 65535. The methods return new rectangles; an empty
 * result keeps a position with zero size.
 */
#pragma once
// A rectangle of terminal cells.

#include <algorithm>
#include <cstdint>

namespace ostrelin::term {

struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
    constexpr bool empty() const { return width == 0 || height == 0; }
    constexpr std::uint32_t right() const { return std::uint32_t{x} + width; }
    constexpr std::uint32_t bottom() const { return std::uint32_t{y} + height; }

    // The overlap runs from the larger starts to the smaller ends. Example: {0,0,5,5} with
    // {3,3,5,5} gives {3,3,2,2}; no overlap gives a zero size at (x0, y0).
    constexpr Rect intersection(const Rect& o) const {
        const std::uint32_t x0 = std::max(x, o.x);
        const std::uint32_t y0 = std::max(y, o.y);
        const std::uint32_t x1 = std::min(right(), o.right());
        const std::uint32_t y1 = std::min(bottom(), o.bottom());
        if (x1 <= x0 || y1 <= y0)
            return {static_cast<std::uint16_t>(x0), static_cast<std::uint16_t>(y0), 0, 0};
        return {static_cast<std::uint16_t>(x0), static_cast<std::uint16_t>(y0),
                static_cast<std::uint16_t>(x1 - x0), static_cast<std::uint16_t>(y1 - y0)};
    }

    // The rectangle with `n` cells taken off every side (empty when too small).
    constexpr Rect shrink(std::uint16_t n) const {
        // 2 * n is computed as int, so it does not wrap. Width 4 with n = 2 gives an empty
        // rectangle at (x+2, y+2), its position capped at 0xffff.
        if (width <= 2 * n || height <= 2 * n) {
            return {static_cast<std::uint16_t>(std::min<std::uint32_t>(x + n, 0xffff)),
                    static_cast<std::uint16_t>(std::min<std::uint32_t>(y + n, 0xffff)), 0, 0};
        }
        return {static_cast<std::uint16_t>(x + n), static_cast<std::uint16_t>(y + n),
                static_cast<std::uint16_t>(width - 2 * n),
                static_cast<std::uint16_t>(height - 2 * n)};
    }

    // Row `i` of this rectangle (empty below the bottom).
    constexpr Rect row(std::uint16_t i) const {
        // A row past the bottom has zero height at the rectangle's top y.
        if (i >= height) return {x, y, width, 0};
        return {x, static_cast<std::uint16_t>(y + i), width, 1};
    }

    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace ostrelin::term
