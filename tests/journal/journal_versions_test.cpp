// One row per order and version, for IBKR's orders too, which come without
// a version: the journal numbers them, and an update that repeats the newest
// row of its order is not journaled again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/journal_fixture.hpp"

namespace ostrelin::tui {
namespace {

using ::testing::ElementsAre;
using namespace journal_test;

using JournalVersions = JournalFixture;

// An order as the IBKR adapter sends it: no version, and before its status
// has come, no filled or remaining quantity.
Order ibkr_order(const std::string& id, const std::string& status,
                 std::optional<double> filled = std::nullopt) {
    Order o = order(id, std::nullopt, status);
    o.account = "DU1";
    o.instrument = "AAPL";
    o.side = "BUY";
    o.type = "LIMIT";
    o.quantity = 100.0;
    o.limitPrice = 189.5;
    o.filledQuantity = filled;
    if (filled) o.remainingQuantity = 100.0 - *filled;
    return o;
}

// The IBKR adapter sends every open order again at a connect, at each
// account switch, at r and after each 1101 notice, first as the open order
// alone, then with its status: none of these replays adds a row, only news
// does, with the next version of its order.
TEST_F(JournalVersions, IbkrReplaysOfTheSameOrdersAddNoRows) {
    const OrderBatch open_only{"DU1",
                               {ibkr_order("5", "Submitted"), ibkr_order("100", "PreSubmitted")}};
    const OrderBatch with_status{
        "DU1", {ibkr_order("5", "Submitted", 0.0), ibkr_order("100", "PreSubmitted", 0.0)}};
    // A connect, two switches, r, then d.
    journal({open_only, with_status, open_only, with_status, open_only, with_status, open_only});
    // c again, a fill, then three 1101 notices.
    const OrderBatch filled{"DU1", {ibkr_order("5", "Filled", 100.0)}};
    journal({open_only,
             with_status,
             filled,
             {"DU1", {ibkr_order("5", "Filled")}},
             filled,
             filled,
             filled});

    EXPECT_THAT(
        query(path, "SELECT order_id, version, status, filled_quantity FROM orders ORDER BY id"),
        ElementsAre(ElementsAre("5", "1", "Submitted", std::nullopt),
                    ElementsAre("100", "1", "PreSubmitted", std::nullopt),
                    ElementsAre("5", "2", "Submitted", "0.0"),
                    ElementsAre("100", "2", "PreSubmitted", "0.0"),
                    ElementsAre("5", "3", "Filled", "100.0")));
}

// The first version the journal gives an order follows every row
// orders.db already holds for its id (another day's, the other broker's),
// so none of them is replaced; DXtrade's own versions stay as they come.
TEST_F(JournalVersions, AVersionFollowsTheRowsOrdersDbHoldsForTheOrder) {
    std::filesystem::create_directories(path.parent_path());
    execute(path, create_orders_table_sql() +
                      "INSERT INTO orders (logged_at, account_id, order_id, version, status) "
                      "VALUES ('2026-03-03 10:00:00', 'D1', '5', 7, 'FILLED'), "
                      "('2026-03-03 10:00:01', 'DU1', '5', NULL, 'Cancelled');");
    journal({{"DU1", {ibkr_order("5", "Submitted")}},
             {"D1", {order("5", 3, "WORKING")}},
             {"DU1", {ibkr_order("5", "Filled", 100.0)}}});
    EXPECT_THAT(
        query(path,
              "SELECT logged_at < '2026-03-04', order_id, version, status "
              "FROM orders ORDER BY id"),
        ElementsAre(ElementsAre("1", "5", "7", "FILLED"),
                    ElementsAre("1", "5", std::nullopt, "Cancelled"),
                    ElementsAre("0", "5", "8", "Submitted"), ElementsAre("0", "5", "3", "WORKING"),
                    ElementsAre("0", "5", "9", "Filled")));
}

// An update equal to the newest row but for its time leaves that row as it
// was: same id, same logged_at.
TEST_F(JournalVersions, ARepeatKeepsTheRowItRepeats) {
    std::filesystem::create_directories(path.parent_path());
    journal({{"DU1", {ibkr_order("5", "Submitted")}}});
    execute(path, "UPDATE orders SET logged_at = '2026-03-03 10:00:00';");
    journal({{"DU1", {ibkr_order("5", "Submitted")}}});
    EXPECT_THAT(query(path, "SELECT id, version, logged_at FROM orders"),
                ElementsAre(ElementsAre("1", "1", "2026-03-03 10:00:00")));
}

}  // namespace
}  // namespace ostrelin::tui
