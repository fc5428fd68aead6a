// Market-data subscriptions and the order-history request. The data comes
// later on the stream, so whatever the server answers, the subscriptions
// succeed; a failed history request is reported, since the r key would
// otherwise call a refresh that brings nothing done.

#include <fmt/format.h>

#include "dxtrade/dxtrade_broker.hpp"
#include "json/value_text.hpp"

namespace ostrelin::dxtrade {

namespace {

// Starting from array() makes an empty symbol vector serialise as [] rather than null.
nlohmann::json symbol_list(const std::vector<std::string>& symbols) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& symbol : symbols) list.push_back(symbol);
    return list;
}

// Each symbol gives two entries, one per model filter, so two symbols give four entries; of the
// books that come back, find_order_model_entry in ladder.cpp turns only those whose model is
// "ORDER" into Depth updates.
nlohmann::json depth_entries(const std::vector<std::string>& symbols) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& symbol : symbols) {
        list.push_back({{"modelFilter", "ORDER"}, {"symbol", symbol}});
        list.push_back({{"modelFilter", "COMPOSITE_REGIONAL"}, {"symbol", symbol}});
    }
    return list;
}

// The add/remove body shared by the market-data, depth and time-and-sale requests.
nlohmann::json add_remove(nlohmann::json add, nlohmann::json remove) {
    return {{"symbolsToAdd", std::move(add)}, {"symbolsToRemove", std::move(remove)}};
}

}  // namespace

// The instrument subscription is sent before the market-data one, and the market-data request
// never removes symbols, so its remove list is always empty.
Result<void> DxTradeBroker::subscribe_quotes(const std::vector<std::string>& symbols) {
    send(net::Method::Put, "/api/instruments/subscribeInstrumentSymbols",
         json::compact_json_text({{"instruments", symbol_list(symbols)}}));
    send(net::Method::Put, "/api/marketdata",
         json::compact_json_text(add_remove(symbol_list(symbols), nlohmann::json::array())));
    return {};
}

// Additions and removals go in one request, each expanded into both model entries.
Result<void> DxTradeBroker::subscribe_depth(const std::vector<std::string>& add,
                                            const std::vector<std::string>& remove) {
    send(net::Method::Put, "/api/marketdepth",
         json::compact_json_text(add_remove(depth_entries(add), depth_entries(remove))));
    return {};
}

// Time-and-sale entries are plain symbols with no model filter.
Result<void> DxTradeBroker::subscribe_time_and_sales(const std::vector<std::string>& add,
                                                     const std::vector<std::string>& remove) {
    send(net::Method::Put, "/api/timeandsale",
         json::compact_json_text(add_remove(symbol_list(add), symbol_list(remove))));
    return {};
}

// The range travels only in the query string and the request has no body; from 1000 to 2000 gives
// "/api/orders/historyToOrders?from=1000&to=2000".
Result<void> DxTradeBroker::request_order_history(std::int64_t from_ms, std::int64_t to_ms) {
    const net::HttpResult reply = send(
        net::Method::Post, fmt::format("/api/orders/historyToOrders?from={}&to={}", from_ms, to_ms),
        std::nullopt);
    if (!reply) return fail(reply.error().to_error());
    return {};
}

}  // namespace ostrelin::dxtrade
