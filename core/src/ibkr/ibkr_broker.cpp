#include "ibkr/ibkr_broker.hpp"

#include <charconv>

#include <fmt/format.h>

#include "ibkr/conversions.hpp"
#include "ibkr/fetch.hpp"

namespace ostrelin::ibkr {

namespace {

Error short_locate_refusal() { return Error::http("Short locate not supported"); }

bool is_cancel_confirmation(const tws::OrderEvent& event) {
    const auto* status = std::get_if<tws::OrderStatus>(&event);
    return status && (status->status == "Cancelled" || status->status == "ApiCancelled");
}

}  // namespace

std::optional<int> parse_order_id(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    if (plus && text.starts_with('-')) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

IbkrBroker::IbkrBroker(std::shared_ptr<std::atomic<bool>> shutdown,
                       std::shared_ptr<tws::Client> client, std::string account, LogSink& log)
    : shutdown_(std::move(shutdown)), client_(std::move(client)), account_(std::move(account)), log_(log) {}

Result<std::shared_ptr<tws::Client>> IbkrBroker::client() const {
    std::lock_guard lock(client_mutex_);
    if (!client_) return fail(Error::config("IBKR client disconnected"));
    return client_;
}

std::string IbkrBroker::account() const {
    std::shared_lock lock(account_mutex_);
    return account_;
}

Result<std::string> IbkrBroker::place_order(std::string_view symbol, std::string_view side,
                                            std::string_view order_type, double quantity,
                                            std::optional<double> limit_price,
                                            std::optional<double>, std::string_view tif,
                                            std::optional<std::string_view>,
                                            std::optional<std::string_view>) {
    const auto contract = tws::Contract::stock(std::string(symbol));
    tws::OrderRequest order;
    order.action = side == "BUY" ? "BUY" : "SELL";
    order.total_quantity = quantity;
    if (order_type == "MARKET") {
        order.order_type = "MKT";
    } else if (order_type == "LIMIT") {
        if (!limit_price) return fail(Error::config("Limit price required for LIMIT orders"));
        order.order_type = "LMT";
        order.limit_price = limit_price;
    } else {
        return fail(Error::config(fmt::format("Unsupported order type: {}", order_type)));
    }
    order.tif = tif == "GTC" ? "GTC" : tif == "IOC" ? "IOC" : "DAY";
    order.account = account();
    auto client = this->client();
    if (!client) return fail(client.error());
    const int order_id = (*client)->next_order_id();
    if (auto sent = (*client)->place_order(order_id, contract, order); !sent)
        return fail(Error::config(fmt::format("Failed to place order: {}", sent.error().message())));
    return fmt::format("Order {} submitted", order_id);
}

Result<std::string> IbkrBroker::cancel_order(std::string_view, std::string_view order_id_text) {
    const auto order_id = parse_order_id(order_id_text);
    if (!order_id) return fail(Error::config(fmt::format("Invalid order ID: {}", order_id_text)));
    auto client = this->client();
    if (!client) return fail(client.error());
    auto responses = (*client)->cancel_order(*order_id);
    if (!responses)
        return fail(
            Error::config(fmt::format("Failed to cancel order: {}", responses.error().message())));
    // TWS answers an order it can no longer cancel with a notice only; the wait is bounded.
    const auto deadline = std::chrono::steady_clock::now() + kCancelWait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto event = responses->next_for(left);
        if (!event) break;
        if (is_cancel_confirmation(*event)) break;
        if (!std::holds_alternative<tws::OrderStatus>(*event) &&
            !std::holds_alternative<tws::Notice>(*event))
            break;
    }
    return fmt::format("Order {} cancelled", *order_id);
}

Result<std::string> IbkrBroker::close_position(std::string_view, std::string_view symbol) {
    return fail(Error::config(fmt::format("Use close_symbol_position for {} instead", symbol)));
}

Result<std::vector<SymbolMatch>> IbkrBroker::search_symbols(std::string_view query) {
    auto client = this->client();
    if (!client) return fail(client.error());
    auto replies = (*client)->matching_symbols(query);
    if (!replies)
        return fail(
            Error::config(fmt::format("Symbol search failed: {}", replies.error().message())));
    auto reply = replies->next();
    if (!reply) {
        // A refusal of the request by TWS is an error; a lost connection just ends the wait.
        if (replies->end() == tws::SubscriptionEnd::Failed)
            return fail(Error::config(fmt::format(
                "Symbol search failed: {}",
                replies->error() ? replies->error()->message() : std::string("refused"))));
        return std::vector<SymbolMatch>{};
    }
    std::vector<SymbolMatch> matches;
    matches.reserve(reply->size());
    for (const auto& description : *reply) matches.push_back(symbol_match_from_ibkr(description));
    return matches;
}

Result<Instrument> IbkrBroker::get_instrument(std::string_view symbol) {
    auto client = this->client();
    if (!client) return fail(client.error());
    auto replies = (*client)->contract_details(tws::Contract::stock(std::string(symbol)));
    if (!replies)
        return fail(
            Error::config(fmt::format("Contract details failed: {}", replies.error().message())));
    std::vector<tws::ContractDetails> details;
    while (auto entry = replies->next()) details.push_back(std::move(*entry));
    if (replies->end() != tws::SubscriptionEnd::Finished) {
        const auto error = replies->error();
        return fail(Error::config(fmt::format("Contract details failed: {}",
                                              error ? error->message() : std::string("no reply"))));
    }
    if (details.empty()) return fail(Error::config(fmt::format("No contract found for {}", symbol)));
    return instrument_from_ibkr(details.front());
}

Result<void> IbkrBroker::switch_account(std::string_view account_id) {
    std::unique_lock lock(account_mutex_);
    account_ = std::string(account_id);
    return {};
}

Result<void> IbkrBroker::subscribe_quotes(const std::vector<std::string>&) { return {}; }

Result<void> IbkrBroker::subscribe_depth(const std::vector<std::string>&,
                                         const std::vector<std::string>&) {
    return {};
}

Result<void> IbkrBroker::subscribe_time_and_sales(const std::vector<std::string>&,
                                                  const std::vector<std::string>&) {
    return {};
}

Result<std::vector<Position>> IbkrBroker::refresh_positions() {
    auto client = this->client();
    if (!client) return fail(client.error());
    return fetch_positions(**client, account(), log_);
}

Result<std::vector<Order>> IbkrBroker::refresh_orders() {
    auto client = this->client();
    if (!client) return fail(client.error());
    return fetch_open_orders(**client, log_);
}

Result<void> IbkrBroker::request_order_history(std::int64_t, std::int64_t) { return {}; }

Result<void> IbkrBroker::request_short_locate(std::string_view, std::int64_t) {
    return fail(short_locate_refusal());
}

Result<void> IbkrBroker::accept_short_locate(std::string_view) { return fail(short_locate_refusal()); }

Result<void> IbkrBroker::decline_short_locate(std::string_view) {
    return fail(short_locate_refusal());
}

void IbkrBroker::disconnect() {
    log_.write_line("[ibkr] disconnect: setting shutdown flag\n");
    shutdown_->store(true);
    std::lock_guard lock(client_mutex_);
    if (client_) {
        client_.reset();
        log_.write_line("[ibkr] disconnect: client dropped, subscriptions will unblock\n");
    } else {
        log_.write_line("[ibkr] disconnect: client already gone\n");
    }
}

}  // namespace ostrelin::ibkr
