/*
 * Keeps the newest output bytes in a ring of fixed capacity. append makes room through make_room,
 * which drops whole lines from the front and counts each one in dropped_, then copies the new
 * bytes in at most two pieces around the wrap.
 */
#include "term/detail/held_lines.hpp"

#include <algorithm>
#include <cstring>

namespace ostrelin::term {

HeldLines::HeldLines(std::size_t capacity)
    : data_(std::make_unique<char[]>(std::max<std::size_t>(capacity, 1))),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

void HeldLines::make_room(std::size_t needed) {
    // The loop also stops when the buffer is empty, so a need as large as the capacity ends with
    // everything dropped.
    while (capacity_ - size_ < needed && size_ > 0) {
        std::size_t line_end = 0;
        while (line_end < size_ && at(line_end) != '\n') ++line_end;
        // A held piece with no newline counts as one line and goes whole.
        const std::size_t dropped_bytes = std::min(line_end + 1, size_);
        head_ = (head_ + dropped_bytes) % capacity_;
        size_ -= dropped_bytes;
        ++dropped_;
    }
}

void HeldLines::append(std::string_view bytes) {
    if (bytes.size() > capacity_) {
        // Only the newest bytes fit: everything held and the front of these
        // go, from a line start unless the newest line alone is too long.
        std::size_t keep_from = bytes.size() - capacity_;
        if (bytes[keep_from - 1] != '\n') {
            const std::size_t line_end = bytes.find('\n', keep_from);
            // A later line start is used only if bytes remain after it; otherwise the kept tail
            // begins mid-line, and that cut line counts as dropped.
            if (line_end != std::string_view::npos && line_end + 1 < bytes.size()) {
                keep_from = line_end + 1;
            } else {
                ++dropped_;
            }
        }
        make_room(capacity_);
        const std::string_view cut = bytes.substr(0, keep_from);
        // Each newline in the discarded front ends a line that was never held.
        dropped_ += static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n'));
        bytes.remove_prefix(keep_from);
    }
    make_room(bytes.size());
    const std::size_t tail = (head_ + size_) % capacity_;
    const std::size_t first = std::min(bytes.size(), capacity_ - tail);
    std::memcpy(data_.get() + tail, bytes.data(), first);
    std::memcpy(data_.get(), bytes.data() + first, bytes.size() - first);
    size_ += bytes.size();
}

}  // namespace ostrelin::term
