// The positions and orders tables.

#include <array>
#include <cmath>
#include <cstdint>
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

TableCell cell(std::string text, Style style = {}) { return {std::move(text), style}; }

// One column of a table whose rows are built from `In`: its header, its
// width (percent), its cell, and whether it holds numbers, which are shown
// whole or not at all.
template <class In>
struct Column {
    // Every part is named, so a row missing one does not compile.
    constexpr Column(const char* title, std::uint16_t width, std::string (*text)(const In&),
                     Style (*style)(const In&), bool number)
        : title(title), text(text), style(style), width(width), number(number) {}

    // Kept in this order, the widest first, so that no padding sits between them.
    const char* title;
    std::string (*text)(const In&);
    Style (*style)(const In&);
    std::uint16_t width;
    bool number;
};

template <class In, std::size_t N>
term::Table table_of(const Column<In> (&columns)[N]) {
    term::Table table{{}, {{}, styles::kTableHeader}, styles::kSelectedRow};
    for (const Column<In>& column : columns) {
        table.columns.push_back({column.width, column.number});
        table.header.cells.push_back(cell(column.title));
    }
    return table;
}

template <class In, std::size_t N>
void row_of(const Column<In> (&columns)[N], const In& in, Row& row, Style row_style = {}) {
    row.style = row_style;
    row.cells.reserve(N);
    for (const Column<In>& column : columns)
        row.cells.push_back({column.text(in), column.style(in)});
}

term::Rect table_block(term::Buffer& frame, term::Rect area, bool focused,
                       const std::string& title) {
    return term::render_block(
        frame, area, term::Block{focused ? term::fg(Color::Cyan) : styles::kLabel, title, {}});
}

std::string title(const char* name, std::size_t count, bool focused) {
    return fmt::format(" {} ({}) {}", name, count, focused ? "— Tab:switch " : "");
}

struct PositionRow {
    const Position& position;
    const std::optional<std::string>& active_symbol;
    bool focused;

    double quantity() const { return position.quantity.value_or(0.0); }
};

template <const Style& S>
Style always(const PositionRow&) {
    return S;
}

constexpr Column<PositionRow> kPositionColumns[] = {
    {"Symbol", 28, [](const PositionRow& r) { return position_symbol(r.position).value_or("?"); },
     [](const PositionRow& r) {
         return term::fg_bold(r.active_symbol == position_symbol(r.position).value_or("?")
                                  ? Color::Cyan
                                  : Color::White);
     },
     false},
    {"Qty", 15, [](const PositionRow& r) { return fixed(r.quantity(), 1); },
     [](const PositionRow& r) { return r.quantity() >= 0 ? styles::kRise : styles::kFall; }, true},
    {"Cost", 20, [](const PositionRow& r) { return fmt_price(r.position.cost); },
     always<styles::kPlain>, true},
    {"Cost Basis", 22, [](const PositionRow& r) { return fmt_price(r.position.costBasis); },
     always<styles::kPlain>, true},
    {"", 15,
     [](const PositionRow& r) {
         return std::string(r.focused && r.quantity() != 0 ? "x:close" : "");
     },
     always<styles::kLabel>, false},
};

// Time of day of an ISO time text; shorter texts whole, "--" without a time.
std::string time_text(const Order& o) {
    const std::optional<std::string>& time = o.transactionTime ? o.transactionTime : o.issueTime;
    if (!time) return "--";
    return time->size() >= 19 ? time->substr(11, 8) : *time;
}

std::string pnl_text(const std::optional<double>& pnl) {
    if (!pnl) return "";
    if (!shown_number(*pnl)) return "--";
    return *pnl >= 0 ? "+" + fixed(*pnl, 2) : fixed(*pnl, 2);
}

struct OrderRow {
    const Order& order;
    std::optional<double> pnl;
    bool focused;
    // A finished order's row is grey: its cells carry no style but the P&L's.
    bool finished;
};

// Everything the orders table's rows read: a row is built from these alone
// (order_row), and rows are copied from the frame before while their version
// stays, which names every member here, so an input added without a part in
// the version does not compile.
struct OrderRows {
    // Each row's order and its realized P&L.
    const OrderBook& book;
    bool focused;
};

