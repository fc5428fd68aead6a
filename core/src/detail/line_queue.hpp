#pragma once
// The standard-error buffer of a pipe or socket: whole lines up to a byte
// capacity; when a line does not fit, the oldest lines go and are counted,
// and whoever takes next is told how many went.

#include <cstddef>
#include <deque>
#include <string>

namespace ostrelin {

class LineQueue {
public:
    explicit LineQueue(std::size_t capacity) : capacity_(capacity) {}

    // Drops the oldest lines until `line` fits; a line longer than the whole
    // capacity is dropped itself.
    void push(std::string line);

    // Appends to `out` the note on lines dropped since the last take (when
    // any were), then the oldest lines: at least one, more while `out` stays
    // within `limit` bytes.
    void take(std::string& out, std::size_t limit);

    // Nothing to take: no line and no note.
    bool empty() const { return lines_.empty() && dropped_ == 0; }
    std::size_t bytes() const { return bytes_; }
    void clear();

private:
    std::size_t capacity_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace ostrelin
