// Hotkeys: key-pattern derivation and matching, the price rule and the four actions.

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/detail/key_pattern.hpp"
#include "app/detail/number_display.hpp"
#include "debug/debug_sink.hpp"
#include "term/key_decoder.hpp"
#include "tui/recording_broker.hpp"
#include "util/saturating.hpp"

namespace ostrelin::testing {
namespace {

using term::kAlt;
using term::kCtrl;
using term::KeyCode;
using term::KeyKind;
using term::kNoModifiers;
using term::kShift;

// One row of the matching table: the pattern text, the key and modifiers a press arrives with, and
// whether that press should fire the pattern.
struct MatchCase {
    const char* pattern;
    KeyCode code;
    term::Modifiers modifiers;
    bool matches;
};

// Every pattern here parses; only the match differs. The rows show that a written Shift on
// punctuation may be absent from the press, while a pattern without Shift rejects a Shifted press.
// A capital letter matches with or without a written Shift, Alt must be exact, and "shift+!"
// parses yet misses a Shifted '!'.
TEST(KeyPattern, MatchesByTable) {
    const MatchCase cases[] = {
        {"Shift+!", KeyCode::character(U'!'), kShift, true},
        {"Shift+!", KeyCode::character(U'!'), kNoModifiers, true},
        {"Shift+!", KeyCode::character(U'!'), kAlt, false},
        {"Alt+1", KeyCode::character(U'1'), kAlt, true},
        {"Alt+1", KeyCode::character(U'1'), kNoModifiers, false},
        {"Alt+1", KeyCode::character(U'1'), kAlt | kShift, false},
        {"Shift+C", KeyCode::character(U'C'), kShift, true},
        {"Shift+C", KeyCode::character(U'c'), kShift, false},
        {"!", KeyCode::character(U'!'), kShift, false},
        {"Space", KeyCode::character(U' '), kNoModifiers, true},
        {"Ctrl+Alt+Enter", KeyCode::named(KeyKind::Enter), kCtrl | kAlt, true},
        {"Meta+Up", KeyCode::named(KeyKind::Up), kNoModifiers, true},
        {"shift+!", KeyCode::character(U'!'), kShift, false},
        // A capital letter arrives Shifted; written with or without "Shift+" it is that key.
        {"Y", KeyCode::character(U'Y'), kShift, true},
        {"Shift+Y", KeyCode::character(U'Y'), kShift, true},
        {"Alt+Y", KeyCode::character(U'Y'), kAlt | kShift, true},
        {"Y", KeyCode::character(U'Y'), kAlt | kShift, false},
        {"Ctrl+Y", KeyCode::character(U'Y'), kShift, false},
        {"Y", KeyCode::character(U'y'), kNoModifiers, false},
    };
    // The ASSERT stops at a pattern that fails to parse, so *pattern is never read from an empty
    // optional; on a mismatch the modifiers print as a number.
    for (const MatchCase& c : cases) {
        const auto pattern = tui::parse_key_pattern(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(tui::key_pattern_matches(*pattern, c.code, c.modifiers), c.matches)
            << c.pattern << " vs modifiers " << int(c.modifiers);
    }
}

// A pattern must end in exactly one key. That rules out a trailing '+', empty text, a
// two-character key such as "ab", and the named keys the parser leaves out, such as "F1" or
// "Home". An extra '+' before a real key is tolerated: "Shift++x" comes out as Shift with 'x'.
TEST(KeyPattern, TextsWithoutAKeyNeverParse) {
    for (const char* text : {"Shift++", "Ctrl+", "", "F1", "é", "Shift+Home", "Alt+ab"}) {
        EXPECT_FALSE(tui::parse_key_pattern(text)) << text;
    }
    // A lone "+" is rejected too rather than read as the '+' key.
    EXPECT_EQ(tui::parse_key_pattern("+"), std::nullopt);
    const auto plus = tui::parse_key_pattern("Shift++x");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->code, KeyCode::character(U'x'));
    EXPECT_EQ(plus->modifiers, kShift);
}

// quote_price takes the ask for a buy and the bid for a sell, falls back to the last trade when
// that side is missing, then adds the offset. Traced: FULL sell with 0.05 is 10.0 + 0.05 = 10.05,
// FULL buy with -0.2 is 10.2 - 0.2 = 10.0, and LAST sell with 0.5 is 20.0 + 0.5 = 20.5. A symbol
// with no price, or one spelled in another case, gives none.
TEST(QuotePrice, AskOrBidElseLastPlusOffsetOnBothSides) {
    AppFixture f;
    Quote full{.bid = 10.0, .ask = 10.2, .last = 10.1};
    Quote last_only{.last = 20.0};
    f.inside.state().quotes = {{"FULL", full}, {"LAST", last_only}, {"NONE", Quote{}}};
    // Compares only the number inside the returned price and keeps an empty result empty.
    const auto value = [&](std::string_view symbol, OrderSide side, std::optional<double> offset) {
        const auto price = f.app.quote_price(symbol, side, offset);
        return price ? std::optional(price->value) : std::nullopt;
    };
    EXPECT_EQ(value("FULL", OrderSide::Buy, std::nullopt), 10.2);
    EXPECT_EQ(value("FULL", OrderSide::Sell, 0.05), 10.05);
    EXPECT_EQ(value("FULL", OrderSide::Buy, -0.2), 10.0);
    EXPECT_EQ(value("LAST", OrderSide::Sell, 0.5), 20.5);
    EXPECT_EQ(value("NONE", OrderSide::Buy, 1.0), std::nullopt);
    EXPECT_EQ(value("full", OrderSide::Buy, std::nullopt), std::nullopt);
}

// The sum in binary floating point is not the decimal meant; what goes out is
// the decimal of the inputs, and the status shows it whole.
TEST(QuotePrice, TheLimitSentIsTheDecimalMeant) {
    // A case: the ask quoted, the binding's offset, the exact limit expected on the order and the
    // status text.
    struct Case {
        double ask;
        std::optional<double> offset;
        double sent;
        const char* status;
    };
    // Exact equality with the decimal literal is the point, since 418.4 + 0.02 added in binary
    // need not equal the double nearest 418.42. Statuses keep at least two decimals and more when
    // the price has them (251.207). They round to eight places (0.1234567891 + 0.1 shows
    // 0.22345679), write 1e15 + 0.75 out in full, and show a noisy 418.4800000000001 as 418.48.
    const Case cases[] = {
        {418.4, 0.02, 418.42, "Buy AAPL ×1 @ 418.42 → ok-1"},
        {251.1, -0.05, 251.05, "Buy AAPL ×1 @ 251.05 → ok-1"},
        {251.207, std::nullopt, 251.207, "Buy AAPL ×1 @ 251.207 → ok-1"},
        {251.207, 0.01, 251.217, "Buy AAPL ×1 @ 251.217 → ok-1"},
        {10.0, 0.5, 10.5, "Buy AAPL ×1 @ 10.50 → ok-1"},
        {190.0, std::nullopt, 190.0, "Buy AAPL ×1 @ 190.00 → ok-1"},
        {0.1234567891, 0.1, 0.22345679, "Buy AAPL ×1 @ 0.22345679 → ok-1"},
        {1e15 + 0.25, 0.5, 1e15 + 0.75, "Buy AAPL ×1 @ 1000000000000000.75 → ok-1"},
        // A server that writes its quote with a float's noise: the price sent
        // is the decimal meant, and the status shows that price.
        {418.4800000000001, std::nullopt, 418.48, "Buy AAPL ×1 @ 418.48 → ok-1"},
    };
    // Priced on the key, and ahead of it as each turn does.
    for (const bool ahead : {false, true}) {
        // Each combination gets a fresh fixture, so no order or status carries from one row into
        // the next.
        for (const Case& c : cases) {
            SCOPED_TRACE(ahead ? "priced ahead" : "priced on the key");
            AppFixture f;
            // The one binding tried: key g, a limit buy of 1 with the case's offset.
            f.inside.set_hotkeys({{"g", "limit_buy", 1.0, c.offset}});
            f.inside.active_symbol() = "AAPL";
            f.inside.state().quotes = {{"AAPL", Quote{.ask = c.ask}}};
            // price_hotkeys works the prices out before the key press; both paths must send the
            // same limit and status.
            if (ahead) f.app.price_hotkeys();
            f.ch(U'g');
            ASSERT_EQ(f.broker->orders.size(), 1u) << c.status;
            EXPECT_EQ(f.broker->orders[0].limit_price, c.sent) << c.status;
            EXPECT_EQ(f.app.status(), c.status);
        }
    }
}

// Prices worked out ahead stand only for the quote they came from: a quote,
// a symbol or a binding that changes after them is priced as it now stands.
TEST(QuotePrice, APriceWorkedOutAheadNeverOutlivesItsQuote) {
    // A case: what changes after pricing ahead, and the side and limit the press should then send.
    struct Case {
        const char* name;
        std::function<void(AppFixture&)> change;
        OrderSide side;
        double sent;
    };
    const Case cases[] = {
        {"the ask moves", [](AppFixture& f) { f.inside.state().quotes["AAPL"].ask = 11.5; },
         OrderSide::Buy, 11.5},
        {"the ask goes, the last stays",
         [](AppFixture& f) { f.inside.state().quotes["AAPL"].ask.reset(); }, OrderSide::Buy, 10.1},
        {"another symbol",
         [](AppFixture& f) {
             // MSFT gets a quote and becomes active, so the press must use MSFT's ask, 30.5, not
             // the 10.25 worked out for AAPL.
             f.inside.state().quotes["MSFT"] = Quote{.bid = 30.0, .ask = 30.5};
             f.inside.active_symbol() = "MSFT";
         },
         OrderSide::Buy, 30.5},
        {"another binding",
         [](AppFixture& f) {
             // Swapping the binding turns g into a sell with a 0.03 offset, priced off the bid:
             // 10.0 + 0.03 = 10.03.
             f.inside.set_hotkeys({{"g", "limit_sell", 1.0, 0.03}});
         },
         OrderSide::Sell, 10.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        f.inside.active_symbol() = "AAPL";
        f.inside.state().quotes = {{"AAPL", Quote{.bid = 10.0, .ask = 10.25, .last = 10.1}}};
        // Prices are worked out for bid 10.0, ask 10.25 and last 10.1, and the change comes before
        // the press, so a send at 10.25 would be stale. With the ask gone, the buy falls back to
        // the last, 10.1.
        f.app.price_hotkeys();
        c.change(f);
        f.ch(U'g');
        ASSERT_EQ(f.broker->orders.size(), 1u);
        EXPECT_EQ(f.broker->orders[0].side, c.side);
        EXPECT_EQ(f.broker->orders[0].limit_price, c.sent);
    }
}

// shortest_decimal_text writes plain decimals with no exponent, even at 1e16 or 1e-7.
// saturating_int64 drops the fraction toward zero (2.5 gives 2, -3.5 gives -3), clamps
// out-of-range values to the int64 limits and turns NaN into 0.
TEST(NumberDisplay, ShortestDecimalAndSaturatingWhole) {
    EXPECT_EQ(tui::shortest_decimal_text(1.0), "1");
    EXPECT_EQ(tui::shortest_decimal_text(2.5), "2.5");
    EXPECT_EQ(tui::shortest_decimal_text(1e16), "10000000000000000");
    EXPECT_EQ(tui::shortest_decimal_text(1e-7), "0.0000001");
    EXPECT_EQ(saturating_int64(2.5), 2);
    EXPECT_EQ(saturating_int64(-3.5), -3);
    EXPECT_EQ(saturating_int64(1e300), INT64_MAX);
    EXPECT_EQ(saturating_int64(-1e300), INT64_MIN);
    EXPECT_EQ(saturating_int64(std::nan("")), 0);
}

// Fixture with the default bindings on AAPL at bid 10.0, ask 10.25 and last 10.1; tests press keys
// through f.ch and read what the recording broker saw.
class HotkeyActions : public ::testing::Test {
protected:
    AppFixture f;
    void SetUp() override {
        f.inside.set_hotkeys(default_hotkeys());
        f.inside.active_symbol() = "AAPL";
        f.inside.state().quotes = {{"AAPL", Quote{.bid = 10.0, .ask = 10.25, .last = 10.1}}};
    }
};

// Shift+! is the default limit buy: the ask, 10.25, for quantity 1 on the fixture's account A1.
TEST_F(HotkeyActions, LimitBuyUsesAskAndDefaultQuantityOne) {
    f.ch(U'!', kShift);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0],
              (OrderRequest{
                  .account_id = "A1", .symbol = "AAPL", .quantity = 1.0, .limit_price = 10.25}));
    EXPECT_EQ(f.app.status(), "Buy AAPL ×1 @ 10.25 → ok-1");
}

// Alt+1 is the default limit sell; 10.05 is the bid 10.0 plus the binding's 0.05 offset.
TEST_F(HotkeyActions, LimitSellAddsOffsetToBid) {
    f.ch(U'1', kAlt);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0].side, OrderSide::Sell);
    EXPECT_DOUBLE_EQ(*f.broker->orders[0].limit_price, 10.05);
    EXPECT_EQ(f.app.status(), "Sell AAPL ×1 @ 10.05 → ok-1");
}

