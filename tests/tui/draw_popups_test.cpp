/*
 * Checks the popups drawn over the main screen (order entry, account switch and configuration) by
 * locating the popup border in a rendered buffer and reading its inner lines and cell styles.
 * find_box takes the first row that has a top-left corner and one of the popup titles as the top.
 * It then scans down that same column for the bottom-left corner and along the bottom row for the
 * bottom-right one. inner_line reads a numbered line between the side borders. Tests often locate
 * the box once and reuse it after later renders of the same frame size. The last test checks
 * wrap_text directly against a table of cases.
 */
#include <string>

#include <gtest/gtest.h>

#include "draw/detail/wrap.hpp"
#include "tui/draw_fixture.hpp"

namespace ostrelin::tui {
namespace {

using namespace ostrelin::testing;
using term::Color;
using term::Style;

// Shared styles: the focused field, the chosen option or row, gray labels, plain white text and
// dark gray text.
constexpr Style kFocus = term::on(Color::Black, Color::White, true);
constexpr Style kChosen = term::on(Color::Black, Color::Cyan, true);
constexpr Style kLabel = term::fg(Color::Gray);
constexpr Style kPlain = term::fg(Color::White);
constexpr Style kDim = term::fg(Color::DarkGray);

// Rows and columns a popup covers: its border corners.
struct Box {
    // All four stay -1 until found; a right or bottom of -1 means no closing corner was seen.
    int left, top, right, bottom;
};

Box find_box(const term::Buffer& b) {
    Box box{-1, -1, -1, -1};
    for (std::uint32_t y = 0; y < b.area().height; ++y) {
        // The title test keeps other top-left corners, such as the metrics box border on row 1,
        // from being taken for the popup.
        const int l = find_in_row(b, y, "┌");
        // box.top < 0 keeps the first title row; any later one is ignored.
        if (l >= 0 && box.top < 0 && row_text(b, y).find(" Order Entry ") != std::string::npos)
            box = {l, int(y), -1, -1};
        if (l >= 0 && box.top < 0 &&
            (row_text(b, y).find(" Switch Account ") != std::string::npos ||
             row_text(b, y).find(" Configuration ") != std::string::npos)) {
            box = {l, int(y), -1, -1};
        }
        // Only rows below the top are examined, and once the bottom is set the box no longer
        // changes.
        if (box.top >= 0 && box.bottom < 0 && y > std::uint32_t(box.top)) {
            const std::string row = row_text(b, y);
            // Only the popup's own left column is checked, so corners of other boxes elsewhere on
            // the row cannot match.
            if (b.symbol(box.left, y) == "└") {
                box.bottom = int(y);
                // The right edge is the first ┘ to the right. For example, a 36-wide popup at left
                // 2 gives right 37.
                for (std::uint32_t x = box.left + 1; x < b.area().width; ++x) {
                    if (b.symbol(x, y) == "┘") {
                        box.right = int(x);
                        break;
                    }
                }
            }
        }
    }
    return box;
}

// The inner text of popup line `n` (1-based), border excluded.
std::string inner_line(const term::Buffer& b, const Box& box, int n) {
    std::string text;
    for (int x = box.left + 1; x < box.right; ++x) text += b.symbol(x, box.top + n);
    return text;
}

// Each popup on a 40 by 30 frame with three accounts, checking its size and its centring by
// integer division. For OrderEntry, 36 by 8 gives left (40 - 36) / 2 = 2 and top (30 - 8) / 2 =
// 11.
TEST(DrawPopups, SizesAtFortyColumns) {
    struct Case {
        Mode mode;
        int width, height;
    };
    // SwitchAccount's 7 rows are three account lines, one blank line and the help line, plus two
    // border rows, as the next test shows.
    for (const Case& c : {Case{Mode::OrderEntry, 36, 8}, Case{Mode::SwitchAccount, 40, 7},
                          Case{Mode::Configuration, 40, 16}}) {
        Screen screen;
        screen.state.accounts = {account("1", "A", true), account("2", "B", false),
                                 account("3", "C", std::nullopt)};
        screen.mode = c.mode;
        const auto b = render(screen, 40, 30);
        const Box box = find_box(b);
        // Both border columns are counted, hence the + 1.
        EXPECT_EQ(box.right - box.left + 1, c.width) << int(c.mode);
        EXPECT_EQ(box.bottom - box.top + 1, c.height) << int(c.mode);
        EXPECT_EQ(box.left, (40 - c.width) / 2) << int(c.mode);
        EXPECT_EQ(box.top, (30 - c.height) / 2) << int(c.mode);
        // The top-left corner cell carries the cyan border style.
        EXPECT_EQ(b.cell(box.left, box.top)->style, term::fg(Color::Cyan));
    }
}

TEST(DrawPopups, OrderEntryLinesFocusAndOptions) {
    Screen screen;
    screen.mode = Mode::OrderEntry;
    auto b = render(screen, 100, 30);
    Box box = find_box(b);
    EXPECT_TRUE(inner_line(b, box, 1).starts_with("  type a symbol, then Tab to Qty"));
    // Empty symbol with the focus: only the cursor mark, in focus style.
    EXPECT_TRUE(inner_line(b, box, 3).starts_with("  Symbol ▌   Qty " + std::string(8, ' ') +
                                                  "   Price " + std::string(10, ' ')))
        << inner_line(b, box, 3);
    // The cursor mark alone has focus style; the cells on either side keep the label style, so
    // focus covers only the field's content.
    EXPECT_EQ(style_of(b, box.top + 3, "▌"), kFocus);
    EXPECT_EQ(style_of(b, box.top + 3, "▌", -1), kLabel);
    EXPECT_EQ(style_of(b, box.top + 3, "▌", 1), kLabel);
    EXPECT_TRUE(inner_line(b, box, 4).starts_with(
        "  Side  BUY | SELL     Type  LIMIT | MARKET     TIF  DAY | GTC      SEND "))
        << inner_line(b, box, 4);
    // Each chosen option gets its own background: BUY green, LIMIT yellow, DAY blue and SEND cyan;
    // unchosen options stay gray.
    EXPECT_EQ(style_of(b, box.top + 4, " BUY "), term::on(Color::Black, Color::Green, true));
    EXPECT_EQ(style_of(b, box.top + 4, " SELL "), kLabel);
    EXPECT_EQ(style_of(b, box.top + 4, " LIMIT "), term::on(Color::Black, Color::Yellow, true));
    EXPECT_EQ(style_of(b, box.top + 4, " DAY "), term::on(Color::Black, Color::Blue, true));
    EXPECT_EQ(style_of(b, box.top + 4, " SEND "), kChosen);
    EXPECT_TRUE(inner_line(b, box, 5).starts_with(
        "  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back"));

    screen.order_form.symbol = "AAPL";
    // The quantity carries a trailing blank, yet the expected line shows the cursor mark right
    // after the 5.
    screen.order_form.quantity = "5 ";
    screen.order_form.field = OrderField::Quantity;
    screen.order_form.side = OrderSide::Sell;
    // A form message takes the help line's place, drawn bold white.
    screen.order_form.message = "Enter valid price";
    b = render(screen, 100, 30);
    EXPECT_TRUE(inner_line(b, box, 1).starts_with("  AAPL  no quote yet")) << inner_line(b, box, 1);
    EXPECT_EQ(style_of(b, box.top + 1, "AAPL"), term::fg_bold(Color::Cyan));
    EXPECT_TRUE(
        inner_line(b, box, 3).starts_with("  Symbol AAPL           Qty 5▌   Price            "))
        << inner_line(b, box, 3);
    // The symbol field is no longer focused, so it drops to plain white while the quantity takes
    // the focus style.
    EXPECT_EQ(style_of(b, box.top + 3, "AAPL"), kPlain);
    EXPECT_EQ(style_of(b, box.top + 3, "5▌"), kFocus);
    EXPECT_EQ(style_of(b, box.top + 4, " BUY "), kLabel);
    EXPECT_EQ(style_of(b, box.top + 4, " SELL "), term::on(Color::Black, Color::Red, true));
    EXPECT_TRUE(inner_line(b, box, 5).starts_with("  Enter valid price  "));
    EXPECT_EQ(style_of(b, box.top + 5, "Enter"), term::fg_bold(Color::White));

    // Focus on the side pair: the other side option turns White.
    screen.order_form.field = OrderField::Side;
    Quote q;
    q.symbol = "AAPL";
    q.bid = 1;
    q.last = 3;
    screen.state.quotes["AAPL"] = q;
    // The box from the first render is reused; the test expects the same 100 by 30 frame to place
    // the popup identically.
    b = render(screen, 100, 30);
    EXPECT_EQ(style_of(b, box.top + 4, " BUY "), kPlain);
    EXPECT_EQ(style_of(b, box.top + 4, " MARKET "), kLabel);
    EXPECT_TRUE(inner_line(b, box, 1).starts_with("  AAPL  Bid 1.00  Last 3.00 "))
        << inner_line(b, box, 1);
    EXPECT_EQ(style_of(b, box.top + 1, "Bid"), kLabel);
}

TEST(DrawPopups, SwitchAccountListMarksAndCut) {
    Screen screen;
    screen.mode = Mode::SwitchAccount;
    // The second account has no code, so its line repeats the id ("1002 · 1002"); the third has no
    // paper flag and reads LIVE.
    screen.state.accounts = {account("1001", "ACC1", true), account("1002", std::nullopt, false),
                             account("1003", "ACC3", std::nullopt)};
    // The current account, the second, gets the ● mark and bold white; account_index 2 selects the
    // third, drawn in the chosen style. Column left+3 falls inside the id text on each line.
    screen.state.current_account = screen.state.accounts[1];
    screen.account_index = 2;
    auto b = render(screen, 80, 30);
    Box box = find_box(b);
    EXPECT_EQ(box.bottom - box.top + 1, 7);
    EXPECT_TRUE(inner_line(b, box, 1).starts_with("  1001 · ACC1 · PAPER "))
        << inner_line(b, box, 1);
    EXPECT_TRUE(inner_line(b, box, 2).starts_with("● 1002 · 1002 · LIVE "))
        << inner_line(b, box, 2);
    EXPECT_TRUE(inner_line(b, box, 3).starts_with("  1003 · ACC3 · LIVE "));
    EXPECT_EQ(inner_line(b, box, 4), std::string(48, ' '));
    EXPECT_TRUE(inner_line(b, box, 5).starts_with(" ↑↓:select  Enter:switch  Esc:cancel"));
    EXPECT_EQ(b.cell(box.left + 3, box.top + 1)->style, kPlain);
    EXPECT_EQ(b.cell(box.left + 3, box.top + 2)->style, term::fg_bold(Color::White));
    EXPECT_EQ(b.cell(box.left + 3, box.top + 3)->style, kChosen);

    // Fewer lines than accounts: the lowest accounts are not shown.
    b = render(screen, 80, 6);
    box = find_box(b);
    // At height 6 the four inner lines still hold all three accounts and the help, so the blank
    // spacer is the first thing to go.
    EXPECT_EQ(box.bottom - box.top + 1, 6);
    EXPECT_TRUE(inner_line(b, box, 3).starts_with("  1003"));
    b = render(screen, 80, 5);
    // At height 5 only three inner lines remain: the first two accounts and the help, so the third
    // account is dropped.
    box = find_box(b);
    EXPECT_TRUE(inner_line(b, box, 2).starts_with("● 1002"));
    EXPECT_TRUE(inner_line(b, box, 3).starts_with(" ↑↓:select"));
    // One inner line holds only the help.
    b = render(screen, 80, 3);
    box = find_box(b);
    EXPECT_TRUE(inner_line(b, box, 1).starts_with(" ↑↓:select"));
}

TEST(DrawPopups, ConfigurationLinesForBothBrokers) {
    Screen screen;
    screen.mode = Mode::Configuration;
    screen.config_form.base_url = "https://trade.example.com";
    screen.config_form.username = "me";
    // The expected mask is six asterisks for this three-letter, six-byte password.
    screen.config_form.password = "äöü";
    screen.config_form.field = ConfigField::Username;
    auto b = render(screen, 80, 30);
    Box box = find_box(b);
    EXPECT_TRUE(
        inner_line(b, box, 2).starts_with("  Broker     dxTrade  |  IBKR    ←→/Space:toggle"))
        << inner_line(b, box, 2);
    // The chosen broker option uses the chosen style, while the other option and the separator are
    // dark gray.
    EXPECT_EQ(style_of(b, box.top + 2, " dxTrade "), kChosen);
    EXPECT_EQ(style_of(b, box.top + 2, " IBKR "), kDim);
    EXPECT_EQ(style_of(b, box.top + 2, "|"), kDim);
    EXPECT_TRUE(inner_line(b, box, 4).starts_with("  URL       https://trade.example.com"))
        << inner_line(b, box, 4);
    EXPECT_TRUE(inner_line(b, box, 5).starts_with("  Username  me▌")) << inner_line(b, box, 5);
    EXPECT_EQ(style_of(b, box.top + 5, "me▌"), kFocus);
    EXPECT_TRUE(inner_line(b, box, 6).starts_with("  Password  ****** ")) << inner_line(b, box, 6);
    // An empty field is padded to 42 cells before its hint, which keeps the hints in one column.
    EXPECT_TRUE(
        inner_line(b, box, 8).starts_with("  Account   " + std::string(42, ' ') + "  optional"));
    EXPECT_TRUE(inner_line(b, box, 9).starts_with("  Allow live No   |  Yes "))
        << inner_line(b, box, 9);
    EXPECT_EQ(style_of(b, box.top + 9, " No  "), kChosen);
    // The popup's border clips the line.
    EXPECT_EQ(inner_line(b, box, 10), "  Debug log " + std::string(42, ' ') + "  empty = ");
    EXPECT_TRUE(inner_line(b, box, 12).starts_with("  Tab:next field   Enter:save   Esc:cancel"));

    screen.config_form.broker_type = BrokerType::Ibkr;
    screen.config_form.gateway_address = "127.0.0.1:4002";
    // The client id is shown as typed, minus sign included.
    screen.config_form.client_id = "-7";
    screen.config_form.allow_live = true;
    screen.config_form.field = ConfigField::AllowLive;
    screen.config_form.error = "Gateway address is required";
    b = render(screen, 80, 30);
    EXPECT_TRUE(inner_line(b, box, 4).starts_with("  Gateway   127.0.0.1:4002"))
        << inner_line(b, box, 4);
    EXPECT_TRUE(inner_line(b, box, 5).starts_with("  Client ID -7 "));
    EXPECT_EQ(inner_line(b, box, 6), std::string(64, ' '));
    EXPECT_EQ(style_of(b, box.top + 9, " Yes "), kChosen);
    EXPECT_EQ(style_of(b, box.top + 9, " No  "), kPlain);
    // With the second broker chosen, the first option is drawn dark gray.
    EXPECT_EQ(style_of(b, box.top + 2, " dxTrade "), kDim);
    EXPECT_TRUE(inner_line(b, box, 12).starts_with("  Gateway address is required"));
    EXPECT_EQ(style_of(b, box.top + 12, "Gateway"), term::fg_bold(Color::White));
}

// Keyring and file errors end in their reason: three lines, then "…".
TEST(DrawPopups, ConfigurationErrorWrapsOverThreeLines) {
    Screen screen;
    screen.mode = Mode::Configuration;
    screen.config_form.error =
        "Keyring error: config error: Failed to save username to keyring: Couldn't access "
        "platform secure storage: The name org.freedesktop.secrets was not provided by any "
        ".service files";
    // Renders anew on each call, so it sees the current error, and trims trailing blanks. On an
    // all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty
    // string.
    const auto shown = [&](int line) {
        const term::Buffer b = render(screen, 80, 30);
        std::string text = inner_line(b, find_box(b), line);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    // Breaks fall at blanks, and every wrapped line keeps the two-cell indent.
    EXPECT_EQ(shown(12), "  Keyring error: config error: Failed to save username to");
    EXPECT_EQ(shown(13), "  keyring: Couldn't access platform secure storage: The name");
    EXPECT_EQ(shown(14), "  org.freedesktop.secrets was not provided by any .service files");
    const auto b = render(screen, 80, 30);
    EXPECT_EQ(style_of(b, find_box(b).top + 14, "org."), term::fg_bold(Color::White));

    // After the longer text, what no longer fits the third line is cut and its last cell becomes
    // "…", so "files" ends as "file…".
    screen.config_form.error += " and a reason longer still";
    EXPECT_EQ(shown(14), "  org.freedesktop.secrets was not provided by any .service file…");
    const Box box = find_box(render(screen, 80, 30));
    // With 16 rows, as in the 40-column test, the bottom sits at top + 15 however long the error
    // is.
    EXPECT_EQ(box.bottom, box.top + 15) << "the popup keeps its size";
}

// Each case gives text, width in cells and a line limit. A word wider than the width is cut
// ("abcdefghij" at 4 gives abcd, efgh, ij). Text left over after the last allowed line ends that
// line in "…" within the width ("abcdefghijkl", 4, 2 gives "efg…"). Wide characters count two
// cells, so "語テ…" fills 2 + 2 + 1 = 5. Runs of blanks are dropped, and empty text or zero width
// gives no lines.
TEST(WrapText, BreaksAtBlanksAndMarksWhatIsLeftOut) {
    struct Case {
        std::string text;
        std::size_t width, lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"short", 10, 3, {"short"}},
        {"one two three", 7, 3, {"one two", "three"}},
        {"one two three", 6, 3, {"one", "two", "three"}},
        {"abcdefghij", 4, 3, {"abcd", "efgh", "ij"}},
        {"one two three four", 5, 2, {"one", "two…"}},
        {"abcdefghijkl", 4, 2, {"abcd", "efg…"}},
        {"日本語テキスト", 5, 2, {"日本", "語テ…"}},
        {"  spaced   out  ", 6, 3, {"spaced", "out"}},
        {"", 5, 3, {}},
        {"text", 0, 3, {}},
    };
    for (const Case& c : cases) {
        // The message names the text and width, so a failing case can be told apart.
        EXPECT_EQ(wrap_text(c.text, c.width, c.lines), c.expected) << c.text << " in " << c.width;
    }
}

}  // namespace
}  // namespace ostrelin::tui