std::uint64_t rows_version(const OrderRows& rows) {
    const auto& [book, focused] = rows;
    // Generations are unique across books, so another book never matches.
    return book.generation() << 1 | (focused ? 1 : 0);
}

OrderRow order_row(const OrderRows& rows, std::size_t i) {
    const Order& o = rows.book.row(i);
    return {o, rows.book.row_pnl(i), rows.focused, o.status && is_finished_status(*o.status)};
}

constexpr Style kWorkingStatus = term::fg(Color::Cyan);

template <const Style& S>
Style working(const OrderRow& r) {
    return r.finished ? Style{} : S;
}

constexpr Column<OrderRow> kOrderColumns[] = {
    {"Symbol", 10, [](const OrderRow& r) { return r.order.instrument.value_or("?"); },
     working<styles::kPlain>, false},
    {"Side", 7, [](const OrderRow& r) { return r.order.side.value_or("?"); },
     [](const OrderRow& r) {
         return r.finished ? Style{}
                           : term::fg_bold(r.order.side == "BUY" ? Color::Green : Color::Red);
     },
     false},
    {"Type", 7, [](const OrderRow& r) { return r.order.type.value_or("?"); },
     working<styles::kPlain>, false},
    {"Qty", 7,
     [](const OrderRow& r) { return fixed(std::fabs(r.order.quantity.value_or(0.0)), 1); },
     working<styles::kPlain>, true},
    {"Limit", 8, [](const OrderRow& r) { return fmt_price(r.order.limitPrice); },
     working<styles::kPlain>, true},
    {"Fill", 8, [](const OrderRow& r) { return fmt_price(r.order.averagePrice); },
     working<styles::kPlain>, true},
    {"P&L", 9, [](const OrderRow& r) { return pnl_text(r.pnl); },
     [](const OrderRow& r) {
         if (!r.finished) return styles::kDefault;
         if (!r.pnl || !shown_number(*r.pnl)) return styles::kLabel;
         return term::fg(*r.pnl >= 0 ? Color::Green : Color::Red);
     },
     true},
    {"Status", 12, [](const OrderRow& r) { return r.order.status.value_or("?"); },
     working<kWorkingStatus>, false},
    {"Time", 12, [](const OrderRow& r) { return time_text(r.order); }, working<styles::kPlain>,
     false},
    {"", 10,
     [](const OrderRow& r) { return std::string(r.focused && !r.finished ? "x:cancel" : ""); },
     working<styles::kLabel>, false},
};

void draw_positions(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    const bool focused = !view.focus_orders;
    const auto& positions = view.positions;
    const term::Rect inner =
        table_block(frame, area, focused, title("Positions", positions.size(), focused));
    static const term::Table table = table_of(kPositionColumns);
    term::render_table(
        frame, inner, table, view.positions_table, positions.size(), [&](std::size_t i, Row& row) {
            row_of(kPositionColumns, PositionRow{positions[i], view.active_symbol, focused}, row);
        });
}

void draw_orders(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    const OrderRows rows{view.orders, view.focus_orders};
    const term::Rect inner =
        table_block(frame, area, rows.focused, title("Orders", rows.book.size(), rows.focused));
    static const term::Table table = table_of(kOrderColumns);
    term::render_table(
        frame, inner, table, view.orders_table, rows.book.size(),
        [&](std::size_t i, Row& row) {
            const OrderRow in = order_row(rows, i);
            row_of(kOrderColumns, in, row, in.finished ? styles::kLabel : styles::kDefault);
        },
        rows_version(rows));
}

}  // namespace

void draw_tables(term::Buffer& frame, term::Rect area, const ScreenView& view) {
    static constexpr std::array split = {term::Constraint::percentage(40),
                                         term::Constraint::percentage(60)};
    const auto parts = term::split_rows(area, split);
    draw_positions(frame, parts[0], view);
    draw_orders(frame, parts[1], view);
}

}  // namespace ostrelin::tui