// The order keeps quantity 2.5 and the status shows 2, while the debug log writes 2.5 in its
// shortest form.
TEST_F(HotkeyActions, FractionalQuantityShowsTruncatedButIsSentWholeAndLoggedShortest) {
    const std::filesystem::path log =
        std::filesystem::path(::testing::TempDir()) / "hotkey_debug.log";
    // Removing the file first leaves only this test's line in it, so the whole text can be
    // compared.
    std::filesystem::remove(log);
    tui::set_debug_log(log.string());
    f.inside.set_hotkeys({{"g", "limit_buy", 2.5, std::nullopt}});
    f.ch(U'g');
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0].quantity, 2.5);
    EXPECT_EQ(f.app.status(), "Buy AAPL ×2 @ 10.25 → ok-1");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "hotkey limit_buy AAPL x2.5 @ 10.25\n");
}

// A close goes out as one: sent as opening, it would add a position on an
// account that holds both sides.
TEST_F(HotkeyActions, CloseHalfOfShortBuysHalfAtAskAsAClose) {
    // Only the exact symbol "AAPL" counts, so the "aapl" long is ignored. Half of the short of 7
    // is 3.5, bought at the ask 10.25 and marked CLOSING, while the status shows ×3.
    f.inside.state().positions = {position("aapl", 100), position("AAPL", -7)};
    f.ch(U'C', kShift);
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0], (OrderRequest{.account_id = "A1",
                                                 .symbol = "AAPL",
                                                 .quantity = 3.5,
                                                 .limit_price = 10.25,
                                                 .position_effect = "CLOSING"}));
    EXPECT_EQ(f.app.status(), "Close ½ AAPL ×3 @ 10.25 → ok-1");
}

