/*
 * Follows a selected table row by its key. note records the key whenever the selection moves;
 * settle puts the selection back on that key's row after the rows change, or clears it and
 * remembers the lost index; row_after_loss turns that index into the row an arrow key selects
 * next. note belongs before the rows change and settle after.
 */
#include "app/row_anchor.hpp"

#include <algorithm>

namespace ostrelin::tui {

void RowAnchor::note(const term::TableState& table, std::size_t rows, const KeyOfRow& key_of) {
    if (table.selected == at_) return;
    at_ = table.selected;
    key_ = at_ && *at_ < rows ? key_of(*at_) : std::nullopt;
}

bool RowAnchor::settle(term::TableState& table, std::size_t rows, const KeyOfRow& key_of,
                       const FindRow& find) {
    note(table, rows, key_of);
    bool lost = false;
    if (table.selected) {
        // A row that still holds the key at the same index keeps the selection as it is, and find
        // is not called.
        const bool in_place = *table.selected < rows && key_of(*table.selected) == key_;
        const std::optional<std::size_t> moved = in_place || !key_ ? std::nullopt : find(*key_);
        if (moved) {
            table.select(moved);
        } else if (!in_place) {
            lost_ = *table.selected;
            table.select(std::nullopt);
            lost = true;
        }
    }
    if (table.selected) lost_.reset();
    at_ = table.selected;
    key_ = at_ ? key_of(*at_) : std::nullopt;
    return lost;
}

std::optional<std::size_t> RowAnchor::row_after_loss(bool up, std::size_t rows) const {
    if (!lost_ || rows == 0) return std::nullopt;
    // Example: lost index 3 with 2 rows left gives min(2, 1) = 1 for Up and min(3, 1) = 1 for
    // Down.
    if (up) return *lost_ == 0 ? rows - 1 : std::min(*lost_ - 1, rows - 1);
    return std::min(*lost_, rows - 1);
}

}  // namespace ostrelin::tui
