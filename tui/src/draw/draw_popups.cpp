// The Order Entry, Switch Account and Configuration popups.

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "draw/detail/draw_parts.hpp"
#include "draw/detail/draw_styles.hpp"
#include "draw/detail/quote_text.hpp"
#include "draw/detail/wrap.hpp"
#include "draw/draw.hpp"
#include "term/block.hpp"
#include "term/text.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

using term::Color;
using term::Line;
using term::Span;
using term::Style;

// Clears the popup's rectangle, draws its box and returns the inside.
term::Rect popup_frame(term::Buffer& frame, std::uint16_t width, std::uint16_t height,
                       std::string_view title) {
    // Centres the box in the whole frame. Clearing it first keeps the tables drawn underneath from
    // showing through the popup's blank cells.
    const term::Rect rect = centered_rect(width, height, frame.area());
    frame.clear(rect);
    return term::render_block(frame, rect, term::Block{term::fg(Color::Cyan), title, {}});
}

// The text padded with blanks to `width` characters; longer texts whole.
std::string pad_right(std::string_view text, std::size_t width) {
    // Counts characters, not bytes, by stepping over one decoded character at a time. "AAPL"
    // padded to 12 gets 8 blanks, and a two-byte "é" counts as one.
    std::size_t chars = 0;
    for (std::string_view rest = text; !rest.empty(); ++chars)
        rest.remove_prefix(next_char_lossy(rest).length);
    std::string padded(text);
    if (chars < width) padded.append(width - chars, ' ');
    return padded;
}