// Half, at least 1, never more than is held; a flat position is not opened.
TEST_F(HotkeyActions, CloseHalfNeverOpensAPosition) {
    // A case: the position held (empty for absent) and the quantity the close should send, or
    // none.
    struct Case {
        std::optional<double> held;
        std::optional<double> sent;
    };
    // Traced: 3 halves to 1.5, and 1 halves to 0.5, which is raised to 1. 0.4 halves to 0.2, and
    // raising it to 1 would pass what is held, so 0.4 goes out. Zero, negative zero, NaN and an
    // absent quantity all count as no position.
    const Case cases[] = {
        {3.0, 1.5},
        {1.0, 1.0},
        {-1.0, 1.0},
        {0.4, 0.4},
        {-0.4, 0.4},
        {-7.0, 3.5},
        {0.0, std::nullopt},
        {-0.0, std::nullopt},
        {std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = c.held ? std::to_string(*c.held) : "absent";
        // The fixture lives across the loop, so each row starts from empty records.
        f.broker->orders.clear();
        f.broker->calls.clear();
        Position held;
        held.symbol = "AAPL";
        held.quantity = c.held;
        f.inside.state().positions = {held};
        f.ch(U'C', kShift);
        // With no position, Shift+X must refuse just as Shift+C does and send nothing.
        if (!c.sent) {
            EXPECT_TRUE(f.broker->calls.empty()) << name;
            EXPECT_EQ(f.app.status(), "No open position in AAPL") << name;
            f.ch(U'X', kShift);
            EXPECT_TRUE(f.broker->calls.empty()) << name;
            EXPECT_EQ(f.app.status(), "No open position in AAPL") << name;
            continue;
        }
        ASSERT_EQ(f.broker->orders.size(), 1u) << name;
        EXPECT_EQ(f.broker->orders[0].quantity, *c.sent) << name;
        // A short closes by buying and a long by selling.
        EXPECT_EQ(f.broker->orders[0].side, *c.held < 0 ? OrderSide::Buy : OrderSide::Sell);
    }
}

// After its offset and rounding, a price that is not a finite number above 0
// is no price: nothing goes out, and the status shows what it came to.
TEST_F(HotkeyActions, NoPriceAtOrBelowZeroOrNotFiniteIsSent) {
    // A case: the quote, the key pressed, the offset and the price the status reports.
    struct Case {
        const char* name;
        Quote quote;
        char32_t key;
        std::optional<double> offset;
        const char* status;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Traced: 251.1 - 300 shows -48.90. A denormal bid and a negative-zero ask both show 0.00 yet
    // are still refused. NaN and infinite prices, or a NaN offset, show as "--".
    const Case cases[] = {
        {"negative bid", {.bid = -5.0}, U'h', std::nullopt, "-5.00"},
        {"offset below the bid", {.bid = 251.1}, U'h', -300.0, "-48.90"},
        {"zero bid less an offset", {.bid = 0.0}, U'h', -0.05, "-0.05"},
        {"denormal bid", {.bid = 5e-324}, U'h', std::nullopt, "0.00"},
        {"negative zero ask", {.ask = -0.0}, U'g', std::nullopt, "0.00"},
        {"NaN ask", {.ask = std::nan("")}, U'g', std::nullopt, "--"},
        {"infinite last", {.last = inf}, U'g', std::nullopt, "--"},
        {"NaN offset", {.ask = 10.0}, U'g', std::nan(""), "--"},
        {"close half of a short at a negative ask", {.ask = -1.0}, U'C', std::nullopt, "-1.00"},
    };
    for (const Case& c : cases) {
        f.broker->calls.clear();
        // All three bindings are reset each round; close_half carries no quantity or offset.
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, c.offset},
                              {"h", "limit_sell", 1.0, c.offset},
                              {"C", "close_half", {}, {}}});
        f.inside.state().quotes = {{"AAPL", c.quote}};
        // The short of 4 makes C close by buying, so its row's -1.0 ask is the price checked.
        f.inside.state().positions = {position("AAPL", -4)};
        // C is bound as a capital and pressed Shifted; g and h go without modifiers.
        f.ch(c.key, c.key == U'C' ? kShift : kNoModifiers);
        EXPECT_TRUE(f.broker->calls.empty()) << c.name;
        EXPECT_EQ(f.app.status(),
                  fmt::format("No valid price for AAPL: {} — nothing sent", c.status))
            << c.name;
    }
}

