// The tables' selection across turns: it stays on the same order (by order
// key) or position (by uid, else position code, else symbol) while rows
// come, go and move, and goes with its row when the row leaves, so the keys
// act only on what is highlighted.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

// Builds an order through the shared `order` helper and then sets its instrument, so a row has a
// symbol that the active symbol can follow. A `nullopt` time gives an order with no timestamp; the
// status defaults to WORKING.
Order timed(std::string id, std::string symbol, std::optional<std::string> time,
            std::string status = "WORKING") {
    Order o = order(std::move(id), std::move(status), std::move(time));
    o.instrument = std::move(symbol);
    return o;
}

// One order-table case: the snapshot shown first, the row selected in it, the snapshot that
// arrives next, and the order id expected to be highlighted afterwards (`nullopt` for none).
struct OrderCase {
    const char* name;
    std::vector<Order> before;
    std::size_t selected_row;
    std::vector<Order> arriving;
    std::optional<std::string> selected_after;
};

class OrderSelection : public ::testing::TestWithParam<OrderCase> {};

// Focusing the orders table makes its selection the one the keys act on. The extra turn after
// `select` lets the app tie the highlighted row to its order before the arrival turn reorders the
// rows.
TEST_P(OrderSelection, StaysOnTheSelectedOrder) {
    const OrderCase& c = GetParam();
    Turns t;
    t.f.inside.focus_orders() = true;
    t.orders(c.before);
    t.turn();
    t.f.inside.orders_table().select(c.selected_row);
    t.turn();
    t.orders(c.arriving);
    t.turn();
    EXPECT_EQ(t.selected_order_id(), c.selected_after);
}

