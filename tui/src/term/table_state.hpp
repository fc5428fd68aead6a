#pragma once
// Selection and scroll position of a table, kept between frames.

#include <cstddef>
#include <optional>

namespace ostrelin::term {

struct TableState {
    std::optional<std::size_t> selected;
    // First row shown; the table widget moves it to keep the selection in view.
    std::size_t offset = 0;

    void select(std::optional<std::size_t> row) {
        selected = row;
        if (!row) offset = 0;
    }
};

}  // namespace ostrelin::term
