/*
 * Holds received batches in arrival order, with a running count of their rows kept at or below
 * max_rows_. push sheds the oldest rows past that cap and hands them back. front_group picks a run
 * of batches from the front for one write, and pop drops that many once they are dealt with.
 * take_all empties the queue.
 */
#include "journal/detail/pending_batches.hpp"

#include <algorithm>
#include <iterator>

namespace ostrelin::tui {

std::vector<ReceivedBatch> PendingBatches::push(ReceivedBatch batch) {
    std::vector<ReceivedBatch> over;
    // An empty batch is not queued.
    if (batch.batch.orders.empty()) return over;
    rows_ += batch.batch.orders.size();
    batches_.push_back(std::move(batch));
    // Example: with max_rows_ 100 and 90 rows held, a pushed batch of 30 makes rows_ 120, so 20
    // rows must go. An oldest batch of 50 has its first 20 moved out into a part and keeps 30; an
    // oldest batch of 15 is handed back whole, and 5 more are cut from the next.
    while (rows_ > max_rows_) {
        ReceivedBatch& oldest = batches_.front();
        std::vector<SharedOrder>& orders = oldest.batch.orders;
        const std::size_t cut = std::min(orders.size(), rows_ - max_rows_);
        rows_ -= cut;
        if (cut == orders.size()) {
            over.push_back(std::move(oldest));
            batches_.pop_front();
            continue;
        }
        ReceivedBatch part{{oldest.batch.account_id, {}}, oldest.received};
        const auto end = orders.begin() + static_cast<std::ptrdiff_t>(cut);
        part.batch.orders.assign(std::make_move_iterator(orders.begin()),
                                 std::make_move_iterator(end));
        orders.erase(orders.begin(), end);
        over.push_back(std::move(part));
    }
    return over;
}

std::vector<const log_message::Batch*> PendingBatches::front_group(std::size_t max_rows) const {
    std::vector<const log_message::Batch*> group;
    std::size_t rows = 0;
    for (const ReceivedBatch& received : batches_) {
        const log_message::Batch& batch = received.batch;
        // The first batch is always taken, even when it alone holds more than max_rows.
        if (!group.empty() && rows + batch.orders.size() > max_rows) break;
        group.push_back(&batch);
        rows += batch.orders.size();
    }
    return group;
}

void PendingBatches::pop(std::size_t count) {
    // Stops early once the queue is empty, so a count larger than the queue does no harm.
    for (; count > 0 && !batches_.empty(); --count) {
        rows_ -= batches_.front().batch.orders.size();
        batches_.pop_front();
    }
}

std::vector<ReceivedBatch> PendingBatches::take_all() {
    std::vector<ReceivedBatch> all(std::make_move_iterator(batches_.begin()),
                                   std::make_move_iterator(batches_.end()));
    batches_.clear();
    rows_ = 0;
    return all;
}

}  // namespace ostrelin::tui
