/*
 * Checks that orders_by_account makes one update per account, in the order each account first
 * appears, and files orders whose account is absent or empty under the fallback id it is given.
 */
#include "orders_by_account.hpp"

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

// Only the id and the account are set, so each expectation below can be traced by id alone.
Order order(std::string id, std::optional<std::string> account) {
    Order o;
    o.orderId = std::move(id);
    o.account = std::move(account);
    return o;
}

// Traced: DU2 comes first, holding orders 1 and 4; order 2 (no account), order 3 (DU1) and order 5
// (empty account) all go to DU1 in input order; an empty input gives no updates.
TEST(OrdersByAccount, EachAccountInOrderOfFirstAppearanceAndTheFallbackForNone) {
    const auto updates = orders_by_account({order("1", "DU2"), order("2", std::nullopt),
                                            order("3", "DU1"), order("4", "DU2"), order("5", "")},
                                           "DU1");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].account_id, "DU2");
    ASSERT_EQ(updates[0].orders.size(), 2u);
    EXPECT_EQ(updates[0].orders[0].orderId, "1");
    EXPECT_EQ(updates[0].orders[1].orderId, "4");
    EXPECT_EQ(updates[1].account_id, "DU1");
    ASSERT_EQ(updates[1].orders.size(), 3u);
    EXPECT_EQ(updates[1].orders[0].orderId, "2");
    EXPECT_EQ(updates[1].orders[1].orderId, "3");
    EXPECT_EQ(updates[1].orders[2].orderId, "5");
    EXPECT_TRUE(orders_by_account({}, "DU1").empty());
}

}  // namespace
}  // namespace ostrelin
