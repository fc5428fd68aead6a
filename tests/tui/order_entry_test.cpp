// The Order Entry popup: opening, prefill, typing rules and the send checks.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;
using tui::OrderField;

// Gives BRK.B a quote (bid 400.0, ask 400.5, last 400.25) for the prefill tests.
class OrderEntry : public ::testing::Test {
protected:
    AppFixture f;
    void SetUp() override {
        f.inside.state().quotes = {{"BRK.B", Quote{.bid = 400.0, .ask = 400.5, .last = 400.25}}};
    }
    // Types the keys, '\b' as Backspace.
    void press(std::string_view keys) {
        // The byte goes through unsigned char so a byte above 0x7F is not sign-extended into a
        // wrong code point.
        for (char c : keys) {
            if (c == '\b') {
                f.named(KeyKind::Backspace);
            } else {
                f.ch(static_cast<unsigned char>(c));
            }
        }
    }
};

TEST_F(OrderEntry, OpensOnSelectedPositionWithPrefillAndSubscription) {
    f.inside.state().positions = {position("BRK.B", 3)};
    f.inside.positions_table().selected = 0;
    f.ch(U's');
    EXPECT_EQ(f.app.mode(), tui::Mode::OrderEntry);
    EXPECT_EQ(f.app.order_form().symbol, "BRK.B");
    EXPECT_EQ(f.app.order_form().field, OrderField::Quantity);
    EXPECT_EQ(f.app.order_form().side, OrderSide::Sell);
    EXPECT_EQ(f.app.order_form().price, "400.00");
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(BRK.B)"}));
}

// Without a selected row or an active symbol, b resets the form to its default, dropping the old
// quantity, and subscribes to nothing.
TEST_F(OrderEntry, OpensEmptyWithoutSelectionOrActiveSymbol) {
    f.inside.order_form().quantity = "old";
    f.ch(U'b');
    EXPECT_EQ(f.app.order_form(), tui::OrderForm{});
    EXPECT_TRUE(f.broker->calls.empty());
}

// Typed letters are upper-cased, but é is kept unchanged. While é is present the symbol matches no
// quote, so the price is empty. Once it is deleted, the trimmed "BRK.B" matches and the Buy
// prefill takes the ask, 400.50. Tab subscribes the trimmed symbol, and the quantity keeps only
// "1.5" of "1x.5". After six Backspaces clear the price and 401 is typed, Enter sends the order
// and the popup stays open.
TEST_F(OrderEntry, SymbolIsUpperCasedAsciiOnlyAndTrimmedForQuoteSubscriptionAndSend) {
    f.ch(U'b');
    f.type(" brk.b ");
    f.ch(U'é');
    EXPECT_EQ(f.app.order_form().symbol, " BRK.B é");
    EXPECT_EQ(f.app.order_form().price, "");
    f.named(KeyKind::Backspace);
    EXPECT_EQ(f.app.order_form().symbol, " BRK.B ");
    EXPECT_EQ(f.app.order_form().price, "400.50");
    f.named(KeyKind::Tab);
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(BRK.B)"}));
    f.type("1x.5");
    EXPECT_EQ(f.app.order_form().quantity, "1.5");
    f.named(KeyKind::Tab);
    for (int i = 0; i < 6; ++i) f.named(KeyKind::Backspace);
    EXPECT_EQ(f.app.order_form().price, "");
    f.type("401");
    f.named(KeyKind::Enter);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0],
              (OrderRequest{
                  .account_id = "A1", .symbol = "BRK.B", .quantity = 1.5, .limit_price = 401.0}));
    EXPECT_EQ(f.app.order_form().message, "Sent: ok-1");
    EXPECT_EQ(f.app.mode(), tui::Mode::OrderEntry);
}

