// The positions and orders tables.

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "draw/detail/draw_parts.hpp"
#include "draw/detail/draw_styles.hpp"
#include "draw/detail/format.hpp"
#include "orders/realized_pnl.hpp"
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/table.hpp"

namespace ostrelin::tui {

namespace {

using term::Color;
using term::Row;
using term::Style;
using term::TableCell;

TableCell cell(std::string text, Style style = {}) { return {{{std::move(text), Style{}}}, style}; }

TableCell number_cell(std::string text, Style style = {}) {
    TableCell c = cell(std::move(text), style);
    c.mark_cut = true;
    return c;
}

// Qty, Limit, Fill and P&L of the orders table.
constexpr std::array<std::size_t, 4> kOrderNumberColumns = {3, 4, 5, 6};

Row header(std::initializer_list<const char*> titles) {
    Row row{{}, styles::kTableHeader};
    for (const char* t : titles) row.cells.push_back(cell(t));
    return row;
}

term::Rect table_block(term::Buffer& frame, term::Rect area, bool focused,
                       const std::string& title) {
    return term::render_block(
        frame, area, term::Block{focused ? term::fg(Color::Cyan) : styles::kLabel, title, {}});
}

std::string title(const char* name, std::size_t count, bool focused) {
    return fmt::format(" {} ({}) {}", name, count, focused ? "— Tab:switch " : "");
}

Row position_row(const Position& p, const App& app, bool focused) {
    std::string symbol = position_symbol(p).value_or("?");
    const Style symbol_style =
        term::fg_bold(app.active_symbol == symbol ? Color::Cyan : Color::White);
    const double qty = p.quantity.value_or(0.0);
    Row row;
    row.cells.push_back(cell(std::move(symbol), symbol_style));
    row.cells.push_back(number_cell(fixed(qty, 1), qty >= 0 ? styles::kRise : styles::kFall));
    row.cells.push_back(number_cell(fmt_price(p.cost), styles::kPlain));
    row.cells.push_back(number_cell(fmt_price(p.costBasis), styles::kPlain));
    row.cells.push_back(cell(focused && qty != 0 ? "x:close" : "", styles::kLabel));
    return row;
}

// Time of day of an ISO time text; shorter texts whole, "--" without a time.
std::string time_text(const Order& o) {
    const std::optional<std::string>& time = o.transactionTime ? o.transactionTime : o.issueTime;
    if (!time) return "--";
    return time->size() >= 19 ? time->substr(11, 8) : *time;
}

std::string pnl_text(const std::optional<double>& pnl) {
    if (!pnl) return "";
    return *pnl >= 0 ? "+" + fixed(*pnl, 2) : fixed(*pnl, 2);
}

Row order_row(const Order& o, const std::optional<double>& pnl, bool focused) {
    const bool finished = o.status && is_finished_status(*o.status);
    std::array<std::string, 10> texts = {
        o.instrument.value_or("?"),
        o.side.value_or("?"),
        o.type.value_or("?"),
        fixed(std::fabs(o.quantity.value_or(0.0)), 1),
        fmt_price(o.limitPrice),
        fmt_price(o.averagePrice),
        pnl_text(pnl),
        o.status.value_or("?"),
        time_text(o),
        focused && !finished ? "x:cancel" : "",
    };
    Row row;
    if (finished) {
        row.style = styles::kLabel;
        for (std::string& t : texts) row.cells.push_back(cell(std::move(t)));
        row.cells[6].style =
            !pnl ? styles::kLabel : term::fg(*pnl >= 0 ? Color::Green : Color::Red);
        for (std::size_t i : kOrderNumberColumns) row.cells[i].mark_cut = true;
        return row;
    }
    const std::array<Style, 10> cell_styles = {
        styles::kPlain,   term::fg_bold(o.side == "BUY" ? Color::Green : Color::Red),
        styles::kPlain,   styles::kPlain,
        styles::kPlain,   styles::kPlain,
        styles::kDefault, term::fg(Color::Cyan),
        styles::kPlain,   styles::kLabel,
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        row.cells.push_back(cell(std::move(texts[i]), cell_styles[i]));
    for (std::size_t i : kOrderNumberColumns) row.cells[i].mark_cut = true;
    return row;
}

void draw_positions(term::Buffer& frame, term::Rect area, App& app) {
    const bool focused = !app.focus_orders;
    const auto& positions = app.state.positions;
    const term::Rect inner =
        table_block(frame, area, focused, title("Positions", positions.size(), focused));
    static const term::Table table{{28, 15, 20, 22, 15},
                                   header({"Symbol", "Qty", "Cost", "Cost Basis", ""}),
                                   styles::kSelectedRow};
    term::render_table(frame, inner, table, app.positions_table, positions.size(),
                       [&](std::size_t i) { return position_row(positions[i], app, focused); });
}

void draw_orders(term::Buffer& frame, term::Rect area, App& app) {
    const bool focused = app.focus_orders;
    const OrderBook& rows = app.order_map;
    const term::Rect inner =
        table_block(frame, area, focused, title("Orders", rows.size(), focused));
    static const term::Table table{
        {10, 7, 7, 7, 8, 8, 9, 12, 12, 10},
        header({"Symbol", "Side", "Type", "Qty", "Limit", "Fill", "P&L", "Status", "Time", ""}),
        styles::kSelectedRow};
    term::render_table(frame, inner, table, app.orders_table, rows.size(), [&](std::size_t i) {
        return order_row(rows.row(i), rows.row_pnl(i), focused);
    });
}

}  // namespace

void draw_tables(term::Buffer& frame, term::Rect area, App& app) {
    static constexpr std::array split = {term::Constraint::percentage(40),
                                         term::Constraint::percentage(60)};
    const auto parts = term::split_rows(area, split);
    draw_positions(frame, parts[0], app);
    draw_orders(frame, parts[1], app);
}

}  // namespace ostrelin::tui
