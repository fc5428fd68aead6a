#pragma once
// Keeps a table's selection on the same row, known by a key (an order key, a
// symbol), while rows are inserted, removed or reordered, so that a key press
// acts on what was highlighted.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "term/table_state.hpp"

namespace ostrelin::tui {

class RowAnchor {
public:
    // Key of row `index` (below the row count), if it has one.
    using KeyOfRow = std::function<std::optional<std::string>(std::size_t)>;
    // Row holding `key`, if any.
    using FindRow = std::function<std::optional<std::size_t>(const std::string&)>;

    // Before the rows change: when the selection moved since the last settle,
    // the selected row's key becomes the one to follow.
    void note(const term::TableState& table, std::size_t rows, const KeyOfRow& key_of);
    // After the rows changed: the selection goes back to the followed key's
    // row. When that row is gone nothing is selected, so no neighbour takes
    // its place; the result is then true.
    bool settle(term::TableState& table, std::size_t rows, const KeyOfRow& key_of,
                const FindRow& find);
    // The row a move selects while nothing is selected after a loss: Down the
    // row now at the lost index (clamped to the last row), Up the one above it
    // (the last row when the index was 0). nullopt without a loss.
    std::optional<std::size_t> row_after_loss(bool up, std::size_t rows) const;

private:
    std::optional<std::string> key_;
    // The selection as the last note or settle left it.
    std::optional<std::size_t> at_;
    // Index of the selected row that left the table, until a row is selected again.
    std::optional<std::size_t> lost_;
};

}  // namespace ostrelin::tui
