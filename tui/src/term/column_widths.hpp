#pragma once
// How wide each column of a table is drawn, from its share of the width and
// what the rows shown hold.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrelin::term {

struct ColumnNeed {
    // Share of the usable width, in percent.
    std::uint16_t percent = 0;
    // A number is shown whole or not at all, so it is given room first.
    bool number = false;
    // Widest cell among the rows shown, and the header's width.
    std::uint32_t cells = 0;
    std::uint32_t header = 0;
};

// Each column gets its share of `usable` (rounded down). A number column
// whose cells are wider, in column order, takes the width no share holds
// first, then what other columns leave blank (a number column's header
// counts as blank), then width from text columns themselves (the widest
// first, down to nothing), so that numbers are cut only when the row cannot
// hold them all. A number still cut keeps one column for its "…", and the
// width it gives up goes to the numbers it then lets fit, in column order.
// Width no column needs then goes, in column order, to columns whose cells
// or header are cut.
// `widths` is filled, one per column (its memory reused).
void column_widths(std::uint32_t usable, std::span<const ColumnNeed> columns,
                   std::vector<std::uint32_t>& widths);

}  // namespace ostrelin::term
