/*
 * Checks the main screen's fixed rows by rendering a Screen or an App and reading them back: the
 * header on row 0, the metrics box on rows 1 to 3, the quote and hotkey line on row 5, and the
 * footer on the last row. Several tests sweep every width in a range and compare rows with a model
 * built in the test. At any width a figure must appear whole or as "…", and the footer must give
 * its room to the status first, then the journal mark, then the version, then whole key hints. One
 * test drives an App's journal-health reporting to show how the JOURNAL OFF mark and the status
 * follow failed and successful writes. The last test renders every mode in tiny frames.
 */
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "journal/detail/journal_health.hpp"
#include "term/char_width.hpp"
#include "tui/draw_fixture.hpp"
#include "version.hpp"

namespace ostrelin::tui {
namespace {

using namespace ostrelin::testing;
using term::Color;
using term::Style;

// Gray labels, bold white values and dark gray hints.
constexpr Style kLabel = term::fg(Color::Gray);
constexpr Style kStrong = term::fg_bold(Color::White);
constexpr Style kDim = term::fg(Color::DarkGray);

// rfind from position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Columns [from, to) of row `y`.
std::string columns(const term::Buffer& b, std::uint32_t y, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t x = from; x < to; ++x) text += b.symbol(static_cast<std::uint32_t>(x), y);
    return text;
}

// Footer and header strings hold glyphs such as "…" and "—" whose byte count differs from their
// cell count, so widths are measured in cells.
std::size_t width_of(const std::string& text) { return term::display_width(text); }

// Until connected, the header names the configured broker type with a connect hint, and the footer
// lists only connect, config and quit.
TEST(DrawScreen, NotConnectedAndConnectingHeadersAndFooters) {
    Screen screen;
    auto b = render(screen, 120, 24);
    EXPECT_TRUE(starts_with(row_text(b, 0), " dxTrade   press c to connect   DISCONNECTED  "))
        << row_text(b, 0);
    EXPECT_EQ(b.cell(0, 0)->style, term::on(Color::Black, Color::Cyan, true));
    EXPECT_EQ(style_of(b, 0, "press"), term::fg(Color::White));
    // The check reads one cell left of the word, the padding blank of the red badge.
    EXPECT_EQ(style_of(b, 0, "DISCONNECTED", -1), term::on(Color::White, Color::Red, true));
    EXPECT_TRUE(starts_with(row_text(b, 23), " c:connect  Esc:config  q:quit  "))
        << row_text(b, 23);
    EXPECT_EQ(b.cell(1, 23)->style, kLabel);
    // The version sits at the right edge, one blank after it.
    const std::string version = std::string("v") + kVersionText + " ";
    const std::string footer = row_text(b, 23);
    EXPECT_EQ(footer.substr(footer.size() - version.size()), version);
    // Cell w - 2 is the last character of the version; w - 1 is the trailing blank.
    EXPECT_EQ(b.cell(120 - 2, 23)->style, kDim);

    screen.connecting = true;
    // While not connected, the header label follows config.broker.broker_type, and the footer
    // shrinks to the connecting note and quit.
    screen.config.broker.broker_type = BrokerType::Ibkr;
    b = render(screen, 120, 24);
    EXPECT_TRUE(starts_with(row_text(b, 0), " IBKR   press c to connect   CONNECTING… "))
        << row_text(b, 0);
    EXPECT_EQ(style_of(b, 0, "CONNECTING"), term::on(Color::Black, Color::Yellow, true));
    EXPECT_TRUE(starts_with(row_text(b, 23), " connecting…  q:quit ")) << row_text(b, 23);

    screen.connecting = false;
    // Once connected, the header shows broker_name as given, and the footer switches to the full
    // key list.
    connect(screen);
    b = render(screen, 120, 24);
    EXPECT_TRUE(starts_with(row_text(b, 0), " dxtrade    CONNECTED ")) << row_text(b, 0);
    EXPECT_EQ(style_of(b, 0, "CONNECTED"), term::on(Color::Black, Color::Green, true));
    EXPECT_TRUE(
        starts_with(row_text(b, 23), " ↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel"))
        << row_text(b, 23);
}

TEST(DrawScreen, AccountText) {
    struct Case {
        std::vector<Account> accounts;
        const char* header;
    };
    // The account code wins over the id, a missing paper flag reads LIVE, and more than one
    // account adds a count and the switch hint.
    const std::vector<Case> cases = {
        {{account("1001", "ACC1", true)}, " dxtrade   ACC1  PAPER   CONNECTED "},
        {{account("1001", std::nullopt, false)}, " dxtrade   1001  LIVE   CONNECTED "},
        {{account("1001", "ACC1", std::nullopt)}, " dxtrade   ACC1  LIVE   CONNECTED "},
        {{account("1001", "ACC1", true), account("1002", "ACC2", false)},
         " dxtrade   ACC1  PAPER  (2 accounts — a:switch)   CONNECTED "},
    };
    for (const Case& c : cases) {
        Screen screen;
        connect(screen);
        screen.state.accounts = c.accounts;
        screen.state.current_account = c.accounts.front();
        const auto b = render(screen, 120, 24);
        EXPECT_TRUE(starts_with(row_text(b, 0), c.header)) << row_text(b, 0);
    }
}

TEST(DrawScreen, MetricsValuesAndColours) {
    Screen screen;
    auto b = render(screen, 100, 24);
    // Row 1 is the metrics box's top border: 98 dashes between the corners at 100 columns.
    EXPECT_EQ(
        row_text(b, 1), "┌" + [] {
            std::string s;
            for (int i = 0; i < 98; ++i) s += "─";
            return s;
        }() + "┐");
    EXPECT_EQ(b.cell(0, 1)->style, kLabel);
    EXPECT_TRUE(starts_with(row_text(b, 2), "│  Equity --     BP --     Open P&L --  "))
        << row_text(b, 2);
    EXPECT_TRUE(starts_with(row_text(b, 3), "│  Day RPL --     Margin --  ")) << row_text(b, 3);
    EXPECT_EQ(style_of(b, 2, "--"), kStrong);
    EXPECT_EQ(style_of(b, 2, "Equity"), kLabel);
    // "Open P&L " is 9 cells, so + 9 lands on the first dash; an absent P&L is bold dark gray,
    // unlike the other dashes.
    EXPECT_EQ(b.cell(static_cast<std::uint32_t>(find_in_row(b, 2, "Open P&L --") + 9), 2)->style,
              term::fg_bold(Color::DarkGray));

    // Two decimals throughout; the test expects 12.345 to show as "12.35".
    AccountMetrics m;
    m.equity = -5;
    m.stockBuyingPower = 2000;
    m.openPl = -0.5;
    m.dayClosedPl = 0;
    m.initialMargin = 12.345;
    screen.state.metrics = m;
    b = render(screen, 100, 24);
    EXPECT_TRUE(starts_with(row_text(b, 2), "│  Equity -5.00     BP 2000.00     Open P&L -0.50  "))
        << row_text(b, 2);
    EXPECT_TRUE(starts_with(row_text(b, 3), "│  Day RPL 0.00     Margin 12.35  "))
        << row_text(b, 3);
    EXPECT_EQ(style_of(b, 2, "-5.00"), kStrong);
    // P&L figures take their sign's colour, with zero counted green; equity and margin stay bold
    // white even when negative.
    EXPECT_EQ(style_of(b, 2, "-0.50"), term::fg_bold(Color::Red));
    EXPECT_EQ(style_of(b, 3, "0.00"), term::fg_bold(Color::Green));
    EXPECT_EQ(style_of(b, 3, "12.35"), kStrong);
}

// NaN, the infinities and ±DBL_MAX (what TWS sends for "unset") are no
// amount: they show as "--" like an absent one, never as 309 digits.
TEST(DrawScreen, FiguresThatAreNoAmountShowAsDashes) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Screen screen;
    AccountMetrics m;
    m.equity = nan;
    m.stockBuyingPower = -kMax;
    m.openPl = kMax;
    m.dayClosedPl = -kInf;
    // Negative zero is still an amount and shows as "0.00", with no minus sign.
    m.initialMargin = -0.0;
    screen.state.metrics = m;
    screen.active_symbol = "AAPL";
    Quote q;
    q.bid = kInf;
    q.ask = 187.75;
    q.last = nan;
    screen.state.quotes["AAPL"] = q;
    auto b = render(screen, 100, 24);
    EXPECT_TRUE(starts_with(row_text(b, 2), "│  Equity --     BP --     Open P&L --  "))
        << row_text(b, 2);
    EXPECT_TRUE(starts_with(row_text(b, 3), "│  Day RPL --     Margin 0.00  ")) << row_text(b, 3);
    // Style of the first cell after a label; the label's width is in cells because find_in_row
    // returns a cell column.
    const auto after = [&](std::uint32_t y, const std::string& label) {
        return b.cell(static_cast<std::uint32_t>(find_in_row(b, y, label)) + width_of(label), y)
            ->style;
    };
    // Infinite P&L values get the same dark gray dashes as absent ones.
    EXPECT_EQ(after(2, "Open P&L "), term::fg_bold(Color::DarkGray));
    EXPECT_EQ(after(3, "Day RPL "), term::fg_bold(Color::DarkGray));
    EXPECT_TRUE(starts_with(row_text(b, 5), "  AAPL  Bid --  Ask 187.75  Last --  "))
        << row_text(b, 5);

