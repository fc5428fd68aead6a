/*
 * Reads three kinds of TWS replies into the adapter's types: one account's positions, the open
 * orders paired with their latest status, and one account's summary metrics. A failed request
 * gives an empty result, with a logged line, for positions and orders, and nullopt for the
 * summary.
 */
#include "ibkr/fetch.hpp"

#include <map>
#include <string>

#include <fmt/format.h>

#include "ibkr/conversions.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::ibkr {

std::vector<Position> fetch_positions(tws::Client& client, std::string_view account, LogSink& log) {
    auto rows = client.positions();
    if (!rows) {
        log.write_line(fmt::format("[ibkr] failed to fetch positions: {}\n", outside_text(rows.error().message())));
        return {};
    }
    std::vector<Position> positions;
    while (auto row = rows->next())
        if (row->account == account && row->position != 0)
            positions.push_back(position_from_ibkr(*row));
    return positions;
}

std::vector<Order> fetch_open_orders(tws::Client& client, LogSink& log) {
    auto events = client.all_open_orders();
    if (!events) {
        log.write_line(
            fmt::format("[ibkr] failed to fetch open orders: {}\n", outside_text(events.error().message())));
        return {};
    }
    // Statuses are kept by order id, so an open order pairs with the newest status that arrived
    // before it; an open order with no earlier status gets nullopt.
    std::map<int, tws::OrderStatus> statuses;
    std::vector<Order> orders;
    while (auto event = events->next()) {
        if (auto* status = std::get_if<tws::OrderStatus>(&*event)) {
            statuses.insert_or_assign(status->order_id, *status);
        } else {
            const auto& open = std::get<tws::OpenOrder>(*event);
            const auto it = statuses.find(open.order_id);
            orders.push_back(order_from_ibkr(
                open, it == statuses.end() ? std::nullopt : std::optional(it->second)));
        }
    }
    return orders;
}

std::optional<AccountMetrics> fetch_account_summary(tws::Client& client, std::string_view account) {
    // Asks for every account's rows ("All") and keeps only the wanted account's; values that do
    // not parse as numbers are skipped.
    auto rows = client.account_summary("All", ACCOUNT_SUMMARY_TAGS);
    if (!rows) return std::nullopt;
    std::map<std::string, double> values;
    while (auto row = rows->next()) {
        if (row->account != account) continue;
        if (auto value = parse_double(row->value)) values.insert_or_assign(row->tag, *value);
    }
    return metrics_from_summary(values);
}

}  // namespace ostrelin::ibkr
