// An update channel that closes while the broker is held: the header and the
// status line say so until d, and no key starts what the screen cannot follow.

#include <gtest/gtest.h>

#include "tui/draw_fixture.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::Color;
using term::KeyKind;

// Each test starts with the `g` buy hotkey, AAPL as the active symbol and an AAPL quote already
// drained into the state. That quote lets a test see quotes dropped and gives a hotkey buy its
// price.
class StreamEnd : public ::testing::Test {
protected:
    AppFixture f;
    // The test holds the sending end of the channel. `reset` on it closes the channel, which is
    // how each test ends the stream.
    Sender<BrokerUpdate> updates;

    void SetUp() override {
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        f.inside.active_symbol() = "AAPL";
        auto [tx, rx] = make_channel<BrokerUpdate>();
        updates = std::move(tx);
        f.inside.set_stream(std::move(rx));
        Quote quote;
        quote.symbol = "AAPL";
        quote.bid = 190.0;
        quote.ask = 190.11;
        updates.send(update::PriceUpdate{quote});
        // Draining applies what is queued. The assert ensures the quote is in the state before any
        // test relies on it.
        f.app.drain_updates();
        ASSERT_TRUE(f.app.state().quotes.contains("AAPL"));
    }

    // Renders a 100 by 24 screen and returns its top row, where the connection badge is drawn.
    std::string header() {
        const term::Buffer b = render(f.app, 100, 24);
        return row_text(b, 0);
    }
};

// With the channel still open, a drain leaves the stream marked live, and `g` places its order at
// the AAPL ask.
TEST_F(StreamEnd, OpenChannelStaysConnected) {
    f.app.drain_updates();
    EXPECT_FALSE(f.app.stream_ended());
    EXPECT_NE(header().find(" CONNECTED "), std::string::npos) << header();
    f.ch(U'g');
    EXPECT_EQ(f.broker->orders.size(), 1u);
}

// After the close, one drain sets the status, keeps the same broker, empties the quotes and swaps
// the CONNECTED badge for a STREAM ENDED badge drawn white on red.
TEST_F(StreamEnd, ClosedChannelShowsItOnceDropsQuotesAndKeepsTheBroker) {
    updates.reset();
    f.app.drain_updates();
    EXPECT_EQ(f.app.status(), "Stream ended — press d, then c to connect again");
    EXPECT_EQ(f.inside.broker(), f.broker);
    EXPECT_TRUE(f.app.state().quotes.empty());
    const term::Buffer b = render(f.app, 100, 24);
    EXPECT_EQ(row_text(b, 0).find(" CONNECTED "), std::string::npos) << row_text(b, 0);
    EXPECT_EQ(style_of(b, 0, "STREAM ENDED", -1), term::on(Color::White, Color::Red, true));

    // Later turns leave a newer status alone; the badge stays.
    f.inside.status() = "newer";
    f.app.drain_updates();
    EXPECT_EQ(f.app.status(), "newer");
    EXPECT_NE(header().find(" STREAM ENDED "), std::string::npos);

    // `d` clears the ended state and shows DISCONNECTED, so the badge stays until this key.
    f.ch(U'd');
    EXPECT_FALSE(f.app.stream_ended());
    EXPECT_NE(header().find(" DISCONNECTED "), std::string::npos) << header();
}

// Nothing of what these keys start could show: no confirmation, no order
// update, no account change arrives any more.
TEST_F(StreamEnd, KeysThatWouldTradeBlindSendNothing) {
    f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt},
                          {"h", "limit_sell", 1.0, std::nullopt},
                          {"C", "close_half", {}, {}}});
    f.inside.state().accounts = {account("A1", true), account("A2", true)};
    f.inside.state().current_account = account("A1", true);
    f.inside.state().positions = {position("AAPL", 10)};
    updates.reset();
    f.app.drain_updates();
    // Clearing the status before each key makes the stream-ended message fresh for every key.
    // Staying in Normal mode shows that no popup opened. The empty call list, checked after all
    // seven keys, shows that none of them reached the broker.
    for (const char32_t key : {U'b', U's', U'a', U'r', U'g', U'h', U'C'}) {
        f.inside.status().clear();
        f.ch(key);
        EXPECT_EQ(f.app.status(), "Stream ended — press d, then c to connect again")
            << static_cast<char>(key);
        EXPECT_EQ(f.app.mode(), tui::Mode::Normal) << static_cast<char>(key);
    }
    EXPECT_TRUE(f.broker->calls.empty());
}

// The form opened before the close takes the AAPL ask of 190.11 as its price.
TEST_F(StreamEnd, PopupsOpenedBeforeTheEndSendNothingAtEnter) {
    f.inside.state().accounts = {account("A1", true), account("A2", true)};
    f.inside.state().current_account = account("A1", true);
    f.ch(U'b');
    f.type("5");
    ASSERT_EQ(f.app.order_form().price, "190.11");
    updates.reset();
    f.app.drain_updates();
    // Enter in an open order form is refused with the form's message rather than the status line,
    // and no order is placed.
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form().message, "Stream ended — press d, then c to connect again");
    EXPECT_TRUE(f.broker->orders.empty());

    f.named(KeyKind::Esc);
    // The account popup opened after the close is refused too. The only recorded call is the quote
    // subscription, so no order and no account switch was sent.
    f.inside.mode() = tui::Mode::SwitchAccount;
    f.inside.account_index() = 1;
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.status(), "Stream ended — press d, then c to connect again");
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(AAPL)"}));
}

// Cancels and closes reduce risk, so they still go; the status says the
// table cannot show their outcome.
TEST_F(StreamEnd, CancelAndCloseStillGoAndSayTheTableWillNotFollow) {
    f.inside.set_hotkeys({{"X", "close_position", {}, {}}});
    f.inside.state().current_account = account("A1", true);
    f.inside.state().positions = {position("AAPL", 10)};
    f.inside.order_map() = {{"O1", order("O1", "WORKING")}};
    updates.reset();
    f.app.drain_updates();
    // Shift+X closes the active symbol, AAPL, without any row selected. The close still goes out,
    // and the status warns that the table will not follow.
    f.ch(U'X', term::kShift);
    EXPECT_EQ(f.app.status(), "Closing AAPL — the table will not follow until you connect again");
    f.inside.positions_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "Closing AAPL — the table will not follow until you connect again");
    f.inside.focus_orders() = true;
    f.inside.orders_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "Cancelling O1 — the table will not follow until you connect again");
    EXPECT_EQ(f.broker->calls,
              (std::vector<std::string>{"close_position(A1,,AAPL)", "close_position(A1,,AAPL)",
                                        "cancel_order(A1,O1)"}));
    // A failed cancel reply replaces the stream warning with the error text.
    f.broker->cancel_reply = fail(Error::http("down"));
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "Cancel error: HTTP error: down");
}

// The Positions update is queued before the sender is dropped. One drain both applies it and marks
// the stream ended, so nothing sent before the close is lost.
TEST_F(StreamEnd, UpdatesQueuedBeforeTheCloseAreStillApplied) {
    Position held;
    held.symbol = "AAPL";
    held.quantity = 5;
    updates.send(update::Positions{"A1", {held}});
    updates.reset();
    f.app.drain_updates();
    EXPECT_EQ(f.app.state().positions.size(), 1u);
    EXPECT_TRUE(f.app.stream_ended());
}

}  // namespace
}  // namespace ostrelin::testing
