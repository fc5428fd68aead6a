/*
 * Runs one-shot requests on the TWS client and gathers each response stream through collect,
 * bounded by the caller's wait. Position rows are filtered to the account and to non-zero
 * holdings. Open orders are paired with the status that arrived earlier in the same stream.
 * Summary rows are reduced to a tag-to-number map and then to metrics. The position and open-order
 * fetches write one log line on failure and still return the error; the summary fetch returns its
 * error without logging.
 */
#include "ibkr/detail/fetch.hpp"

#include <map>
#include <string>

#include <fmt/format.h>

#include "ibkr/detail/collect.hpp"
#include "ibkr/detail/conversions.hpp"
#include "ibkr/detail/order_identity.hpp"
#include "tws/numbers.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::ibkr {

namespace {

Result<std::vector<Position>> collect_positions(tws::Client& client, std::string_view account,
                                                std::chrono::milliseconds wait) {
    auto rows = client.positions(account);
    if (!rows) return fail(rows.error());
    std::vector<Position> positions;
    // Rows of other accounts and zero positions are dropped, so a closed position never shows up
    // as a row with quantity 0.
    auto done = collect(*rows, "positions request", wait, [&](const tws::PositionRow& row) {
        if (row.account == account && row.position != 0)
            positions.push_back(position_from_ibkr(row));
    });
    if (!done) return fail(done.error());
    return positions;
}

// Statuses and open orders arrive interleaved. A status is kept under its order's identity so that
// a later open order for the same order picks it up; a status arriving after its open order
// changes nothing already collected.
Result<std::vector<Order>> collect_open_orders(tws::Client& client,
                                               std::chrono::milliseconds wait) {
    auto events = client.all_open_orders();
    if (!events) return fail(events.error());
    ByOrderIdentity<std::optional<tws::OrderStatus>> statuses;
    std::vector<Order> orders;
    auto done = collect(*events, "open orders request", wait, [&](tws::OpenOrdersEvent event) {
        if (auto* status = std::get_if<tws::OrderStatus>(&event)) {
            // at creates the entry on first sight; a later status for the same order overwrites
            // it, so the open order gets the latest one.
            statuses.at(OrderIdentity::of(*status)) = *status;
            return;
        }
        const auto& open = std::get<tws::OpenOrder>(event);
        // find rather than at, so an open order with no status seen before it creates no entry and
        // gets nullopt.
        const auto* status = statuses.find(OrderIdentity::of(open));
        orders.push_back(
            order_from_ibkr(open, status ? *status : std::nullopt, client.client_id()));
    });
    if (!done) return fail(done.error());
    return orders;
}

}  // namespace

// The error message passes through outside_text before it is logged; the Result goes back
// unchanged either way.
Result<std::vector<Position>> fetch_positions(tws::Client& client, std::string_view account,
                                              LogSink& log, std::chrono::milliseconds wait) {
    auto positions = collect_positions(client, account, wait);
    if (!positions)
        log.write_line(fmt::format("[ibkr] failed to fetch positions: {}\n",
                                   outside_text(positions.error().message())));
    return positions;
}

Result<std::vector<Order>> fetch_open_orders(tws::Client& client, LogSink& log,
                                             std::chrono::milliseconds wait) {
    auto orders = collect_open_orders(client, wait);
    if (!orders)
        log.write_line(fmt::format("[ibkr] failed to fetch open orders: {}\n",
                                   outside_text(orders.error().message())));
    return orders;
}

Result<std::optional<AccountMetrics>> fetch_account_summary(tws::Client& client,
                                                            std::string_view account,
                                                            std::chrono::milliseconds wait) {
    // The request asks for the "All" group, so rows of every account may arrive; only the given
    // account's rows are kept.
    auto rows = client.account_summary("All", ACCOUNT_SUMMARY_TAGS);
    if (!rows) return fail(rows.error());
    std::map<std::string, double> values;
    auto done =
        collect(*rows, "account summary request", wait, [&](const tws::AccountSummaryRow& row) {
            if (row.account != account) return;
            // Values parse_number cannot read are skipped, and a later row with the same tag
            // replaces the earlier one.
            if (auto value = tws::parse_number(row.value)) values.insert_or_assign(row.tag, *value);
        });
    if (!done) return fail(done.error());
    // No kept row leaves the map empty, which makes this nullopt.
    return metrics_from_summary(values);
}

}  // namespace ostrelin::ibkr
