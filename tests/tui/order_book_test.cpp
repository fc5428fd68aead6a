// The order book keeps its rows in display order as orders arrive in small
// and large batches, new or changed, without re-sorting everything.

#include "orders/order_book.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orders/detail/order_sort.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::tui {
namespace {

using testing::order;

std::vector<std::string> row_ids(const OrderBook& book) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < book.size(); ++i) ids.push_back(book.row_key(i));
    return ids;
}

// The display order worked out from scratch: time descending, then numeric-looking
// ids descending (longer first, then bytes).
std::vector<std::string> expected_rows(const std::map<std::string, Order>& latest) {
    std::vector<const Order*> all;
    for (const auto& [key, o] : latest) all.push_back(&o);
    std::ranges::sort(all, [](const Order* a, const Order* b) {
        if (order_sort_key(*a) != order_sort_key(*b))
            return order_sort_key(*b) < order_sort_key(*a);
        const std::string& ka = *a->orderId;
        const std::string& kb = *b->orderId;
        return ka.size() != kb.size() ? ka.size() > kb.size() : kb < ka;
    });
    std::vector<std::string> ids;
    for (const Order* o : all) ids.push_back(*o->orderId);
    return ids;
}

TEST(OrderBook, RowsMatchAFullSortAfterEveryBatch) {
    std::mt19937 random(7);
    OrderBook book;
    std::map<std::string, Order> latest;
    for (int batch = 0; batch < 60; ++batch) {
        // Mostly a few orders, now and then a large batch (a history replay).
        const int count = batch % 10 == 9 ? 300 : static_cast<int>(random() % 5);
        std::vector<Order> orders;
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(random() % 500);
            const unsigned minute = random() % 8;  // few distinct times: many ties
            std::optional<std::string> time;
            if (minute > 0) time = "2026-03-02T10:0" + std::to_string(minute) + ":00Z";
            Order o = order(id, "WORKING", time);
            if (random() % 4 == 0) o.issueTime = "2026-03-02T09:00:00Z";
            orders.push_back(o);
            latest[id] = o;
        }
        book.merge(std::move(orders));
        ASSERT_EQ(row_ids(book), expected_rows(latest)) << "batch " << batch;
    }
    for (const auto& [key, o] : latest) {
        ASSERT_EQ(book.at(key), o);
        ASSERT_EQ(book.row_key(*book.row_of(key)), key);
    }
}

TEST(OrderBook, KeysChainIdsSkipsEmptyKeysAndTheLaterCopyWins) {
    Order chained = order("O1");
    chained.orderChainId = "C1";
    Order empty_chain = order("O2");
    empty_chain.orderChainId = "";
    OrderBook book;
    book.merge({chained, empty_chain, order("O3", "WORKING"), order("O3", "FILLED"), Order{}});
    EXPECT_EQ(row_ids(book), (std::vector<std::string>{"O3", "C1"}));
    EXPECT_EQ(book.at("O3").status, "FILLED");
    EXPECT_FALSE(book.row_of("O2"));
    book.merge(std::vector<Order>{});
    EXPECT_EQ(book.size(), 2u);
    // An arrived order is kept itself, not copied.
    const SharedOrder arrived = std::make_shared<const Order>(order("O4"));
    book.merge(arrived);
    EXPECT_EQ(&book.at("O4"), arrived.get());
    EXPECT_EQ(&book.row(*book.row_of("O4")), arrived.get());
    book.clear();
    EXPECT_TRUE(book.empty());
}

}  // namespace
}  // namespace ostrelin::tui
