/*
 * Keeps whole lines within a byte budget, counting each line it has to drop, and reports that
 * count as a note ahead of the next lines taken.
 */
#include "detail/line_queue.hpp"

#include <utility>

#include "log_sink.hpp"

namespace ostrelin {

void LineQueue::push(std::string line) {
    if (line.size() > capacity_) {
        ++dropped_;
        return;
    }
    // The check above guarantees the line fits an empty queue, and bytes_ never exceeds capacity_,
    // so this loop ends and never underflows.
    while (capacity_ - bytes_ < line.size()) {
        bytes_ -= lines_.front().size();
        lines_.pop_front();
        ++dropped_;
    }
    bytes_ += line.size();
    lines_.push_back(std::move(line));
}

void LineQueue::take(std::string& out, std::size_t limit) {
    if (dropped_ > 0) {
        char note[kDroppedLinesNoteSize];
        out.append(note, dropped_lines_note(dropped_, note));
        dropped_ = 0;
    }
    // The first line goes out even when it alone passes `limit`, so each take makes progress.
    bool first = true;
    while (!lines_.empty() && (first || out.size() + lines_.front().size() <= limit)) {
        out += lines_.front();
        bytes_ -= lines_.front().size();
        lines_.pop_front();
        first = false;
    }
}

void LineQueue::clear() {
    lines_.clear();
    bytes_ = 0;
    dropped_ = 0;
}

}  // namespace ostrelin