// The side is toggled to Sell, so MSFT prefills its bid 300.00 and LAST falls back to last, 7.00.
// Each symbol edit refills the price or empties it when no quote matches. "MSFT " still matches
// because the symbol is trimmed.
TEST_F(OrderEntry, PrefilledPriceFollowsTheSymbolUntilThePriceIsEdited) {
    f.inside.state().quotes.emplace("MSFT", Quote{.bid = 300.0, .ask = 300.5});
    f.inside.state().quotes.emplace("LAST", Quote{.last = 7.0});
    f.inside.active_symbol() = "BRK.B";
    f.ch(U'b');
    EXPECT_EQ(f.app.order_form().price, "400.50");
    // Toggling the side keeps the prefilled price.
    f.inside.order_form().field = OrderField::Side;
    f.ch(U' ');
    EXPECT_EQ(f.app.order_form().side, OrderSide::Sell);
    EXPECT_EQ(f.app.order_form().price, "400.50");

    struct Step {
        const char* keys;  // '\b' is Backspace
        const char* symbol;
        const char* price;
    };
    f.inside.order_form().field = OrderField::Symbol;
    for (const Step& step :
         {Step{"\b", "BRK.", ""}, Step{"\b\b\b\b", "", ""}, Step{"msf", "MSF", ""},
          Step{"t", "MSFT", "300.00"}, Step{" ", "MSFT ", "300.00"}, Step{"\b\b", "MSF", ""},
          Step{"\b\b\blast", "LAST", "7.00"}, Step{"\b\b\b\bmsft", "MSFT", "300.00"}}) {
        press(step.keys);
        EXPECT_EQ(f.app.order_form().symbol, step.symbol) << step.keys;
        EXPECT_EQ(f.app.order_form().price, step.price) << step.keys;
    }

    // Once the price is deleted it stays the user's: no refill, not on a new symbol either.
    f.named(KeyKind::Tab);
    // Two Tabs from Symbol reach the price. Six Backspaces delete "300.00", which marks the price
    // as edited.
    f.named(KeyKind::Tab);
    press("\b\b\b\b\b\b");
    EXPECT_EQ(f.app.order_form().price, "");
    f.inside.order_form().field = OrderField::Symbol;
    press("\b\b\b\blast");
    EXPECT_EQ(f.app.order_form().price, "");
}

// After two Tabs from Symbol the focus is on the price. Because Backspace on an empty price
// deletes nothing, the ZZ quote is taken on the next key, here Right. Deleting that price and
// typing 5 makes it the user's, so retyping the symbol as BRK.B keeps 5.
TEST_F(OrderEntry, TypedPriceIsNeverReplacedFromAQuote) {
    f.ch(U'b');
    f.type("zz");
    f.named(KeyKind::Tab);
    f.named(KeyKind::Tab);
    // Backspace on an empty price deletes nothing: a quote arriving later still fills it.
    f.named(KeyKind::Backspace);
    f.inside.state().quotes.emplace("ZZ", Quote{.ask = 2.0});
    f.named(KeyKind::Right);
    EXPECT_EQ(f.app.order_form().price, "2.00");
    press("\b\b\b\b5");
    f.inside.order_form().field = OrderField::Symbol;
    f.named(KeyKind::Backspace);
    f.named(KeyKind::Backspace);
    f.type("brk.b");
    EXPECT_EQ(f.app.order_form().price, "5");
}

// Checks run in order: symbol, quantity, price, then the broker. A symbol of only spaces counts as
// empty. A broker failure goes to the form's message, and the status stays empty.
TEST_F(OrderEntry, SendChecksInOrder) {
    f.ch(U'b');
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form().message, "Enter symbol");
    f.type("   ");
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form().message, "Enter symbol");
    f.inside.order_form().symbol = "ZZZ";
    // "1..2" shows that a second dot makes a quantity invalid.
    for (const char* quantity : {"", ".", "0", "1..2"}) {
        f.inside.order_form().quantity = quantity;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.order_form().message, "Enter valid quantity") << quantity;
    }
    f.inside.order_form().quantity = "2";
    // "0.00" parses but is not above zero.
    for (const char* price : {"", ".", "0.00"}) {
        f.inside.order_form().price = price;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.order_form().message, "Enter valid price") << price;
    }
    EXPECT_TRUE(f.broker->orders.empty());
    f.broker->place_reply = fail(Error::http("insufficient buying power"));
    f.inside.order_form().price = "5";
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form().message, "Error: HTTP error: insufficient buying power");
    EXPECT_EQ(f.app.status(), "");
}

// from_chars reads "inf" and "nan": neither is a price or a quantity.
TEST_F(OrderEntry, PriceAndQuantityMustBeFiniteAndAboveZero) {
    // Each case must be rejected: inf and nan parse, -1 and -0 are not above zero, and 1e999 does
    // not fit a double.
    f.ch(U'b');
    f.inside.order_form().symbol = "ZZZ";
    struct Case {
        const char* quantity;
        const char* price;
        const char* message;
    };
    for (const Case& c :
         {Case{"inf", "5", "Enter valid quantity"}, Case{"nan", "5", "Enter valid quantity"},
          Case{"-1", "5", "Enter valid quantity"}, Case{"1", "inf", "Enter valid price"},
          Case{"1", "infinity", "Enter valid price"}, Case{"1", "nan", "Enter valid price"},
          Case{"1", "-0", "Enter valid price"}, Case{"1", "1e999", "Enter valid price"}}) {
        f.inside.order_form().quantity = c.quantity;
        f.inside.order_form().price = c.price;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.order_form().message, c.message) << c.quantity << " @ " << c.price;
    }
    EXPECT_TRUE(f.broker->orders.empty());
}