// A quantity that is not a finite number above 0 never goes out either.
TEST_F(HotkeyActions, CloseHalfOfAnInfinitePositionSendsNothing) {
    // Half of an infinite holding is still infinite, so the quantity check refuses it and shows
    // "--".
    f.inside.state().positions = {position("AAPL", std::numeric_limits<double>::infinity())};
    f.ch(U'C', kShift);
    EXPECT_TRUE(f.broker->calls.empty());
    EXPECT_EQ(f.app.status(), "No valid quantity for AAPL: -- — nothing sent");
}

// Two positions of one symbol side by side, the short highlighted.
class TwoPositionsOfOneSymbol : public HotkeyActions {
protected:
    // AAPL holds a long U-L and a short U-S, and a TSLA short U-T sits at index 2. TSLA gets a
    // quote so that its half close can be priced.
    void SetUp() override {
        HotkeyActions::SetUp();
        f.inside.state().quotes.emplace("TSLA", Quote{.bid = 250.0, .ask = 250.5});
        f.inside.state().positions = {held("U-L", "AAPL", 100), held("U-S", "AAPL", -20),
                                      held("U-T", "TSLA", -50)};
    }
    // Builds a position as the shared helper does and gives it the uid that close_position sends.
    static Position held(std::string uid, std::string symbol, double quantity) {
        Position p = position(std::move(symbol), quantity);
        p.uid = std::move(uid);
        return p;
    }
};