    screen.mode = Mode::OrderEntry;
    screen.order_form.symbol = "AAPL";
    b = render(screen, 100, 24);
    // The order popup's quote line applies the same rule; row 9 holds that line at 24 rows.
    EXPECT_NE(row_text(b, 9).find("AAPL  Bid --  Ask 187.75  Last --"), std::string::npos)
        << row_text(b, 9);
}

TEST(DrawScreen, QuoteAndHotkeyLine) {
    Screen screen;
    auto b = render(screen, 120, 24);
    // With no active symbol, row 5 gives a dim hint instead of a quote.
    EXPECT_TRUE(
        starts_with(row_text(b, 5),
                    "  navigate to a position or order — that symbol becomes active for hotkeys"));
    EXPECT_EQ(b.cell(2, 5)->style, kDim);

    screen.active_symbol = "AAPL";
    b = render(screen, 120, 24);
    // An active symbol with no quote shows "no quote".
    EXPECT_TRUE(starts_with(row_text(b, 5), "  AAPL  no quote    ")) << row_text(b, 5);
    EXPECT_EQ(style_of(b, 5, "AAPL"), kStrong);

    Quote q;
    q.symbol = "AAPL";
    q.last = 187.5;
    screen.state.quotes["AAPL"] = q;
    // The expected text shortens the key names (C-, S-, M-), shows 2.9 in the third field as ×2
    // and an absent one as ×1, and shows close_half as ½close.
    screen.config.hotkeys = {{"Ctrl+Shift+X", "limit_buy", 2.9, std::nullopt},
                             {"Alt+1", "limit_sell", std::nullopt, 0.05},
                             {"Shift+!", "close_half", std::nullopt, std::nullopt},
                             {"F5", "close_position", std::nullopt, std::nullopt},
                             {"z", "flatten", std::nullopt, std::nullopt}};
    b = render(screen, 120, 24);
    EXPECT_TRUE(starts_with(
        row_text(b, 5),
        "  AAPL  Last 187.50  │  C-S-X:buy×2  M-1:sell×1  S-!:½close  F5:close  z:flatten  "))
        << row_text(b, 5);
    // With only a last price, the label is dim, the value plain white, and the │ before the
    // hotkeys dim.
    EXPECT_EQ(style_of(b, 5, "Last"), kDim);
    EXPECT_EQ(style_of(b, 5, "187.50"), term::fg(Color::White));
    EXPECT_EQ(style_of(b, 5, "│"), kDim);
    EXPECT_EQ(style_of(b, 5, "C-S-X"), term::fg(Color::Cyan));

    q.bid = 187.25;
    q.ask = 187.75;
    screen.state.quotes["AAPL"] = q;
    // With the hotkeys cleared no separator is drawn; bid is green and ask red.
    screen.config.hotkeys.clear();
    b = render(screen, 120, 24);
    EXPECT_TRUE(starts_with(row_text(b, 5), "  AAPL  Bid 187.25  Ask 187.75  Last 187.50    "))
        << row_text(b, 5);
    EXPECT_EQ(style_of(b, 5, "187.25"), term::fg_bold(Color::Green));
    EXPECT_EQ(style_of(b, 5, "187.75"), term::fg_bold(Color::Red));
}

