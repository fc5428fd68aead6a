// The Order Entry popup: opening, prefill, typing rules and the send checks.

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;
using tui::OrderField;

class OrderEntry : public ::testing::Test {
protected:
    AppFixture f;
    void SetUp() override {
        f.app.state.quotes = {{"BRK.B", Quote{.bid = 400.0, .ask = 400.5, .last = 400.25}}};
    }
};

TEST_F(OrderEntry, OpensOnSelectedPositionWithPrefillAndSubscription) {
    f.app.state.positions = {position("BRK.B", 3)};
    f.app.positions_table.selected = 0;
    f.ch(U's');
    EXPECT_EQ(f.app.mode, tui::Mode::OrderEntry);
    EXPECT_EQ(f.app.order_form.symbol, "BRK.B");
    EXPECT_EQ(f.app.order_form.field, OrderField::Quantity);
    EXPECT_EQ(f.app.order_form.side, tui::OrderSide::Sell);
    EXPECT_EQ(f.app.order_form.price, "400.00");
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(BRK.B)"}));
}

TEST_F(OrderEntry, OpensEmptyWithoutSelectionOrActiveSymbol) {
    f.app.order_form.quantity = "old";
    f.ch(U'b');
    EXPECT_EQ(f.app.order_form, tui::OrderForm{});
    EXPECT_TRUE(f.broker->calls.empty());
}

TEST_F(OrderEntry, SymbolIsUpperCasedAsciiOnlyAndTrimmedWhenSent) {
    f.ch(U'b');
    f.type("brk.b ");
    f.ch(U'é');
    EXPECT_EQ(f.app.order_form.symbol, "BRK.B é");
    f.named(KeyKind::Backspace);
    EXPECT_EQ(f.app.order_form.symbol, "BRK.B ");
    // Prefilled while the symbol read exactly "BRK.B".
    EXPECT_EQ(f.app.order_form.price, "400.50");
    f.named(KeyKind::Tab);
    f.type("1x.5");
    EXPECT_EQ(f.app.order_form.quantity, "1.5");
    f.named(KeyKind::Tab);
    for (int i = 0; i < 6; ++i) f.named(KeyKind::Backspace);
    // The quote is looked up by the untrimmed "BRK.B ": no refill.
    EXPECT_EQ(f.app.order_form.price, "");
    f.type("401");
    f.named(KeyKind::Enter);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0],
              (PlacedOrder{"BRK.B", "BUY", "LIMIT", 1.5, 401.0, std::nullopt, "DAY"}));
    EXPECT_EQ(f.app.order_form.message, "Sent: ok-1");
    EXPECT_EQ(f.app.mode, tui::Mode::OrderEntry);
}

TEST_F(OrderEntry, BackspaceOnPrefilledPriceRefillsIt) {
    f.app.active_symbol = "BRK.B";
    f.ch(U'b');
    EXPECT_EQ(f.app.order_form.price, "400.50");
    f.named(KeyKind::Tab);
    for (int i = 0; i < 6; ++i) f.named(KeyKind::Backspace);
    EXPECT_EQ(f.app.order_form.price, "400.50");
    // Toggling the side keeps the prefilled price.
    f.named(KeyKind::Tab);
    f.ch(U' ');
    EXPECT_EQ(f.app.order_form.side, tui::OrderSide::Sell);
    EXPECT_EQ(f.app.order_form.price, "400.50");
}

TEST_F(OrderEntry, SendChecksInOrder) {
    f.ch(U'b');
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form.message, "Enter symbol");
    f.type("   ");
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form.message, "Enter symbol");
    f.app.order_form.symbol = "ZZZ";
    for (const char* quantity : {"", ".", "0", "1..2"}) {
        f.app.order_form.quantity = quantity;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.order_form.message, "Enter valid quantity") << quantity;
    }
    f.app.order_form.quantity = "2";
    for (const char* price : {"", ".", "0.00"}) {
        f.app.order_form.price = price;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.order_form.message, "Enter valid price") << price;
    }
    EXPECT_TRUE(f.broker->orders.empty());
    f.broker->place_reply = fail(Error::http("insufficient buying power"));
    f.app.order_form.price = "5";
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form.message, "Error: HTTP error: insufficient buying power");
    EXPECT_EQ(f.app.status, "");
}

TEST_F(OrderEntry, MarketOrderIgnoresPriceAndTogglesCycle) {
    f.ch(U'b');
    f.app.order_form.symbol = "ZZZ";
    f.app.order_form.quantity = "3";
    f.app.order_form.price = "junk";
    f.app.order_form.field = OrderField::Type;
    f.named(KeyKind::Right);
    f.named(KeyKind::Tab);
    f.ch(U' ');
    EXPECT_EQ(f.app.order_form.tif, tui::TimeInForce::Gtc);
    f.named(KeyKind::Tab);
    EXPECT_EQ(f.app.order_form.field, OrderField::Symbol);
    f.named(KeyKind::Tab, term::kShift);
    EXPECT_EQ(f.app.order_form.field, OrderField::Tif);
    f.named(KeyKind::Enter);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0],
              (PlacedOrder{"ZZZ", "BUY", "MARKET", 3.0, std::nullopt, std::nullopt, "GTC"}));
}

TEST_F(OrderEntry, TabFromSymbolSubscribesAndEscKeepsTheForm) {
    f.ch(U'b');
    f.type("msft");
    f.named(KeyKind::Tab);
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(MSFT)"}));
    f.named(KeyKind::BackTab, term::kShift);
    EXPECT_EQ(f.app.order_form.field, OrderField::Quantity);
    f.named(KeyKind::Esc);
    EXPECT_EQ(f.app.mode, tui::Mode::Normal);
    EXPECT_EQ(f.app.order_form.symbol, "MSFT");
}

TEST_F(OrderEntry, LostBrokerWhileOpenSaysNotConnected) {
    f.ch(U'b');
    f.app.order_form.symbol = "ZZZ";
    f.app.broker.reset();
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form.message, "Not connected");
}

}  // namespace
}  // namespace ostrelin::testing
