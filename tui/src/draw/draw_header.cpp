// Header, metrics box, quote and hotkey line, footer.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "draw/detail/draw_parts.hpp"
#include "draw/detail/draw_styles.hpp"
#include "draw/detail/format.hpp"
#include "draw/detail/quote_text.hpp"
#include "term/block.hpp"
#include "term/char_width.hpp"
#include "term/text.hpp"

namespace ostrelin::tui {

namespace {

using term::Line;
using term::Style;

// Emacs-style short form: "Ctrl+Shift+X" shows as "C-S-X". One pass gives
// what replacing every Shift+, then Alt+, then Ctrl+ gives: the three never
// overlap and no short form makes another one match.
std::string key_label(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
        {"Shift+", "S-"}, {"Alt+", "M-"}, {"Ctrl+", "C-"}};
    std::string label;
    std::size_t written = 0;
    // written marks how much of key is already copied into label. The untouched stretch is
    // appended only when a long form is found. Example: "Alt+F4" matches at i=0, which appends
    // "M-"; the tail "F4" is added after the loop.
    for (std::size_t i = 0; i < key.size();) {
        const auto found = std::ranges::find_if(
            kShort, [&](const auto& pair) { return key.substr(i).starts_with(pair.first); });
        if (found == std::end(kShort)) {
            ++i;
            continue;
        }
        label += key.substr(written, i - written);
        label += found->second;
        i += found->first.size();
        written = i;
    }
    label += key.substr(written);
    return label;
}

std::string account_text(const ScreenView& view) {
    // With an account, the text shows its code, or its id when it has none. PAPER appears only
    // when paper_money is true; unset or false shows LIVE.
    if (view.current_account) {
        const Account& account = *view.current_account;
        std::string text = fmt::format("  {}  {}", account.account_code.value_or(account.id),
                                       account.paper_money == true ? "PAPER" : "LIVE");
        // The switch hint appears only when there is another account to switch to.
        if (view.accounts.size() >= 2)
            text += fmt::format("  ({} accounts — a:switch)", view.accounts.size());
        return text;
    }
    // Connected without a current account leaves only the broker tag and the state in the header.
    return view.connected ? "" : "  press c to connect";
}

KeyHelp::Shown connection_state(const ScreenView& view) {
    // Connected takes precedence over connecting.
    if (view.connected) return KeyHelp::kConnected;
    return view.connecting ? KeyHelp::kConnecting : KeyHelp::kDisconnected;
}

Style pnl_style(const PnlSpan& pnl) { return term::fg_bold(pnl.color); }

}  // namespace

void draw_header(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    // Before a connection, the name comes from the configured broker type; any type other than
    // Ibkr shows dxTrade.
    const std::string_view broker =
        view.connected
            ? view.broker_name
            : (view.broker_type == BrokerType::Ibkr ? std::string_view("IBKR") : "dxTrade");
    Line line = {{fmt::format(" {} ", broker), styles::kBrokerTag},
                 {account_text(view), styles::kPlain},
                 {"  ", styles::kDefault}};
    // The first matching state wins, so stream ended outranks link lost when both are set.
    if (view.connecting) {
        line.push_back({" CONNECTING… ", term::on(term::Color::Black, term::Color::Yellow, true)});
    } else if (view.connected && view.stream_ended) {
        line.push_back({" STREAM ENDED ", term::on(term::Color::White, term::Color::Red, true)});
    } else if (view.connected && view.link_lost) {
        line.push_back({" LINK LOST ", term::on(term::Color::White, term::Color::Red, true)});
    } else if (view.connected) {
        line.push_back({" CONNECTED ", term::on(term::Color::Black, term::Color::Green, true)});
    } else {
        line.push_back({" DISCONNECTED ", term::on(term::Color::White, term::Color::Red, true)});
    }
    term::render_line(frame, area, line);
}

void draw_metrics(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    const term::Rect inner = term::render_block(frame, area, term::Block{styles::kLabel, {}, {}});
    const AccountMetrics none;
    // Without metrics, a default AccountMetrics is drawn, so the box keeps its layout.
    const AccountMetrics& m = view.metrics ? *view.metrics : none;
    const PnlSpan open_pl = pnl_span(m.openPl);
    const PnlSpan day_pl = pnl_span(m.dayClosedPl);
    term::LineWriter first(frame, inner.row(0));
    first.write("  Equity ", styles::kLabel);
    // Equity, buying power and margin take only pnl_span's text and its "--" handling and stay
    // kStrong; the two P&L values take the sign colour.
    first.write_number(pnl_span(m.equity).text, styles::kStrong);
    first.write("     BP ", styles::kLabel);
    first.write_number(pnl_span(m.stockBuyingPower).text, styles::kStrong);
    first.write("     Open P&L ", styles::kLabel);
    first.write_number(open_pl.text, pnl_style(open_pl));
    term::LineWriter second(frame, inner.row(1));
    second.write("  Day RPL ", styles::kLabel);
    second.write_number(day_pl.text, pnl_style(day_pl));
    second.write("     Margin ", styles::kLabel);
    second.write_number(pnl_span(m.initialMargin).text, styles::kStrong);
}