// Shift+X closes a highlighted row only when the positions table has focus and the row is of the
// active symbol; otherwise a symbol with two positions is refused. Shift+C on such a symbol always
// points to x. With one position, the symbol alone names it.
TEST_F(TwoPositionsOfOneSymbol, TheCloseHotkeysActOnlyOnAPositionTheyCanName) {
    // A case: the focus, the highlighted row, the active symbol, the broker calls Shift+X should
    // make, and the statuses after Shift+X and then Shift+C.
    struct Case {
        const char* name;
        bool focus_orders;
        std::optional<std::size_t> highlighted;
        const char* active;
        std::vector<std::string> close_calls;
        const char* close_status;
        const char* half_status;
    };
    const Case cases[] = {
        {"short highlighted",
         false,
         1,
         "AAPL",
         {"close_position(A1,U-S,AAPL)"},
         "Closing AAPL",
         "AAPL has 2 positions — use x to close one by its code"},
        {"none highlighted",
         false,
         std::nullopt,
         "AAPL",
         {},
         "AAPL has 2 positions — select one in the positions table",
         "AAPL has 2 positions — use x to close one by its code"},
        {"orders table focused",
         true,
         1,
         "AAPL",
         {},
         "AAPL has 2 positions — select one in the positions table",
         "AAPL has 2 positions — use x to close one by its code"},
        {"highlighted row of another symbol",
         false,
         2,
         "AAPL",
         {},
         "AAPL has 2 positions — select one in the positions table",
         "AAPL has 2 positions — use x to close one by its code"},
        {"one position of the symbol",
         false,
         std::nullopt,
         "TSLA",
         {"close_position(A1,U-T,TSLA)"},
         "Closing TSLA",
         "Close ½ TSLA ×25 @ 250.50 → ok-1"},
    };
    for (const Case& c : cases) {
        f.broker->calls.clear();
        f.broker->orders.clear();
        f.inside.focus_orders() = c.focus_orders;
        f.inside.positions_table().selected = c.highlighted;
        f.inside.active_symbol() = c.active;
        f.ch(U'X', kShift);
        EXPECT_EQ(f.broker->calls, c.close_calls) << c.name;
        EXPECT_EQ(f.app.status(), c.close_status) << c.name;
        f.ch(U'C', kShift);
        EXPECT_EQ(f.app.status(), c.half_status) << c.name;
    }
    // Orders are cleared each round, so the one left is the last case's TSLA half close: half of
    // the short of 50, bought.
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0].side, OrderSide::Buy);
    EXPECT_EQ(f.broker->orders[0].quantity, 25.0);
}