// The words of row `y` with a digit in them.
std::vector<std::string> numbers_in(const term::Buffer& b, std::uint32_t y) {
    std::vector<std::string> found;
    std::string word;
    for (const char c : row_text(b, y) + " ") {
        if (c != ' ') {
            word += c;
            continue;
        }
        if (word.find_first_of("0123456789") != std::string::npos) found.push_back(word);
        word.clear();
    }
    return found;
}

// However narrow the screen, a figure or a hint is whole or an "…": never its
// first digits, which would read as another number.
TEST(DrawScreen, FiguresAndHintsAreWholeOrAnEllipsis) {
    Screen screen;
    AccountMetrics m;
    m.equity = 100250.75;
    m.stockBuyingPower = 160000;
    m.openPl = -250.75;
    m.dayClosedPl = 20.5;
    m.initialMargin = 20000;
    screen.state.metrics = m;
    screen.active_symbol = "AAPL";
    Quote q;
    q.bid = 190.05;
    q.ask = 190.07;
    q.last = 190.06;
    screen.state.quotes["AAPL"] = q;
    screen.config.hotkeys = {{"Shift+!", "limit_buy", 12, std::nullopt},
                             {"Alt+1", "limit_sell", 1, 0.05},
                             {"Shift+C", "close_half", std::nullopt, std::nullopt}};
    // Every word that may legally appear; any other word with a digit would be a cut figure or
    // hint.
    const std::vector<std::string> whole = {"100250.75",  "160000.00",  "-250.75", "20.50",
                                            "20000.00",   "190.05",     "190.07",  "190.06",
                                            "S-!:buy×12", "M-1:sell×1", "…"};
    // Every width from 10 to 120, over the two metrics rows and the quote line.
    for (std::uint16_t w = 10; w <= 120; ++w) {
        const auto b = render(screen, w, 24);
        for (const std::uint32_t y : {2u, 3u, 5u}) {
            for (const std::string& word : numbers_in(b, y)) {
                std::string bare = word;
                // A figure can touch the metrics box's right border with no blank between them, so
                // that border glyph is stripped first.
                if (bare.ends_with("│")) bare.resize(bare.size() - std::string("│").size());
                EXPECT_NE(std::ranges::find(whole, bare), whole.end())
                    << "'" << word << "' at " << w << ": " << row_text(b, y);
            }
        }
    }
    const auto b = render(screen, 80, 24);
    // At 80 columns the third hotkey is dropped whole rather than cut, and the rest of the row is
    // blank.
    EXPECT_EQ(row_text(b, 5),
              "  AAPL  Bid 190.05  Ask 190.07  Last 190.06  │  S-!:buy×12  M-1:sell×1          ");
}

