#pragma once
// Selection and scroll position of a table, kept between frames, with the
// rows it drew last.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "term/buffer.hpp"

namespace ostrelin::term {

// The rows a table drew under one version of its content, so that a frame
// in which the content has not changed copies them instead of building them.
class DrawnRows {
public:
    // Starts a frame showing `count` rows at `width` columns; rows kept under
    // another version or width are forgotten.
    void begin(std::uint64_t version, std::uint16_t width, std::size_t count);
    // Copies row `index` as an earlier frame drew it into `area`; false when
    // it is not kept.
    bool copy(std::size_t index, Buffer& buffer, Rect area) const;
    // Keeps row `index` as drawn in `area`. A row holding graphemes of
    // several characters is not kept: their text lives in the frame's buffer.
    void keep(std::size_t index, const Buffer& buffer, Rect area);

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::optional<std::uint64_t> version_;
    std::uint16_t width_ = 0;
    // Row `index` lives in slot index % the slot count, which is at least
    // the rows shown, so the rows of one frame never share a slot.
    std::vector<std::size_t> slot_rows_;
    std::vector<Cell> cells_;
};

struct TableState {
    std::optional<std::size_t> selected;
    // First row shown; the table widget moves it to keep the selection in view.
    std::size_t offset = 0;
    DrawnRows drawn;

    void select(std::optional<std::size_t> row) {
        selected = row;
        if (!row) offset = 0;
    }
};

}  // namespace ostrelin::term
