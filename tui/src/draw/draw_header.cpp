// Header, metrics box, quote and hotkey line, footer.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "draw/detail/draw_parts.hpp"
#include "draw/detail/draw_styles.hpp"
#include "draw/detail/format.hpp"
#include "term/block.hpp"
#include "term/char_width.hpp"
#include "term/text.hpp"

namespace ostrelin::tui {

namespace {

using term::Line;
using term::Span;
using term::Style;

// Emacs-style short form: "Ctrl+Shift+X" shows as "C-S-X". One pass gives
// what replacing every Shift+, then Alt+, then Ctrl+ gives: the three never
// overlap and no short form makes another one match.
void write_key_label(term::LineWriter& line, std::string_view key, Style style) {
    static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
        {"Shift+", "S-"}, {"Alt+", "M-"}, {"Ctrl+", "C-"}};
    std::size_t written = 0;
    for (std::size_t i = 0; i < key.size();) {
        const auto found = std::ranges::find_if(
            kShort, [&](const auto& pair) { return key.substr(i).starts_with(pair.first); });
        if (found == std::end(kShort)) {
            ++i;
            continue;
        }
        line.write(key.substr(written, i - written), style);
        line.write(found->second, style);
        i += found->first.size();
        written = i;
    }
    line.write(key.substr(written), style);
}

std::string account_text(const ScreenView& view) {
    if (view.current_account) {
        const Account& account = *view.current_account;
        std::string text = fmt::format("  {}  {}", account.account_code.value_or(account.id),
                                       account.paper_money == true ? "PAPER" : "LIVE");
        if (view.accounts.size() >= 2)
            text += fmt::format("  ({} accounts — a:switch)", view.accounts.size());
        return text;
    }
    return view.connected ? "" : "  press c to connect";
}

std::string_view key_help(const ScreenView& view) {
    if (view.connected) {
        return " ↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel  a:accounts  r:refresh  "
               "Esc:config  q:quit";
    }
    if (view.connecting) return " connecting…  q:quit";
    return " c:connect  Esc:config  q:quit";
}

Style pnl_style(const PnlSpan& pnl) { return term::fg_bold(pnl.color); }

}  // namespace

void draw_header(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    const std::string_view broker =
        view.connected
            ? view.broker_name
            : (view.broker_type == BrokerType::Ibkr ? std::string_view("IBKR") : "dxTrade");
    Line line = {{fmt::format(" {} ", broker), styles::kBrokerTag},
                 {account_text(view), styles::kPlain},
                 {"  ", styles::kDefault}};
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
    const AccountMetrics& m = view.metrics ? *view.metrics : none;
    const PnlSpan open_pl = pnl_span(m.openPl);
    const PnlSpan day_pl = pnl_span(m.dayClosedPl);
    term::render_line(frame, inner.row(0),
                      {{"  Equity ", styles::kLabel},
                       {pnl_span(m.equity).text, styles::kStrong},
                       {"     BP ", styles::kLabel},
                       {pnl_span(m.stockBuyingPower).text, styles::kStrong},
                       {"     Open P&L ", styles::kLabel},
                       {open_pl.text, pnl_style(open_pl)}});
    term::render_line(frame, inner.row(1),
                      {{"  Day RPL ", styles::kLabel},
                       {day_pl.text, pnl_style(day_pl)},
                       {"     Margin ", styles::kLabel},
                       {pnl_span(m.initialMargin).text, styles::kStrong}});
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
    if (const auto quote = view.quotes.find(symbol); quote != view.quotes.end()) {
        const Quote& q = quote->second;
        const auto price = [&](const char* label, const std::optional<double>& value, Style style) {
            if (!value) return;
            line.write(label, styles::kDim);
            line.write(fixed(*value, 2), style);
            line.write("  ", styles::kDefault);
        };
        price("Bid ", q.bid, styles::kRise);
        price("Ask ", q.ask, styles::kFall);
        price("Last ", q.last, styles::kPlain);
    } else {
        line.write("no quote", styles::kDim);
        line.write("  ", styles::kDefault);
    }
    if (!view.hotkeys.empty()) {
        line.write("│  ", styles::kDim);
        bool first = true;
        for (const HotkeyBinding& binding : view.hotkeys) {
            if (!first) line.write("  ", styles::kDim);
            first = false;
            write_key_label(line, binding.key, styles::kHint);
            line.write(":", styles::kHint);
            line.write(view.hotkey_label(binding), styles::kHint);
        }
    }
}

void draw_footer(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    const std::string_view help = key_help(view);
    if (view.status.empty()) {
        term::render_line(frame, area, {{std::string(help), styles::kLabel}});
    } else {
        const std::string_view trimmed = help.substr(help.find_first_not_of(' '));
        term::render_line(frame, area,
                          {{fmt::format(" {} ", view.status), styles::kStatusTag},
                           {fmt::format("  {}", trimmed), styles::kLabel}});
    }
    // Right-aligned pieces, each drawn over what lies under it.
    std::uint32_t right = area.right();
    const auto from_right = [&](std::string_view text, term::Style style) {
        const std::size_t width = term::display_width(text);
        const std::uint32_t x = width >= right - area.x ? area.x : right - width;
        term::render_line(frame,
                          {static_cast<std::uint16_t>(x), area.y,
                           static_cast<std::uint16_t>(right - x), area.height},
                          {{std::string(text), style}});
        right = x;
    };
    from_right(fmt::format("v{} ", view.version), styles::kDim);
    if (view.journal_off) {
        from_right(" JOURNAL OFF ", term::on(term::Color::White, term::Color::Red, true));
    }
}

}  // namespace ostrelin::tui