TEST(DrawScreen, StatusTagInFooter) {
    Screen screen;
    screen.status = "Refreshed";
    const auto b = render(screen, 120, 24);
    EXPECT_TRUE(starts_with(row_text(b, 23), " Refreshed   c:connect  Esc:config  q:quit "))
        << row_text(b, 23);
    // " Refreshed " covers cells 0 to 10 in white on dark gray; cell 11 begins the help in gray.
    EXPECT_EQ(b.cell(0, 23)->style, term::on(Color::White, Color::DarkGray));
    EXPECT_EQ(b.cell(10, 23)->style, term::on(Color::White, Color::DarkGray));
    EXPECT_EQ(b.cell(11, 23)->style, kLabel);
}

// The status has the footer first, then the journal mark, then the version;
// the key help takes what is left, whole keys only.
TEST(DrawScreen, TheFooterGivesTheStatusItsRoomFirstAtEveryWidth) {
    const std::vector<std::string> connected_keys = {"↑↓/jk:select", "Tab:focus",      "b:buy",
                                                     "s:sell",       "x:close/cancel", "a:accounts",
                                                     "r:refresh",    "Esc:config",     "q:quit"};
    struct Case {
        std::string status;
        bool connected, connecting, journal_off;
        std::vector<std::string> keys;
    };
    // Statuses from none to longer than most tested widths, each over every width from 40 to 200.
    const std::vector<Case> cases = {
        {"", false, false, false, {"c:connect", "Esc:config", "q:quit"}},
        {"", false, true, false, {"connecting…", "q:quit"}},
        {"Refreshed", true, false, false, connected_keys},
        {"Connected to ibkr — positions not fetched, press r: no reply to the positions request",
         true, false, false, connected_keys},
        {"Connection failed: Failed to load credentials: No matching entry found in secure storage",
         false,
         false,
         false,
         {"c:connect", "Esc:config", "q:quit"}},
        {"Orders are not being recorded — journal: database is locked", true, false, true,
         connected_keys},
    };
    const std::string version = std::string("v") + kVersionText + " ";
    const std::string journal = " JOURNAL OFF ";
    for (const Case& c : cases) {
        Screen screen;
        if (c.connected) connect(screen);
        screen.connecting = c.connecting;
        screen.status = c.status;
        screen.journal_off = c.journal_off;
        for (std::uint16_t w = 40; w <= 200; ++w) {
            const auto b = render(screen, w, 24);
            const std::string row = row_text(b, 23);
            // An empty status gives no tag at all; otherwise the status gets one blank on each
            // side.
            const std::string tag = c.status.empty() ? "" : " " + c.status + " ";
            const std::size_t tag_width = width_of(tag);
            // A tag wider than the frame is cut to w - 1 cells and ends with "…" in the last cell.
            if (tag_width > w) {
                EXPECT_TRUE(tag.starts_with(columns(b, 23, 0, w - 1u))) << w << ": " << row;
                EXPECT_EQ(b.symbol(w - 1u, 23), "…") << w << ": " << row;
                continue;
            }
            EXPECT_EQ(columns(b, 23, 0, tag_width), tag) << w << ": " << row;
            std::size_t room = w - tag_width;
            std::string marks;
            // The journal mark is placed first, and the version only if it still fits, so a narrow
            // footer loses the version before the mark.
            if (c.journal_off && journal.size() <= room) {
                marks = journal;
                room -= journal.size();
            }
            if (width_of(version) <= room) marks += version;
            EXPECT_EQ(columns(b, 23, w - width_of(marks), w), marks) << w << ": " << row;

            // The help: a gap, then as many whole keys as fit before the marks.
            const std::size_t help_end = w - width_of(marks) - (marks.empty() ? 0 : 1);
            std::string help;
            for (const std::string& key : c.keys) {
                const std::string next =
                    help + (help.empty() && c.status.empty() ? " " : "  ") + key;
                if (tag_width + width_of(next) > help_end) break;
                help = next;
            }
            const std::string between = columns(b, 23, tag_width, w - width_of(marks));
            // The cells between tag and marks must be exactly that help followed by blanks.
            EXPECT_EQ(between, help + std::string(width_of(between) - width_of(help), ' '))
                << w << ": " << row;
        }
    }
}

