#include "journal/detail/journal_health.hpp"

namespace ostrelin::tui {

void JournalHealth::report(std::string message) {
    std::lock_guard lock(mutex_);
    if (!first_) first_ = std::move(message);
}

std::optional<std::string> JournalHealth::take() {
    std::lock_guard lock(mutex_);
    if (!first_ || taken_) return std::nullopt;
    taken_ = true;
    return first_;
}

}  // namespace ostrelin::tui
