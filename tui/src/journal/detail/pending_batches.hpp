#pragma once
// Batches waiting for the database, oldest first, bounded in rows: beyond the
// bound the oldest rows are dropped and counted.

#include <cstddef>
#include <deque>
#include <vector>

#include "journal/order_journal.hpp"

namespace ostrelin::tui {

class PendingBatches {
public:
    explicit PendingBatches(std::size_t max_rows) : max_rows_(max_rows) {}

    void push(log_message::Batch batch);
    bool empty() const { return batches_.empty(); }
    const log_message::Batch& front() const { return batches_.front(); }
    // The oldest batches up to `max_rows` rows in all, at least one.
    std::vector<const log_message::Batch*> front_group(std::size_t max_rows) const;
    void pop(std::size_t count = 1);
    std::size_t rows() const { return rows_; }
    // Rows dropped so far to stay within the bound.
    std::size_t dropped() const { return dropped_; }

private:
    std::size_t max_rows_;
    std::deque<log_message::Batch> batches_;
    std::size_t rows_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace ostrelin::tui
