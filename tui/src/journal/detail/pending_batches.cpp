#include "journal/detail/pending_batches.hpp"

#include <algorithm>

namespace ostrelin::tui {

void PendingBatches::push(log_message::Batch batch) {
    if (batch.orders.empty()) return;
    rows_ += batch.orders.size();
    batches_.push_back(std::move(batch));
    while (rows_ > max_rows_) {
        std::vector<Order>& oldest = batches_.front().orders;
        const std::size_t cut = std::min(oldest.size(), rows_ - max_rows_);
        oldest.erase(oldest.begin(), oldest.begin() + static_cast<std::ptrdiff_t>(cut));
        rows_ -= cut;
        dropped_ += cut;
        if (oldest.empty()) batches_.pop_front();
    }
}

std::vector<const log_message::Batch*> PendingBatches::front_group(std::size_t max_rows) const {
    std::vector<const log_message::Batch*> group;
    std::size_t rows = 0;
    for (const log_message::Batch& batch : batches_) {
        if (!group.empty() && rows + batch.orders.size() > max_rows) break;
        group.push_back(&batch);
        rows += batch.orders.size();
    }
    return group;
}

void PendingBatches::pop(std::size_t count) {
    for (; count > 0 && !batches_.empty(); --count) {
        rows_ -= batches_.front().orders.size();
        batches_.pop_front();
    }
}

}  // namespace ostrelin::tui