// The prefill is the hotkeys' price rule: ask or bid, else last, at the
// quote's decimals (at least two); a quote that is no price leaves it empty.
TEST_F(OrderEntry, PrefillTakesTheHotkeysPriceAndOnlyAPriceAboveZero) {
    // Buy takes the ask and Sell the bid, with last as a fallback. The quote's decimals are kept,
    // at least two: 251.207 keeps three and 251.2 becomes 251.20. 418.4800000000001 still shows as
    // 418.48. An infinite, NaN, negative or zero quote leaves the price empty.
    struct Case {
        Quote quote;
        OrderSide side;
        const char* price;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {{.bid = 251.2, .ask = 251.207}, OrderSide::Buy, "251.207"},
        {{.bid = 251.2, .ask = 251.207}, OrderSide::Sell, "251.20"},
        {{.ask = 418.4800000000001}, OrderSide::Buy, "418.48"},
        {{.last = 7.0}, OrderSide::Sell, "7.00"},
        {{.ask = inf}, OrderSide::Buy, ""},
        {{.ask = std::nan("")}, OrderSide::Buy, ""},
        {{.bid = -5.0}, OrderSide::Sell, ""},
        {{.bid = 0.0}, OrderSide::Sell, ""},
    };
    f.inside.active_symbol() = "ZZZ";
    for (const Case& c : cases) {
        f.inside.state().quotes = {{"ZZZ", c.quote}};
        f.ch(c.side == OrderSide::Buy ? U'b' : U's');
        EXPECT_EQ(f.app.order_form().price, c.price) << c.price;
        // Esc closes the popup so the next b or s opens it again with a fresh prefill.
        f.named(KeyKind::Esc);
    }
}

// Right on Type switches the order to Market. Tab reaches Tif, where space toggles it to Gtc. Tab
// from Tif wraps to Symbol, and Shift+Tab wraps back. The Market request carries no limit price,
// so "junk" is never parsed.
TEST_F(OrderEntry, MarketOrderIgnoresPriceAndTogglesCycle) {
    f.ch(U'b');
    f.inside.order_form().symbol = "ZZZ";
    f.inside.order_form().quantity = "3";
    f.inside.order_form().price = "junk";
    f.inside.order_form().field = OrderField::Type;
    f.named(KeyKind::Right);
    f.named(KeyKind::Tab);
    f.ch(U' ');
    EXPECT_EQ(f.app.order_form().tif, TimeInForce::Gtc);
    f.named(KeyKind::Tab);
    EXPECT_EQ(f.app.order_form().field, OrderField::Symbol);
    f.named(KeyKind::Tab, term::kShift);
    EXPECT_EQ(f.app.order_form().field, OrderField::Tif);
    f.named(KeyKind::Enter);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0], (OrderRequest{.account_id = "A1",
                                                 .symbol = "ZZZ",
                                                 .type = OrderType::Market,
                                                 .quantity = 3.0,
                                                 .time_in_force = TimeInForce::Gtc}));
}

// Leaving Symbol subscribes its quotes each time, including by back-tab: BackTab from Symbol wraps
// to Tif and subscribes MSFT again. Esc returns to Normal but keeps the form's contents.
TEST_F(OrderEntry, TabFromSymbolSubscribesAndEscKeepsTheForm) {
    f.ch(U'b');
    f.type("msft");
    f.named(KeyKind::Tab);
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(MSFT)"}));
    // Terminals send Shift+Tab as back-tab.
    f.named(KeyKind::BackTab, term::kShift);
    EXPECT_EQ(f.app.order_form().field, OrderField::Symbol);
    f.named(KeyKind::BackTab, term::kShift);
    EXPECT_EQ(f.app.order_form().field, OrderField::Tif);
    EXPECT_EQ(f.broker->calls,
              (std::vector<std::string>{"subscribe_quotes(MSFT)", "subscribe_quotes(MSFT)"}));
    f.named(KeyKind::Esc);
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
    EXPECT_EQ(f.app.order_form().symbol, "MSFT");
}

// Removing the broker while the popup is open makes Enter report "Not connected" in the form's
// message.
TEST_F(OrderEntry, LostBrokerWhileOpenSaysNotConnected) {
    f.ch(U'b');
    f.inside.order_form().symbol = "ZZZ";
    f.inside.set_broker(nullptr);
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form().message, "Not connected");
}

}  // namespace
}  // namespace ostrelin::testing
