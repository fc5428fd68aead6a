#include "term/buffer.hpp"

#include "term/char_width.hpp"
#include "util/utf8.hpp"

namespace ostrelin::term {

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

void Buffer::resize(Rect area) {
    area_ = area;
    cells_.assign(area.area(), Cell{});
}

void Buffer::reset() {
    for (Cell& c : cells_) {
        c.symbol.assign(1, ' ');
        c.style = Style{};
    }
}

Cell* Buffer::cell(std::uint32_t x, std::uint32_t y) {
    if (x < area_.x || y < area_.y || x >= area_.right() || y >= area_.bottom()) return nullptr;
    return &cells_[(y - area_.y) * area_.width + (x - area_.x)];
}

const Cell* Buffer::cell(std::uint32_t x, std::uint32_t y) const {
    return const_cast<Buffer*>(this)->cell(x, y);
}

std::uint32_t Buffer::set_string(std::uint32_t x, std::uint32_t y, std::string_view text,
                                 Style style, std::uint32_t max_width) {
    if (y < area_.y || y >= area_.bottom() || x >= area_.right()) return x;
    const std::uint32_t limit =
        std::min<std::uint64_t>(area_.right(), std::uint64_t{x} + max_width);
    Cell* last = nullptr;
    while (!text.empty()) {
        const Utf8Step step = next_char_lossy(text);
        // A lone malformed byte is drawn as the replacement character.
        const std::string_view bytes = step.ch == 0xfffd && step.length == 1
                                           ? std::string_view{"\xef\xbf\xbd"}
                                           : text.substr(0, step.length);
        text.remove_prefix(step.length);
        const int w = char_width(step.ch);
        if (w < 0) continue;
        if (w == 0) {
            if (last) last->symbol.append(bytes);
            continue;
        }
        if (x + static_cast<std::uint32_t>(w) > limit) break;
        if (x >= area_.x) {
            Cell* c = cell(x, y);
            c->symbol.assign(bytes);
            c->style = c->style.patch(style);
            for (int i = 1; i < w; ++i) {
                Cell* cover = cell(x + i, y);
                cover->symbol.assign(1, ' ');
                cover->style = cover->style.patch(style);
            }
            last = c;
        }
        x += static_cast<std::uint32_t>(w);
    }
    return x;
}

void Buffer::set_style(Rect rect, Style style) {
    const Rect r = rect.intersection(area_);
    for (std::uint32_t y = r.y; y < r.bottom(); ++y) {
        for (std::uint32_t x = r.x; x < r.right(); ++x) {
            Cell* c = cell(x, y);
            c->style = c->style.patch(style);
        }
    }
}

void Buffer::clear(Rect rect) {
    const Rect r = rect.intersection(area_);
    for (std::uint32_t y = r.y; y < r.bottom(); ++y) {
        for (std::uint32_t x = r.x; x < r.right(); ++x) {
            Cell* c = cell(x, y);
            c->symbol.assign(1, ' ');
            c->style = Style{};
        }
    }
}

}  // namespace ostrelin::term
