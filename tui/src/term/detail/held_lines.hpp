#pragma once
// A fixed-size buffer of output lines that keeps the newest ones: when full,
// whole lines are dropped from the front and counted. Nothing allocates after
// construction, so a fatal-error handler may read it.

#include <cstddef>
#include <memory>
#include <string_view>

namespace ostrelin::term {

class HeldLines {
public:
    explicit HeldLines(std::size_t capacity);

    // Bytes as they came; a line may arrive in several pieces.
    void append(std::string_view bytes);

    // Lines dropped to make room (a line cut at the front counts as dropped).
    std::size_t dropped() const { return dropped_; }
    std::size_t size() const { return size_; }

    // Calls `write(const char*, std::size_t)` with the held bytes in order, in
    // at most two pieces.
    template <class Write>
    void for_each_piece(Write&& write) const {
        const std::size_t first = std::min(size_, capacity_ - head_);
        if (first > 0) write(data_.get() + head_, first);
        if (size_ > first) write(data_.get(), size_ - first);
    }

private:
    // Drops whole lines from the front until `needed` bytes are free.
    void make_room(std::size_t needed);
    char at(std::size_t offset) const { return data_[(head_ + offset) % capacity_]; }

    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace ostrelin::term
