#pragma once
// A small terminal for tests: it reads the bytes a frame diff writes (cursor
// moves, SGR, text) onto a grid, giving characters the widths tmux gives
// them (glibc's wcwidth, 0 for what it does not know; zero-width characters
// and the character after U+200D join the cell before), so a test can see
// where every cell lands.

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "util/utf8.hpp"

namespace ostrelin::testing {

class TerminalModel {
public:
    TerminalModel(std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), cells_(width * height) {}

    // Characters this terminal draws one column wide whatever wcwidth says,
    // as a terminal that disagrees with the program would.
    void draw_narrow(char32_t ch) { narrow_.insert(ch); }

    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            if (bytes.front() == '\x1b') {
                bytes = escape(bytes);
                continue;
            }
            std::size_t pos = 0;
            const std::optional<char32_t> ch = decode_utf8(bytes, pos);
            if (!ch || *ch < 0x20 || *ch == 0x7f || (*ch >= 0x80 && *ch < 0xa0)) {
                ADD_FAILURE() << "the terminal got a control or malformed byte";
            } else {
                put(*ch, bytes.substr(0, pos));
            }
            bytes.remove_prefix(pos);
        }
    }

    // What cell (x, y) shows; "" for the right half of a wide character.
    const std::string& text(std::uint32_t x, std::uint32_t y) const {
        return cells_[y * width_ + x].text;
    }

private:
    struct Cell {
        std::string text = " ";
    };

    std::string_view escape(std::string_view bytes) {
        if (bytes.size() < 2 || bytes[1] != '[') {
            ADD_FAILURE() << "only CSI sequences are expected";
            return {};
        }
        std::size_t end = 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        if (end == bytes.size()) {
            ADD_FAILURE() << "unfinished CSI sequence";
            return {};
        }
        const std::string params(bytes.substr(2, end - 2));
        if (bytes[end] == 'H') {
            unsigned row = 1, column = 1;
            if (std::sscanf(params.c_str(), "%u;%u", &row, &column) != 2) {
                ADD_FAILURE() << "bad cursor move: " << params;
            }
            y_ = row - 1;
            x_ = column - 1;
            last_ = nullptr;
            joining_ = false;
        } else if (bytes[end] != 'm') {
            ADD_FAILURE() << "unexpected CSI " << bytes[end];
        }
        return bytes.substr(end + 1);
    }

    int width_of(char32_t ch) const {
        static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        const locale_t previous = uselocale(loc);
        const int w = wcwidth(static_cast<wchar_t>(ch));
        uselocale(previous);
        if (w > 0 && narrow_.contains(ch)) return 1;
        return w < 0 ? 0 : w;
    }

    void put(char32_t ch, std::string_view bytes) {
        const int w = width_of(ch);
        if (w == 0 || joining_) {
            if (last_) last_->text.append(bytes);
            joining_ = ch == 0x200d;
            return;
        }
        if (y_ >= height_ || x_ + static_cast<std::uint32_t>(w) > width_) {
            ADD_FAILURE() << "text written past the edge at row " << y_ + 1;
            return;
        }
        // Writing over either half of a wide character wipes the other half.
        if (x_ > 0 && at(x_).text.empty()) at(x_ - 1).text = " ";
        if (x_ + 1 < width_ && at(x_ + 1).text.empty()) at(x_ + 1).text = " ";
        at(x_).text.assign(bytes);
        if (w == 2) {
            if (x_ + 2 < width_ && at(x_ + 2).text.empty()) at(x_ + 2).text = " ";
            at(x_ + 1).text.clear();
        }
        last_ = &at(x_);
        x_ += static_cast<std::uint32_t>(w);
    }

    Cell& at(std::uint32_t x) { return cells_[y_ * width_ + x]; }

    std::uint32_t width_, height_;
    std::vector<Cell> cells_;
    std::set<char32_t> narrow_;
    std::uint32_t x_ = 0, y_ = 0;
    Cell* last_ = nullptr;
    bool joining_ = false;
};

}  // namespace ostrelin::testing
