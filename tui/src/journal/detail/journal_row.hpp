#pragma once
// One row of the table `orders` and its columns: the one list that the
// CREATE TABLE, the schema check, the insert, the read-back and the lines of
// the kept-rows file are all made from.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records.hpp"

namespace ostrelin::tui {

struct JournalRow {
    // UTC, as SQLite's datetime('now') writes it: "2026-03-04 09:05:07".
    std::string logged_at;
    std::string account_id;
    std::optional<std::string> order_id;
    std::optional<std::string> order_chain_id;
    std::optional<std::int64_t> version;
    std::optional<std::string> instrument;
    std::optional<std::string> side;
    std::optional<std::string> order_type;
    std::optional<std::string> status;
    std::optional<bool> final_status;
    std::optional<double> quantity;
    std::optional<double> limit_price;
    std::optional<double> average_price;
    std::optional<double> filled_quantity;
    std::optional<std::string> tif;
    std::optional<std::string> issue_time;
    std::optional<std::string> transaction_time;
    std::string raw_json;

    bool operator==(const JournalRow&) const = default;
};

// The affinity SQLite gives a column of a declared type, and so the values
// it keeps as they were bound.
enum class Affinity { Text, Numeric, Integer, Real, Blob };

// The declared type that has the affinity: "TEXT", "INTEGER", ...
std::string_view sql_type(Affinity affinity);

template <class T>
struct ColumnKind;
template <>
struct ColumnKind<std::string> {
    static constexpr Affinity affinity = Affinity::Text;
};
template <>
struct ColumnKind<std::optional<std::string>> : ColumnKind<std::string> {};
template <>
struct ColumnKind<std::optional<std::int64_t>> {
    static constexpr Affinity affinity = Affinity::Integer;
};
template <>
struct ColumnKind<std::optional<bool>> : ColumnKind<std::optional<std::int64_t>> {};
template <>
struct ColumnKind<std::optional<double>> {
    static constexpr Affinity affinity = Affinity::Real;
};

template <auto Member>
struct Column {
    using Value = std::remove_cvref_t<decltype(std::declval<JournalRow&>().*Member)>;
    static constexpr auto member = Member;
    static constexpr Affinity affinity = ColumnKind<Value>::affinity;
    std::string_view name;
    // What CREATE TABLE adds after the type. A column added to an older
    // table goes without it: ALTER TABLE takes no default that is a call.
    std::string_view constraint = {};
};

// Every column but `id` (SQLite's own key), in the table's order, which is
// also the order of the insert's parameters and of a kept line's keys.
inline constexpr std::tuple kJournalColumns{
    Column<&JournalRow::logged_at>{"logged_at", "NOT NULL DEFAULT (datetime('now'))"},
    Column<&JournalRow::account_id>{"account_id"},
    Column<&JournalRow::order_id>{"order_id"},
    Column<&JournalRow::order_chain_id>{"order_chain_id"},
    Column<&JournalRow::version>{"version"},
    Column<&JournalRow::instrument>{"instrument"},
    Column<&JournalRow::side>{"side"},
    Column<&JournalRow::order_type>{"order_type"},
    Column<&JournalRow::status>{"status"},
    Column<&JournalRow::final_status>{"final_status"},
    Column<&JournalRow::quantity>{"quantity"},
    Column<&JournalRow::limit_price>{"limit_price"},
    Column<&JournalRow::average_price>{"average_price"},
    Column<&JournalRow::filled_quantity>{"filled_quantity"},
    Column<&JournalRow::tif>{"tif"},
    Column<&JournalRow::issue_time>{"issue_time"},
    Column<&JournalRow::transaction_time>{"transaction_time"},
    Column<&JournalRow::raw_json>{"raw_json"},
};

inline constexpr std::size_t kJournalColumnCount = std::tuple_size_v<decltype(kJournalColumns)>;

struct ColumnSql {
    std::string_view name;
    Affinity affinity;
    std::string_view constraint;
    // Whether the journal writes NULL into it, for an absent value.
    bool nullable;
};

inline constexpr std::array<ColumnSql, kJournalColumnCount> kJournalColumnSql = std::apply(
    [](const auto&... column) {
        return std::array<ColumnSql, kJournalColumnCount>{
            ColumnSql{column.name, column.affinity, column.constraint,
                      !std::is_same_v<typename std::remove_cvref_t<decltype(column)>::Value,
                                      std::string>}...};
    },
    kJournalColumns);

// Calls visit(column name, member) for every column, in the table's order.
template <class Row, class Visit>
void visit_columns(Row& row, Visit&& visit) {
    std::apply([&](const auto&... column) { (visit(column.name, row.*column.member), ...); },
               kJournalColumns);
}

// Calls visit(column name, a's member, b's member) for every column.
template <class Visit>
void visit_column_pairs(const JournalRow& a, const JournalRow& b, Visit&& visit) {
    std::apply(
        [&](const auto&... column) {
            (visit(column.name, a.*column.member, b.*column.member), ...);
        },
        kJournalColumns);
}

JournalRow journal_row(const std::string& account_id, const Order& order, std::string logged_at);

// Whether `incoming` says nothing `stored` does not: in every column but
// `logged_at`, and in every key of raw_json, the same value or none. So an
// update equal to the stored row, and one that only lacks what it knows
// (IBKR's open order before its status, a refresh read without statuses),
// is no news; an IBKR update, which has no version, is compared in
// everything else.
bool repeats(const JournalRow& stored, const JournalRow& incoming);

std::string sqlite_utc_text(std::chrono::system_clock::time_point time);

// One JSON object and a line end, its keys the column names. A value JSON
// cannot hold as it is keeps its place as an object: an infinite number as
// {"real":"inf"} or {"real":"-inf"}, a text that is not UTF-8 as
// {"hex":"…"} of its bytes. NaN is null, as SQLite stores it.
std::string kept_row_line(const JournalRow& row);
// The row of one line (without its line end); nullopt for a line that is
// not such an object.
std::optional<JournalRow> read_kept_row(std::string_view line);

}  // namespace ostrelin::tui