// With no uid, the position's key code names it to the broker. A refused close shows the broker's
// error after "Close error".
TEST_F(HotkeyActions, ClosePositionUsesUidElseKeyCode) {
    Position p = position("AAPL", 5);
    p.positionKey = PositionKey{std::nullopt, "PK"};
    f.inside.state().positions = {p};
    f.ch(U'X', kShift);
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"close_position(A1,PK,AAPL)"}));
    EXPECT_EQ(f.app.status(), "Closing AAPL");
    f.broker->close_reply = fail(Error::config("refused"));
    f.ch(U'X', kShift);
    EXPECT_EQ(f.app.status(), "Close error: config error: refused");
}

// The steps run in order on one fixture: no quote, no position, a broker failure, an action name
// with no handler, then no active symbol.
TEST_F(HotkeyActions, FailureStatuses) {
    f.inside.state().quotes.clear();
    f.ch(U'!');
    EXPECT_EQ(f.app.status(), "No quote for AAPL — press r");
    f.ch(U'C', kShift);
    EXPECT_EQ(f.app.status(), "No open position in AAPL");
    f.inside.state().quotes = {{"AAPL", Quote{.ask = 1.0}}};
    f.broker->place_reply = fail(Error::http("rejected"));
    f.ch(U'!');
    EXPECT_EQ(f.app.status(), "Buy error: HTTP error: rejected");
    f.inside.set_hotkeys({{"g", "short_it", {}, {}}});
    f.ch(U'g');
    EXPECT_EQ(f.app.status(), "Unknown hotkey action: short_it");
    // Even the unknown action reports the missing symbol, so the symbol check comes before the
    // action lookup.
    f.inside.active_symbol().reset();
    f.ch(U'g');
    EXPECT_EQ(f.app.status(), "No active symbol — navigate to a position or order first");
}