// Rows are newest first. NewerOrderAbove: A (10:00) is row 0 and B (09:00) is row 1. C (11:00) and
// D (12:00) land above, which pushes A to row 2, and the highlight stays on A.
// SelectedOrderMovesUp: B comes back FILLED at 11:00 and jumps to row 0, and it stays highlighted.
// OtherOrderMovesBelow: A drops to 08:00 below B, and B stays highlighted. TimelessOrdersBeside:
// row 1 of 7 and 12 is 7, which the expected id bears out, and 9 and 30 arriving do not move the
// highlight off it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderSelection,
    ::testing::Values(OrderCase{"NewerOrderAbove",
                                {timed("A", "AAPL", "2026-03-02T10:00:00Z"),
                                 timed("B", "MSFT", "2026-03-02T09:00:00Z")},
                                0,
                                {timed("C", "MSFT", "2026-03-02T11:00:00Z"),
                                 timed("D", "IBM", "2026-03-02T12:00:00Z")},
                                "A"},
                      OrderCase{"SelectedOrderMovesUp",
                                {timed("A", "AAPL", "2026-03-02T10:00:00Z"),
                                 timed("B", "MSFT", "2026-03-02T09:00:00Z")},
                                1,
                                {timed("B", "MSFT", "2026-03-02T11:00:00Z", "FILLED")},
                                "B"},
                      OrderCase{"OtherOrderMovesBelow",
                                {timed("A", "AAPL", "2026-03-02T10:00:00Z"),
                                 timed("B", "MSFT", "2026-03-02T09:00:00Z")},
                                1,
                                {timed("A", "AAPL", "2026-03-02T08:00:00Z")},
                                "B"},
                      OrderCase{
                          "TimelessOrdersBeside",
                          {timed("7", "AAPL", std::nullopt), timed("12", "MSFT", std::nullopt)},
                          1,
                          {timed("9", "IBM", std::nullopt), timed("30", "IBM", std::nullopt)},
                          "7"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pass feeds the same three timeless orders one per turn, in a different order, into a fresh
// `Turns`. All three end up listed, so every `orders` call adds to or updates what is held. Equal
// results across the passes show that their order depends on the ids alone, not on when they came.
TEST(OrderSelection, TimelessOrdersKeepOneOrderWhateverTheArrival) {
    std::vector<std::vector<std::string>> seen;
    for (const std::vector<std::string>& arrival :
         {std::vector<std::string>{"9", "10", "2"}, {"2", "9", "10"}, {"10", "2", "9"}}) {
        Turns t;
        for (const std::string& id : arrival) {
            t.orders({timed(id, "AAPL", std::nullopt)});
            t.turn();
        }
        // A status change on order 9 with still no time leaves its place among the rows unchanged.
        t.orders({timed("9", "AAPL", std::nullopt, "FILLED")});
        t.turn();
        std::vector<std::string> rows;
        for (const Order& o : t.f.app.sorted_orders()) rows.push_back(*o.orderId);
        seen.push_back(rows);
    }
    EXPECT_EQ(seen[0], (std::vector<std::string>{"10", "9", "2"}));
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

// D is the newest row, so it sorts first and B moves from row 1 to row 2. The selection index
// follows B to 2. The next Down then goes from B's new row, not from the index the first key set.
TEST(OrderSelection, AKeyMoveBeforeNewRowsIsKept) {
    Turns t;
    t.f.inside.focus_orders() = true;
    t.orders({timed("A", "AAPL", "2026-03-02T10:00:00Z"),
              timed("B", "MSFT", "2026-03-02T09:00:00Z"),
              timed("C", "IBM", "2026-03-02T08:00:00Z")});
    t.turn();
    t.f.named(term::KeyKind::Down);  // no selection yet: row 1, B
    // D arrives in the same turn that takes in the key move. This checks that the move is tied to
    // B before the rows shift.
    t.orders({timed("D", "TSLA", "2026-03-02T12:00:00Z")});
    t.turn();
    EXPECT_EQ(t.selected_order_id(), "B");
    EXPECT_EQ(t.f.app.orders_table().selected, 2u);
    t.f.named(term::KeyKind::Down);
    t.turn();
    EXPECT_EQ(t.selected_order_id(), "C");
}

// Selecting row 1 (B) makes its symbol, MSFT, the active one.
TEST(OrderSelection, AnOrderThatLeavesTakesTheSelectionAndItsSymbol) {
    Turns t;
    t.f.inside.focus_orders() = true;
    t.orders(
        {timed("A", "AAPL", "2026-03-02T10:00:00Z"), timed("B", "MSFT", "2026-03-02T09:00:00Z")});
    t.turn();
    t.f.inside.orders_table().select(1);
    t.turn();
    ASSERT_EQ(t.f.app.active_symbol(), "MSFT");
    // An orders update only adds or updates, so the map is emptied here to make A and B leave. C
    // is then the only row.
    t.f.inside.order_map().clear();
    t.orders({timed("C", "IBM", "2026-03-02T08:00:00Z")});
    t.turn();
    // With B gone, nothing takes its highlight and the active symbol is cleared too. Row 0 now
    // holds C, but it is not selected.
    EXPECT_EQ(t.f.app.orders_table().selected, std::nullopt);
    EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
    // The call count taken before the cancel key shows that `x` with no selection reaches the
    // broker not at all; it only sets the status.
    const std::size_t calls = t.f.broker->calls.size();
    t.f.ch(U'x');
    EXPECT_EQ(t.f.app.status(), "No order selected — use ↑↓ to select");
    EXPECT_EQ(t.f.broker->calls.size(), calls);
    t.f.named(term::KeyKind::Down);
    t.turn();
    EXPECT_EQ(t.selected_order_id(), "C") << "row 1 gone: Down takes the last row";
    EXPECT_EQ(t.f.app.active_symbol(), "IBM");
}

// The `g` hotkey buys 1 at a limit. Both symbols get an ask of 190, so a buy could be priced for
// either one, and only the selection decides which symbol is used.
TEST(OrderSelection, HotkeysAndCancelActOnTheHighlightedOrder) {
    Turns t;
    t.f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
    t.f.inside.focus_orders() = true;
    Quote aapl;
    aapl.symbol = "AAPL";
    aapl.ask = 190.0;
    Quote msft = aapl;
    msft.symbol = "MSFT";
    t.updates.send(update::PriceUpdate{aapl});
    t.updates.send(update::PriceUpdate{msft});
    t.orders({timed("A", "AAPL", "2026-03-02T10:00:00Z")});
    t.turn();
    t.f.inside.orders_table().select(0);
    t.turn();
    // This first `g` buys AAPL, the symbol of the highlighted order A.
    t.f.ch(U'g');
    // The order just placed comes back newest, for another symbol than the selection.
    t.orders({timed("N", "MSFT", "2026-03-02T10:00:01Z")});
    t.turn();
    // N now sits above A and pushes it to row 1. The second `g` still buys AAPL, because the
    // highlight followed A rather than staying on row 0, where N (MSFT) now is.
    t.f.ch(U'g');
    ASSERT_EQ(t.f.broker->orders.size(), 2u);
    EXPECT_EQ(t.f.broker->orders[0].symbol, "AAPL");
    EXPECT_EQ(t.f.broker->orders[1].symbol, "AAPL");
    t.f.ch(U'x');
    // The cancel names order A. The last recorded call shows that the key acted on the highlighted
    // order, not on the newest one.
    EXPECT_EQ(t.f.broker->calls.back(), "cancel_order(A1,A)");
}

// Positions of these symbols, one share each.
std::vector<Position> positions_of(const std::vector<std::string>& symbols) {
    std::vector<Position> positions;
    for (const std::string& s : symbols) positions.push_back(position(s, 1));
    return positions;
}

// Row `row` of `before` selected, then a snapshot of `after` taken in.
void select_then_replace(Turns& t, const std::vector<std::string>& before, std::size_t row,
                         const std::vector<std::string>& after) {
    t.positions(positions_of(before));
    t.turn();
    // The turn between `select` and the next snapshot lets the app record which position the row
    // holds. The snapshot's effect is then judged against that position.
    t.f.inside.positions_table().select(row);
    t.turn();
    t.positions(positions_of(after));
    t.turn();
}

// `row_after` is the index expected to be highlighted once `after` is taken in; `nullopt` means no
// row is highlighted.
struct PositionCase {
    const char* name;
    std::vector<std::string> before;
    std::size_t selected_row;
    std::vector<std::string> after;
    std::optional<std::size_t> row_after;
};

class PositionSelection : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionSelection, StaysOnTheSelectedSymbol) {
    const PositionCase& c = GetParam();
    Turns t;
    select_then_replace(t, c.before, c.selected_row, c.after);
    EXPECT_EQ(t.f.app.positions_table().selected, c.row_after);
}

// Rows keep the snapshot's order. RowInsertedAbove: MSFT goes from row 1 to row 2. Reordered: AAPL
// goes from row 0 to row 2. RowRemovedAbove: IBM goes from row 2 to row 1.
// GoneWhileAnotherTakesItsIndex: MSFT leaves, and IBM, now at index 1, is not selected in its
// place. GoneFromTheEnd and AllGone clear the selection as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionSelection,
    ::testing::Values(
        PositionCase{"RowInsertedAbove", {"AAPL", "MSFT"}, 1, {"IBM", "AAPL", "MSFT"}, 2},
        PositionCase{"Reordered", {"AAPL", "MSFT", "IBM"}, 0, {"IBM", "MSFT", "AAPL"}, 2},
        PositionCase{"RowRemovedAbove", {"AAPL", "MSFT", "IBM"}, 2, {"MSFT", "IBM"}, 1},
        PositionCase{"SameSymbolsAgain", {"AAPL", "MSFT"}, 1, {"AAPL", "MSFT"}, 1},
        PositionCase{"GoneWhileAnotherTakesItsIndex",
                     {"AAPL", "MSFT", "IBM"},
                     1,
                     {"AAPL", "IBM", "TSLA"},
                     std::nullopt},
        PositionCase{"GoneFromTheEnd", {"AAPL", "MSFT", "IBM"}, 2, {"AAPL", "MSFT"}, std::nullopt},
        PositionCase{"AllGone", {"AAPL"}, 0, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PositionSelection, RefreshKeepsTheSymbolForClose) {
    Turns t;
    t.positions({position("AAPL", 1), position("MSFT", 2)});
    t.turn();
    t.f.inside.positions_table().select(1);
    t.turn();
    // The reply that the refresh key `r` fetches puts IBM above both rows, so MSFT moves from row
    // 1 to row 2.
    t.f.broker->positions_reply =
        std::vector<Position>{position("IBM", 3), position("AAPL", 1), position("MSFT", 2)};
    t.f.ch(U'r');
    t.turn();
    // The highlight follows MSFT to its new row, and the close then names MSFT. Before the refresh
    // that row held AAPL.
    EXPECT_EQ(t.selected_symbol(), "MSFT");
    t.f.ch(U'x');
    EXPECT_EQ(t.f.broker->calls.back(), "close_position(A1,,MSFT)");
    EXPECT_EQ(t.f.app.active_symbol(), "MSFT");
}

// The fault seen: TSLA selected, TSLA closed elsewhere, and the next hotkey
// bought the neighbour that moved up into TSLA's row.
TEST(PositionSelection, AClosedPositionTakesItsSymbolFromTheHotkeys) {
    Turns t;
    t.f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
    // Every symbol has an ask, so the refusal below comes from having no active symbol, not from a
    // missing quote.
    for (const char* symbol : {"AAPL", "TSLA", "MSFT"}) {
        Quote quote;
        quote.symbol = symbol;
        quote.ask = 100.0;
        t.updates.send(update::PriceUpdate{quote});
    }
    t.positions({position("AAPL", 1), position("TSLA", 5), position("MSFT", 2)});
    t.turn();
    t.f.inside.positions_table().select(1);
    t.turn();
    ASSERT_EQ(t.f.app.active_symbol(), "TSLA");
    // TSLA leaves and MSFT moves up into row 1. The selection is cleared rather than handed to
    // MSFT.
    t.positions({position("AAPL", 1), position("MSFT", 2)});
    t.turn();
    EXPECT_EQ(t.f.app.positions_table().selected, std::nullopt);
    EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
    const std::size_t calls = t.f.broker->calls.size();
    // Both the hotkey and the close key are refused with a status, and the unchanged call count
    // shows that nothing was sent.
    t.f.ch(U'g');
    EXPECT_EQ(t.f.app.status(), "No active symbol — navigate to a position or order first");
    t.f.ch(U'x');
    EXPECT_EQ(t.f.app.status(), "No position selected — use ↑↓ to select");
    EXPECT_EQ(t.f.broker->calls.size(), calls);
}

// Two positions of one symbol are two rows: the highlight follows the
// position (by uid, else position code), and when the highlighted one goes
// nothing takes its place, not even the other position of its symbol.
TEST(PositionSelection, TwoPositionsOfOneSymbolAreTwoRows) {
    Turns t;
    // Shift+X closes the active symbol's position, so it depends on the active symbol rather than
    // on the highlighted row.
    t.f.inside.set_hotkeys({{"X", "close_position", {}, {}}});
    // Both AAPL positions are told apart only by their identity fields: `longer` by its uid,
    // `shorter` by its `PositionKey`. TSLA has neither, so it is matched by its symbol.
    Position longer = position("AAPL", 100);
    longer.uid = "U-L";
    Position shorter = position("AAPL", -20);
    shorter.positionKey = PositionKey{std::nullopt, "PC-S"};
    const Position tsla = position("TSLA", -50);
    t.positions({longer, shorter, tsla});
    t.turn();
    // Row 1 is `shorter`. The reorders below move it to row 0 and back, and the highlight follows
    // it each time.
    t.f.inside.positions_table().select(1);
    t.turn();
    t.positions({shorter, tsla, longer});
    t.turn();
    EXPECT_EQ(t.f.app.positions_table().selected, 0u);
    t.positions({longer, shorter, tsla});
    t.turn();
    EXPECT_EQ(t.f.app.positions_table().selected, 1u);

    // `shorter` leaves while `longer`, an AAPL position too, sits at index 1. Even so, the
    // highlight is cleared, as is the active symbol.
    t.positions({tsla, longer});
    t.turn();
    EXPECT_EQ(t.f.app.positions_table().selected, std::nullopt);
    EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
    const std::size_t calls = t.f.broker->calls.size();
    t.f.ch(U'x');
    EXPECT_EQ(t.f.app.status(), "No position selected — use ↑↓ to select");
    t.f.ch(U'X', term::kShift);
    EXPECT_EQ(t.f.app.status(), "No active symbol — navigate to a position or order first");
    EXPECT_EQ(t.f.broker->calls.size(), calls);
}

// After TSLA is selected, Tab moves the focus to the orders table, and the active symbol becomes
// MSFT from order A.
TEST(PositionSelection, ALossInTheOtherTableKeepsTheFocusedSymbol) {
    Turns t;
    t.positions({position("AAPL", 1), position("TSLA", 5)});
    t.orders({timed("A", "MSFT", "2026-03-02T10:00:00Z")});
    t.turn();
    t.f.inside.positions_table().select(1);
    t.f.named(term::KeyKind::Tab);
    t.turn();
    ASSERT_EQ(t.f.app.active_symbol(), "MSFT");
    t.positions({position("AAPL", 1)});
    t.turn();
    // Losing the highlighted TSLA row clears the positions selection. The active symbol belongs to
    // the focused orders table, so it stays MSFT.
    EXPECT_EQ(t.f.app.positions_table().selected, std::nullopt);
    EXPECT_EQ(t.f.app.active_symbol(), "MSFT");
}

// `down` and `up` are the symbols expected after pressing Down or Up when the highlighted row has
// just left.
struct MoveAfterLossCase {
    const char* name;
    std::vector<std::string> before;
    std::size_t selected_row;
    std::vector<std::string> after;
    std::string down;
    std::string up;
};

class MoveAfterLoss : public ::testing::TestWithParam<MoveAfterLossCase> {};

// Each pass starts a fresh `Turns` for one key. Middle: TSLA at row 1 leaves. Down takes the row
// now at index 1 (MSFT) and Up takes the row before it (AAPL). First: row 0 leaves, so Down takes
// TSLA at index 0 and Up wraps to the last row, MSFT. Last: index 2 is past the end of AAPL and
// TSLA, so both keys land on TSLA.
TEST_P(MoveAfterLoss, StartsFromTheLostRow) {
    const MoveAfterLossCase& c = GetParam();
    for (const bool up : {false, true}) {
        Turns t;
        select_then_replace(t, c.before, c.selected_row, c.after);
        ASSERT_EQ(t.f.app.positions_table().selected, std::nullopt);
        t.f.named(up ? term::KeyKind::Up : term::KeyKind::Down);
        t.turn();
        EXPECT_EQ(t.selected_symbol(), up ? c.up : c.down) << (up ? "Up" : "Down");
        // The next move follows the ordinary rules again.
        const std::size_t first = *t.f.app.positions_table().selected;
        t.f.named(term::KeyKind::Down);
        t.turn();
        // The following Down wraps as usual. For example, from row 1 of 2 it goes to (1 + 1) % 2 =
        // 0.
        EXPECT_EQ(t.f.app.positions_table().selected, (first + 1) % c.after.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveAfterLoss,
    ::testing::Values(
        MoveAfterLossCase{"Middle", {"AAPL", "TSLA", "MSFT"}, 1, {"AAPL", "MSFT"}, "MSFT", "AAPL"},
        MoveAfterLossCase{"First", {"AAPL", "TSLA", "MSFT"}, 0, {"TSLA", "MSFT"}, "TSLA", "MSFT"},
        MoveAfterLossCase{"Last", {"AAPL", "TSLA", "MSFT"}, 2, {"AAPL", "TSLA"}, "TSLA", "TSLA"},
        MoveAfterLossCase{"ManyGone", {"A", "B", "C", "D"}, 3, {"A"}, "A", "A"},
        MoveAfterLossCase{
            "ReplacedByOthers", {"AAPL", "TSLA"}, 1, {"IBM", "NVDA", "AMD"}, "NVDA", "IBM"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrelin::testing
