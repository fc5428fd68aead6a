#include "journal/detail/pending_batches.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrelin::tui {
namespace {

log_message::Batch batch(const std::vector<std::string>& ids) {
    log_message::Batch b{"A1", {}};
    for (const std::string& id : ids) {
        Order o;
        o.orderId = id;
        b.orders.push_back(o);
    }
    return b;
}

std::vector<std::string> ids(PendingBatches& pending) {
    std::vector<std::string> out;
    while (!pending.empty()) {
        for (const Order& o : pending.front().orders) out.push_back(*o.orderId);
        pending.pop();
    }
    return out;
}

// Beyond the bound the oldest rows go, also from inside a batch.
TEST(PendingBatches, DropsTheOldestRowsBeyondTheBound) {
    struct Case {
        std::vector<std::vector<std::string>> pushed;
        std::vector<std::string> kept;
        std::size_t dropped;
    };
    const Case cases[] = {
        {{{"a", "b"}, {"c"}}, {"a", "b", "c"}, 0},
        {{{"a", "b"}, {"c", "d"}}, {"b", "c", "d"}, 1},
        {{{"a"}, {"b"}, {"c", "d", "e"}}, {"c", "d", "e"}, 2},
        {{{"a"}, {"b", "c", "d", "e"}}, {"c", "d", "e"}, 2},
        {{{"a"}, {}, {"b"}}, {"a", "b"}, 0},
    };
    for (const Case& c : cases) {
        PendingBatches pending(3);
        for (const auto& pushed : c.pushed) pending.push(batch(pushed));
        EXPECT_EQ(pending.dropped(), c.dropped);
        EXPECT_EQ(pending.rows(), c.kept.size());
        EXPECT_EQ(ids(pending), c.kept);
        EXPECT_EQ(pending.rows(), 0u);
    }
}

}  // namespace
}  // namespace ostrelin::tui