// A journal that stopped writing: the status leads with the consequence and
// the footer keeps a mark until a write succeeds again, right of the status
// and left of the version when there is room for both.
TEST(DrawScreen, JournalOffAtEightyColumns) {
    App app = make_app();
    connect(app);
    const AppTestAccess inside(app);
    auto health = std::make_shared<JournalHealth>();
    std::promise<void> running;
    // Registers one journal with a health object the test controls; the promise is never set here.
    inside.journals().emplace_back(running.get_future().share(), health,
                                   std::make_shared<std::atomic<bool>>(false));
    // Reporting turns the failed health into the status line, which leads with the consequence.
    health->failed("database is locked");
    app.report_journal_error();
    EXPECT_EQ(app.status(), "Orders are not being recorded — journal: database is locked");

    auto b = render(app, 80, 24);
    std::string footer = row_text(b, 23);
    EXPECT_TRUE(
        starts_with(footer, " Orders are not being recorded — journal: database is locked "))
        << footer;
    // At 80 columns the long status and the mark leave no room for the version.
    EXPECT_TRUE(footer.ends_with("  JOURNAL OFF ")) << "the version gives way: " << footer;
    EXPECT_EQ(style_of(b, 23, "JOURNAL OFF", -1), term::on(Color::White, Color::Red, true));
    b = render(app, 120, 24);
    footer = row_text(b, 23);
    EXPECT_TRUE(footer.ends_with(std::string(" JOURNAL OFF v") + kVersionText + " ")) << footer;
    EXPECT_EQ(style_of(b, 23, "v0."), kDim);

    for (auto [w, h] :
         std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 0}, {12, 3}, {25, 9}}) {
        EXPECT_EQ(render(app, w, h).area().width, w) << "a narrow footer clips the mark";
    }

    // The status is overwritten directly; the mark stays because it follows the journal's health,
    // not the status text.
    inside.status() = "Refreshed";
    EXPECT_NE(row_text(render(app, 80, 24), 23).find(" JOURNAL OFF "), std::string::npos)
        << "the mark outlasts the status";
    // After a successful write, reporting removes the mark but leaves an unrelated status alone.
    health->written();
    app.report_journal_error();
    EXPECT_EQ(app.status(), "Refreshed") << "another status stays";
    EXPECT_EQ(row_text(render(app, 80, 24), 23).find("JOURNAL OFF"), std::string::npos);

    // The warning itself goes once the journal writes again: it would be false.
    health->failed("disk I/O error");
    app.report_journal_error();
    EXPECT_EQ(app.status(), "Orders are not being recorded — journal: disk I/O error");
    // Here the status is still the journal warning, so reporting clears it to empty.
    health->written();
    app.report_journal_error();
    EXPECT_EQ(app.status(), "");
}

// Every mode at sizes down to 0 by 0. Selection and account indices of 1 are valid for the two
// entries, and the status is too long to fit.
TEST(DrawScreen, TinyFramesNeverFail) {
    for (Mode mode : {Mode::Normal, Mode::OrderEntry, Mode::SwitchAccount, Mode::Configuration}) {
        for (auto [w, h] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                 {0, 0}, {1, 1}, {3, 2}, {10, 5}, {40, 9}}) {
            Screen screen;
            connect(screen);
            screen.state.accounts = {account("1", "A", true), account("2", "B", false)};
            screen.state.current_account = screen.state.accounts[0];
            Position p;
            p.symbol = "AAPL";
            p.quantity = 5;
            screen.state.positions = {p, p};
            screen.positions_table.selected = 1;
            screen.account_index = 1;
            screen.mode = mode;
            screen.status = "A rather long status text that will not fit";
            const auto b = render(screen, w, h);
            EXPECT_EQ(b.area().width, w);
        }
    }
}

}  // namespace
}  // namespace ostrelin::tui