// Of the two bindings of g, the first, a sell, fires. Ctrl+r goes to its built-in handling, and
// "Shift++" never parses, so neither adds an order.
TEST_F(HotkeyActions, FirstMatchingBindingWinsAndBuiltInKeysNeverReachHotkeys) {
    f.inside.set_hotkeys({{"g", "limit_sell", {}, {}},
                          {"g", "limit_buy", {}, {}},
                          {"Ctrl+r", "limit_buy", {}, {}},
                          {"Shift++", "limit_buy", {}, {}}});
    f.ch(U'g');
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0].side, OrderSide::Sell);
    f.ch(U'r', kCtrl);
    f.ch(U'+', kShift);
    EXPECT_EQ(f.broker->orders.size(), 1u);
}

// The press comes from a real decoder fed "Y", so it carries whatever modifiers the decoder gives
// a capital. Either spelling matches it, and the order's side and quantity show which binding
// fired first.
TEST_F(HotkeyActions, CapitalLetterFiresTheFirstBindingWithOrWithoutShift) {
    const std::vector<HotkeyBinding> sell_first = {{"Y", "limit_sell", 3.0, std::nullopt},
                                                   {"Shift+Y", "limit_buy", 4.0, std::nullopt}};
    const std::vector<HotkeyBinding> buy_first = {sell_first[1], sell_first[0]};
    for (const auto& [bindings, side, quantity] : {std::tuple{sell_first, OrderSide::Sell, 3.0},
                                                   std::tuple{buy_first, OrderSide::Buy, 4.0}}) {
        f.broker->orders.clear();
        f.inside.set_hotkeys(bindings);
        term::KeyDecoder decoder;
        decoder.feed("Y");
        const std::optional<term::KeyEvent> press = decoder.next();
        ASSERT_TRUE(press);
        f.key(press->code, press->modifiers);
        ASSERT_EQ(f.broker->orders.size(), 1u) << to_text(side);
        EXPECT_EQ(f.broker->orders[0].side, side);
        EXPECT_EQ(f.broker->orders[0].quantity, quantity);
    }
}

// Bindings from the configuration handed to App fire without set_hotkeys, and the "F1" row, which
// does not parse, does not stop the Alt+g row. The sell goes at the bid, 10.00, for a quantity of
// 2.
TEST(Hotkeys, BindingsOfTheStartingConfigurationFire) {
    Config config;
    config.hotkeys = {{"Ctrl+Left", "close_position", {}, {}},
                      {"F1", "limit_buy", {}, {}},
                      {"Alt+g", "limit_sell", 2.0, std::nullopt}};
    tui::App app(config, tui::ConfigForm{});
    const tui::AppTestAccess inside(app);
    auto broker = std::make_shared<RecordingBroker>();
    inside.set_broker(broker);
    inside.state().current_account = account("P1", true);
    inside.active_symbol() = "AAPL";
    inside.state().quotes = {{"AAPL", Quote{.bid = 10.0}}};
    app.dispatch_key(KeyCode::character(U'g'), kAlt);
    ASSERT_EQ(broker->orders.size(), 1u);
    EXPECT_EQ(broker->orders[0].quantity, 2.0);
    EXPECT_EQ(app.status(), "Sell AAPL ×2 @ 10.00 → ok-1");
}

// A new action is one row of the table; the docs a user reads name it too.
TEST(Hotkeys, EveryActionIsDocumented) {
    // Reads a whole file; a file that cannot be opened yields an empty string.
    const auto read = [](const char* path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string readme = read(OSTRELIN_SOURCE_DIR "/README.md");
    const std::string example = read(OSTRELIN_SOURCE_DIR "/config.example.toml");
    // A missing file would otherwise fail once per action; asserting here stops at the cause.
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(example.empty());
    // Each action in the App's table must appear in backticks in the README and in double quotes
    // in the example configuration.
    for (const tui::HotkeyAction& action : tui::App::hotkey_actions()) {
        const std::string name(action.name);
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name;
        EXPECT_NE(example.find("\"" + name + "\""), std::string::npos) << name;
    }
}

// An unconnected fixture: a bound key sends nothing and leaves the status empty.
TEST(Hotkeys, NotConnectedIgnoresBoundKeys) {
    AppFixture f(false);
    f.inside.set_hotkeys(default_hotkeys());
    f.inside.active_symbol() = "AAPL";
    f.ch(U'!', kShift);
    EXPECT_EQ(f.app.status(), "");
}

}  // namespace
}  // namespace ostrelin::testing
