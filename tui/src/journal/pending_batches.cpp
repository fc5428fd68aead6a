/*
 * Queues order batches under a cap on their total orders: push skips empty batches, then cuts the
 * oldest orders from the front batch until the total fits, counting each cut in dropped_; pop
 * removes the front batch.
 */
#include "journal/pending_batches.hpp"

#include <algorithm>

namespace ostrelin::tui {

void PendingBatches::push(log_message::Batch batch) {
    if (batch.orders.empty()) return;
    rows_ += batch.orders.size();
    batches_.push_back(std::move(batch));
    while (rows_ > max_rows_) {
        std::vector<Order>& oldest = batches_.front().orders;
        // With a cap of 100, 90 held and 30 pushed, rows_ is 120, so 20 are cut from the front
        // batch, or all of it when it holds fewer.
        const std::size_t cut = std::min(oldest.size(), rows_ - max_rows_);
        oldest.erase(oldest.begin(), oldest.begin() + static_cast<std::ptrdiff_t>(cut));
        rows_ -= cut;
        dropped_ += cut;
        if (oldest.empty()) batches_.pop_front();
    }
}

void PendingBatches::pop() {
    rows_ -= batches_.front().orders.size();
    batches_.pop_front();
}

}  // namespace ostrelin::tui
