#include "app/row_anchor.hpp"

namespace ostrelin::tui {

namespace {

void clamp(term::TableState& table, std::size_t rows) {
    if (!table.selected || *table.selected < rows) return;
    table.select(rows == 0 ? std::nullopt : std::optional<std::size_t>(rows - 1));
}

}  // namespace

void RowAnchor::note(const term::TableState& table, std::size_t rows, const KeyOfRow& key_of) {
    if (table.selected == at_) return;
    at_ = table.selected;
    key_ = at_ && *at_ < rows ? key_of(*at_) : std::nullopt;
}

void RowAnchor::settle(term::TableState& table, std::size_t rows, const KeyOfRow& key_of,
                       const FindRow& find) {
    note(table, rows, key_of);
    const bool in_place =
        table.selected && *table.selected < rows && key_of(*table.selected) == key_;
    if (key_ && !in_place) {
        if (const std::optional<std::size_t> row = find(*key_)) table.select(row);
    }
    clamp(table, rows);
    at_ = table.selected;
    key_ = at_ ? key_of(*at_) : std::nullopt;
}

}  // namespace ostrelin::tui
