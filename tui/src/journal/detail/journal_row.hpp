#pragma once
// One row of the table `orders` as the insert binds it, and the same row as
// one line of the kept-rows file.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.hpp"

namespace ostrelin::tui {

// The 17 inserted columns, `account_id` to `raw_json`.
struct JournalRow {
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

// Calls visit(column name, member) for every column in insert order, the
// order of the parameters ?1 to ?17.
template <class Row, class Visit>
void visit_columns(Row& row, Visit&& visit) {
    visit("account_id", row.account_id);
    visit("order_id", row.order_id);
    visit("order_chain_id", row.order_chain_id);
    visit("version", row.version);
    visit("instrument", row.instrument);
    visit("side", row.side);
    visit("order_type", row.order_type);
    visit("status", row.status);
    visit("final_status", row.final_status);
    visit("quantity", row.quantity);
    visit("limit_price", row.limit_price);
    visit("average_price", row.average_price);
    visit("filled_quantity", row.filled_quantity);
    visit("tif", row.tif);
    visit("issue_time", row.issue_time);
    visit("transaction_time", row.transaction_time);
    visit("raw_json", row.raw_json);
}

JournalRow journal_row(const std::string& account_id, const Order& order);

// A row the journal could not write, with the time it reached the journal.
struct KeptRow {
    JournalRow row;
    // UTC, as SQLite's datetime('now') writes it: "2026-03-04 09:05:07".
    std::string logged_at;

    bool operator==(const KeptRow&) const = default;
};

std::string sqlite_utc_text(std::chrono::system_clock::time_point time);

// One JSON object and a line end: "logged_at", then the columns by name.
std::string kept_row_line(const KeptRow& kept);
// The row of one line (without its line end); nullopt for a line that is
// not such an object.
std::optional<KeptRow> read_kept_row(std::string_view line);

}  // namespace ostrelin::tui
