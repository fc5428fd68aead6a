#pragma once
// Batches waiting for the database, oldest first, bounded in rows: beyond the
// bound the oldest rows are handed back, for the kept-rows file.

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

#include "journal/order_journal.hpp"

namespace ostrelin::tui {

struct ReceivedBatch {
    log_message::Batch batch;
    // When it reached the journal: the time its rows keep when they cannot
    // be written now.
    std::chrono::system_clock::time_point received;
};

class PendingBatches {
public:
    explicit PendingBatches(std::size_t max_rows) : max_rows_(max_rows) {}

    // Queues the batch; the oldest rows beyond the bound come back.
    std::vector<ReceivedBatch> push(ReceivedBatch batch);
    bool empty() const { return batches_.empty(); }
    const log_message::Batch& front() const { return batches_.front().batch; }
    // The oldest batches up to `max_rows` rows in all, at least one.
    std::vector<const log_message::Batch*> front_group(std::size_t max_rows) const;
    void pop(std::size_t count = 1);
    // Everything still queued, oldest first; the queue is empty afterwards.
    std::vector<ReceivedBatch> take_all();
    std::size_t rows() const { return rows_; }

private:
    std::size_t max_rows_;
    std::deque<ReceivedBatch> batches_;
    std::size_t rows_ = 0;
};

}  // namespace ostrelin::tui
