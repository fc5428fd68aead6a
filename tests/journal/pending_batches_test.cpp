/*
 * Checks PendingBatches, which holds received order batches up to a bound on the total number of
 * orders. Each push returns the rows that no longer fit, oldest first. When only part of a batch
 * overflows, the batch is cut in two, and every returned piece keeps the receive time of the batch
 * it came from. take_all hands back the rest in arrival order and leaves the holder empty.
 */
#include "journal/detail/pending_batches.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrelin::tui {
namespace {

// Fixed base time; batch i is stamped i seconds later, so a returned row's time shows which push
// it came from.
const auto kReceived = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// Builds one batch holding one order per id, each order with only orderId set.
ReceivedBatch batch(const std::vector<std::string>& ids, int second = 0) {
    ReceivedBatch b{{"A1", {}}, kReceived + std::chrono::seconds(second)};
    for (const std::string& id : ids) {
        Order o;
        o.orderId = id;
        b.batch.orders.push_back(std::make_shared<const Order>(o));
    }
    return b;
}

// Flattens the order ids of all batches, in batch order and then row order.
std::vector<std::string> ids(const std::vector<ReceivedBatch>& batches) {
    std::vector<std::string> out;
    for (const ReceivedBatch& b : batches) {
        for (const SharedOrder& o : b.batch.orders) out.push_back(*o->orderId);
    }
    return out;
}

// Beyond the bound the oldest rows come back, also from inside a batch, with
// the time their batch arrived.
TEST(PendingBatches, HandsBackTheOldestRowsBeyondTheBound) {
    struct Case {
        std::vector<std::vector<std::string>> pushed;
        std::vector<std::string> kept;
        std::vector<std::string> over;
    };
    // With a bound of 3, pushing {a,b} and then {c,d} overflows only a, cut from the front of its
    // batch; an empty batch adds no rows and overflows nothing.
    const Case cases[] = {
        {{{"a", "b"}, {"c"}}, {"a", "b", "c"}, {}},
        {{{"a", "b"}, {"c", "d"}}, {"b", "c", "d"}, {"a"}},
        {{{"a"}, {"b"}, {"c", "d", "e"}}, {"c", "d", "e"}, {"a", "b"}},
        {{{"a"}, {"b", "c", "d", "e"}}, {"c", "d", "e"}, {"a", "b"}},
        {{{"a"}, {}, {"b"}}, {"a", "b"}, {}},
    };
    for (const Case& c : cases) {
        PendingBatches pending(3);
        std::vector<ReceivedBatch> over;
        for (std::size_t i = 0; i < c.pushed.size(); ++i) {
            // Overflow is collected across all pushes in the order it is handed back.
            for (ReceivedBatch& b : pending.push(batch(c.pushed[i], static_cast<int>(i)))) {
                over.push_back(std::move(b));
            }
        }
        for (const ReceivedBatch& b : over) {
            for (const SharedOrder& o : b.batch.orders) {
                const auto pushed_in = std::find_if(c.pushed.begin(), c.pushed.end(), [&](auto& p) {
                    return std::find(p.begin(), p.end(), *o->orderId) != p.end();
                });
                // The expected time comes from the index of the pushed batch that holds this id.
                EXPECT_EQ(b.received,
                          kReceived + std::chrono::seconds(pushed_in - c.pushed.begin()))
                    << *o->orderId;
            }
        }
        EXPECT_EQ(ids(over), c.over);
        EXPECT_EQ(pending.rows(), c.kept.size());
        // take_all must give the kept rows in arrival order and then leave rows() at zero.
        EXPECT_EQ(ids(pending.take_all()), c.kept);
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(pending.rows(), 0u);
    }
}

}  // namespace
}  // namespace ostrelin::tui