void draw_quote_line(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    if (!view.active_symbol) {
        term::render_line(
            frame, area,
            {{"  navigate to a position or order — that symbol becomes active for hotkeys",
              styles::kDim}});
        return;
    }
    // Written piece by piece: this line is drawn every frame.
    term::LineWriter line(frame, area);
    const std::string& symbol = *view.active_symbol;
    line.write("  ", styles::kDefault);
    line.write(symbol, styles::kStrong);
    line.write("  ", styles::kDefault);
    // A symbol without a quote yet shows "no quote" in place of the prices.
    if (const auto quote = view.quotes.find(symbol); quote != view.quotes.end()) {
        write_quote_prices(line, quote->second, styles::kDim, true);
    } else {
        line.write("no quote", styles::kDim);
        line.write("  ", styles::kDefault);
    }
    // Whole hints only: a cut one could read as another quantity.
    const char* gap = "│  ";
    for (const HotkeyBinding& binding : view.hotkeys) {
        const std::string hint = key_label(binding.key) + ":" + view.hotkey_label(binding);
        // Hints stop at the first one that does not fit, so no later, shorter hint is drawn out of
        // order.
        if (!line.fits(gap + hint)) break;
        line.write(gap, styles::kDim);
        line.write(hint, styles::kHint);
        // Only the first hint gets the bar that parts the hints from the quote.
        gap = "  ";
    }
}

// The status has the footer first, then the journal mark, then the version
// at the right edge; the key help takes what is left, whole keys only, so
// nothing is drawn over what another piece says.
void draw_footer(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    // An empty area returns here, before the cut-status path below takes one from its width.
    if (area.empty()) return;
    term::LineWriter line(frame, area);
    if (!view.status.empty()) {
        const std::string tag = fmt::format(" {} ", view.status);
        // Example: width 10 and a 14-column tag: nine columns of the tag are drawn, "…" follows,
        // and nothing else is drawn.
        if (term::display_width(tag) > area.width) {
            // Cut, and its last column says so.
            const std::uint32_t end = term::render_line(
                frame, {area.x, area.y, static_cast<std::uint16_t>(area.width - 1), 1},
                {{tag, styles::kStatusTag}});
            frame.set_string(end, area.y, "…", styles::kStatusTag, 1);
            return;
        }
        line.write(tag, styles::kStatusTag);
    }

    struct Mark {
        std::string text;
        Style style;
        // Wanted, then: drawn.
        bool shown;
    };
    Mark journal{" JOURNAL OFF ", term::on(term::Color::White, term::Color::Red, true),
                 view.journal_off};
    Mark version{fmt::format("v{} ", view.version), styles::kDim, true};
    // Room goes to the more important mark first; the version stays at the edge.
    std::uint32_t room = area.right() - line.x();
    for (Mark* mark : {&journal, &version}) {
        const auto width = static_cast<std::uint32_t>(term::display_width(mark->text));
        mark->shown = mark->shown && width <= room;
        if (mark->shown) room -= width;
    }
    std::uint32_t right = area.right();
    // Marks are drawn right to left: the version against the right edge, the journal mark just
    // left of it.
    for (const Mark* mark : {&version, &journal}) {
        if (!mark->shown) continue;
        right -= static_cast<std::uint32_t>(term::display_width(mark->text));
        term::render_line(frame,
                          {static_cast<std::uint16_t>(right), area.y,
                           static_cast<std::uint16_t>(area.right() - right), 1},
                          {{mark->text, mark->style}});
    }

    // A blank keeps the last key off the marks.
    std::uint32_t help_end = right;
    // Example: right edge 80 with marks from column 60 lets help run to 59. Without marks, help
    // may reach the edge. When the marks touch the text already written, help_end equals line.x()
    // and no key fits.
    if (right < area.right()) help_end = right > line.x() ? right - 1 : line.x();
    bool first = true;
    const auto help = [&](std::string_view text) {
        // The first item takes one blank when no status precedes it; otherwise it takes two, as
        // every later item does.
        const std::string_view gap = first && view.status.empty() ? " " : "  ";
        if (line.x() + term::display_width(gap) + term::display_width(text) > help_end)
            return false;
        line.write(gap, styles::kLabel);
        line.write(text, styles::kLabel);
        first = false;
        return true;
    };
    // While a connect is in progress, "connecting…" comes first; if even that does not fit, no key
    // is tried.
    if (view.connecting && !view.connected && !help("connecting…")) return;
    const KeyHelp::Shown state = connection_state(view);
    for (const KeyHelp& key : view.key_help) {
        // shown is a bit mask of connection states. A key is skipped when its mask lacks the
        // current state or when its text is empty.
        if (key.text.empty() || (key.shown & state) == 0) continue;
        // Stopping at the first key that does not fit keeps the keys in order with no gaps.
        if (!help(key.text)) return;
    }
}

}  // namespace ostrelin::tui