// Drops trailing whitespace only; a text made only of blanks gives an empty view.
std::string_view trim_end(std::string_view text) {
    const auto end = text.find_last_not_of(" \t\r\n\v\f");
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

Span order_field(const OrderForm& form, OrderField field, const std::string& text,
                 std::size_t width) {
    // The focused field loses its trailing blanks so the cursor mark sits right after its last
    // character. It is not padded, so the labels after it move as its text grows.
    if (form.field == field) return {std::string(trim_end(text)) + "▌", styles::kFocus};
    // Unfocused fields are padded to a fixed width so the labels after them keep their columns.
    return {pad_right(text, width), styles::kPlain};
}

void draw_order_entry(term::Buffer& frame, const ScreenView& view) {
    const std::uint16_t frame_width = frame.area().width;
    // Leaves two columns of margin on each side, up to 86 wide. An 80-column terminal gives 76, a
    // 120-column one gives 86, and one under 4 columns gives 0 instead of wrapping the unsigned
    // subtraction.
    const std::uint16_t width = std::min<std::uint16_t>(86, frame_width >= 4 ? frame_width - 4 : 0);
    const term::Rect inner = popup_frame(frame, width, 8, " Order Entry ");
    const OrderForm& form = view.order_form;

    term::LineWriter quote(frame, inner.row(0));
    if (form.symbol.empty()) {
        quote.write("  type a symbol, then Tab to Qty", styles::kLabel);
    } else {
        quote.write("  ", styles::kDefault);
        quote.write(form.symbol, term::fg_bold(Color::Cyan));
        // The quote is looked up by the trimmed symbol, while the symbol is shown as it was typed.
        if (const auto q = view.quotes.find(std::string(form.trimmed_symbol()));
            q != view.quotes.end()) {
            quote.write("  ", styles::kDefault);
            write_quote_prices(quote, q->second, styles::kLabel, false);
        } else {
            quote.write("  no quote yet", styles::kLabel);
        }
    }

    // Row 1 stays blank; row 2 holds the three text fields at widths 12, 8 and 10.
    term::render_line(frame, inner.row(2),
                      {{"  Symbol ", styles::kLabel},
                       order_field(form, OrderField::Symbol, form.symbol, 12),
                       {"   Qty ", styles::kLabel},
                       order_field(form, OrderField::Quantity, form.quantity, 8),
                       {"   Price ", styles::kLabel},
                       order_field(form, OrderField::Price, form.price, 10)});

    // The chosen option of a pair is highlighted; the other is White while
    // the pair has the focus, Gray otherwise.
    const auto option = [&](const char* text, bool chosen, Style chosen_style, OrderField pair) {
        return Span{text, chosen               ? chosen_style
                          : form.field == pair ? styles::kPlain
                                               : styles::kLabel};
    };
    // Each pair is drawn from one flag, so exactly one option of each pair is chosen. For example,
    // Buy with the focus on Side shows BUY in kBuyChosen and SELL in kPlain.
    const bool buy = form.side == OrderSide::Buy;
    const bool limit = form.order_type == OrderType::Limit;
    const bool day = form.tif == TimeInForce::Day;
    // SEND always takes kChosen, whatever has the focus.
    term::render_line(frame, inner.row(3),
                      {{"  Side ", styles::kLabel},
                       option(" BUY ", buy, styles::kBuyChosen, OrderField::Side),
                       {"|", styles::kLabel},
                       option(" SELL ", !buy, styles::kSellChosen, OrderField::Side),
                       {"    Type ", styles::kLabel},
                       option(" LIMIT ", limit, styles::kTypeChosen, OrderField::Type),
                       {"|", styles::kLabel},
                       option(" MARKET ", !limit, styles::kTypeChosen, OrderField::Type),
                       {"    TIF ", styles::kLabel},
                       option(" DAY ", day, styles::kTifChosen, OrderField::Tif),
                       {"|", styles::kLabel},
                       option(" GTC ", !day, styles::kTifChosen, OrderField::Tif),
                       {"    ", styles::kLabel},
                       {" SEND ", styles::kChosen}});

    // A form message takes row 4 in place of the key help, so the two never show together.
    if (!form.message.empty()) {
        term::render_line(frame, inner.row(4),
                          {{fmt::format("  {}", form.message), styles::kStrong}});
    } else {
        term::render_line(
            frame, inner.row(4),
            {{"  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", styles::kLabel}});
    }
}

void draw_switch_account(term::Buffer& frame, const ScreenView& view) {
    const auto& accounts = view.accounts;
    // The height is one row per account plus four. Three accounts want 7 rows, and this is cut to
    // the frame's height on a short terminal.
    const std::size_t wanted = accounts.size() + 4;
    const std::uint16_t height =
        static_cast<std::uint16_t>(std::min<std::size_t>(frame.area().height, wanted));
    const term::Rect inner = popup_frame(frame, std::min<std::uint16_t>(50, frame.area().width),
                                         height, " Switch Account ");
    // A frame too small to leave any inside draws only the box. Returning here also keeps
    // inner.height - 1 below from wrapping around.
    if (inner.empty()) return;
    const std::optional<std::string> current =
        view.current_account ? std::optional(view.current_account->id) : std::nullopt;
    // The last inner row is kept for the hint, and accounts that do not fit are not shown. With 2
    // inner rows and 5 accounts, only the first account is listed.
    const std::size_t shown = std::min<std::size_t>(accounts.size(), inner.height - 1u);
    for (std::size_t i = 0; i < shown; ++i) {
        const Account& a = accounts[i];
        // An absent current account is nullopt and never equals an id, so no row gets the marker.
        const bool is_current = current == a.id;
        // The highlighted row takes precedence over the current account's strong style.
        const Style style = i == view.account_index ? styles::kChosen
                            : is_current            ? styles::kStrong
                                                    : styles::kPlain;
        const term::Rect row = inner.row(static_cast<std::uint16_t>(i));
        // The whole row is styled first so the highlight reaches past the text; the span itself
        // carries an empty Style.
        frame.set_style(row, style);
        // Shows the account code, falling back to the id. PAPER appears only where paper_money
        // compares equal to true, and LIVE otherwise.
        term::render_line(
            frame, row,
            {{fmt::format("{}{} · {} · {}", is_current ? "● " : "  ", a.id,
                          a.account_code.value_or(a.id), a.paper_money == true ? "PAPER" : "LIVE"),
              Style{}}});
    }
    term::render_line(frame, inner.row(static_cast<std::uint16_t>(inner.height - 1)),
                      {{" ↑↓:select  Enter:switch  Esc:cancel", styles::kLabel}});
}

void draw_configuration(term::Buffer& frame, const ScreenView& view) {
    const term::Rect inner =
        popup_frame(frame, std::min<std::uint16_t>(66, frame.area().width), 16, " Configuration ");
    const ConfigForm& form = view.config_form;
    const auto field = [&](ConfigField entry, std::string_view text) {
        return config_field_text(form, entry, text, styles::kFocus, styles::kPlain);
    };
    const auto option = [&](const char* text, bool chosen, ConfigField entry) {
        return Span{text, chosen                ? styles::kChosen
                          : form.field == entry ? styles::kPlain
                                                : styles::kDim};
    };
    const Span separator{" | ", styles::kDim};
    const bool ibkr = form.broker_type == BrokerType::Ibkr;

    // Rows are numbered from 1 here, so line(2, ...) writes inner row 1 and row 0 stays blank.
    const auto line = [&](std::uint16_t number, const Line& content) {
        term::render_line(frame, inner.row(number - 1), content);
    };
    line(2, {{"  Broker    ", styles::kLabel},
             option(" dxTrade ", !ibkr, ConfigField::BrokerType),
             separator,
             option(" IBKR ", ibkr, ConfigField::BrokerType),
             {"   ←→/Space:toggle", styles::kLabel}});
    // Only the chosen broker's entries are drawn. IBKR has two of them, so row 6 stays blank, and
    // the Account row stays at row 8 for both brokers.
    if (ibkr) {
        line(4, {{"  Gateway   ", styles::kLabel},
                 field(ConfigField::GatewayAddress, form.gateway_address)});
        line(5, {{"  Client ID ", styles::kLabel}, field(ConfigField::ClientId, form.client_id)});
    } else {
        line(4, {{"  URL       ", styles::kLabel}, field(ConfigField::BaseUrl, form.base_url)});
        line(5, {{"  Username  ", styles::kLabel}, field(ConfigField::Username, form.username)});
        // One '*' is drawn per byte of the password, so a multi-byte character shows as several
        // stars.
        line(6, {{"  Password  ", styles::kLabel},
                 field(ConfigField::Password, std::string(form.password.size(), '*'))});
    }
    line(8, {{"  Account   ", styles::kLabel},
             field(ConfigField::AccountId, form.account_id),
             {"  optional", styles::kDim}});
    line(9, {{"  Allow live", styles::kLabel},
             option(" No  ", !form.allow_live, ConfigField::AllowLive),
             separator,
             option(" Yes ", form.allow_live, ConfigField::AllowLive)});
    line(10, {{"  Debug log ", styles::kLabel},
              field(ConfigField::DebugLog, form.debug_log),
              {"  empty = off", styles::kDim}});
    // An error replaces the key help. It is wrapped to the inside width less the two-space indent
    // and held to three lines, which fill rows 12 to 14 at most.
    if (!form.error.empty()) {
        // Keyring and file errors run long: the reason is at their end.
        constexpr std::uint16_t kErrorLines = 3;
        const std::size_t width = inner.width > 2 ? inner.width - 2 : 0;
        std::uint16_t number = 12;
        for (const std::string& text : wrap_text(form.error, width, kErrorLines)) {
            line(number++, {{fmt::format("  {}", text), styles::kStrong}});
        }
    } else {
        line(12, {{"  Tab:next field   Enter:save   Esc:cancel", styles::kLabel}});
    }
}

}  // namespace

// Normal mode draws no popup; every other mode draws its own popup over what is already in the
// frame.
void draw_popup(term::Buffer& frame, const ScreenView& view) {
    switch (view.mode) {
        case Mode::Normal: return;
        case Mode::OrderEntry: return draw_order_entry(frame, view);
        case Mode::SwitchAccount: return draw_switch_account(frame, view);
        case Mode::Configuration: return draw_configuration(frame, view);
    }
}

}  // namespace ostrelin::tui
