/*
 * Implements the broker interface for Interactive Brokers by turning each request into TWS client
 * calls and waiting at most the timing's reply wait for the answers. State shared with the
 * adapter's threads sits here: the client reference under one mutex, the selected account under a
 * shared mutex, and a switch counter with a condition variable that wakes the polling thread.
 * Orders are recorded in the sent-order table before they go out, so the order stream can match a
 * refusal to them. disconnect sets the shutdown flag, stops the link watch and figures, closes the
 * client, then joins the threads within one second.
 */
#include "ibkr/ibkr_broker.hpp"

#include <charconv>

#include <fmt/format.h>

#include "ibkr/detail/collect.hpp"
#include "ibkr/detail/conversions.hpp"
#include "ibkr/detail/fetch.hpp"
#include "ibkr/detail/figures.hpp"
#include "ibkr/detail/guarded_log.hpp"
#include "ibkr/detail/link_watch.hpp"
#include "ibkr/detail/order_identity.hpp"
#include "ibkr/detail/sent_orders.hpp"
#include "ibkr/detail/thread_group.hpp"

namespace ostrelin::ibkr {

namespace {

// Every short-locate call fails with this same error.
Error short_locate_refusal() { return Error::http("Short locate not supported"); }

// How long disconnect waits for the adapter's threads.
constexpr std::chrono::seconds kThreadJoinBound{1};

// Pending keeps waiting for the cancel, Ended stops with success, and Refused fails with the
// notice's code and text.
enum class CancelReply { Pending, Ended, Refused };

CancelReply classify_cancel_reply(const tws::OrderEvent& event) {
    // A status ends the wait only when it is Cancelled or ApiCancelled; any other status keeps
    // waiting.
    if (const auto* status = std::get_if<tws::OrderStatus>(&event))
        return status->status == "Cancelled" || status->status == "ApiCancelled"
                   ? CancelReply::Ended
                   : CancelReply::Pending;
    if (const auto* notice = std::get_if<tws::Notice>(&event)) {
        const tws::NoticeMeaning meaning = notice->meaning();
        // TWS confirms a cancel with a notice next to the Cancelled status.
        if (meaning == tws::NoticeMeaning::OrderCancelled) return CancelReply::Ended;
        // A remark keeps the wait going; any other notice counts as a refusal.
        if (tws::is_remark(meaning)) return CancelReply::Pending;
        return CancelReply::Refused;
    }
    // Any other kind of event, such as an open order, ends the wait as a success.
    return CancelReply::Ended;
}

}  // namespace

// from_chars rejects a leading plus but accepts a minus, so one plus is stripped by hand and a
// minus after it is refused: "+42" gives 42, "-7" gives -7, while "+-7", "", "12a" and
// "4294967296" give nullopt.
std::optional<int> parse_order_id(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    if (plus && text.starts_with('-')) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// client must not be null, since the id is read from it here; account_ is copied from account
// before figures_ moves it, which holds because account_ is declared first.
IbkrBroker::IbkrBroker(std::shared_ptr<std::atomic<bool>> shutdown,
                       std::shared_ptr<tws::Client> client, std::string account, LogSink& log,
                       IbkrTiming timing, std::optional<AccountMetrics> summary)
    : shutdown_(std::move(shutdown)),
      client_(std::move(client)),
      client_id_(client_->client_id()),
      account_(account),
      sent_(std::make_unique<SentOrders>()),
      link_(std::make_unique<LinkWatch>()),
      figures_(std::make_unique<Figures>(std::move(account), summary)),
      log_(std::make_shared<GuardedLog>(log)),
      timing_(timing),
      threads_(std::make_shared<ThreadGroup>()) {}

IbkrBroker::~IbkrBroker() = default;

LogSink& IbkrBroker::log() const { return *log_; }

// Read under the client mutex so a disconnect resetting client_ cannot race; the caller's copy
// keeps the client alive after a reset.
Result<std::shared_ptr<tws::Client>> IbkrBroker::client() const {
    std::lock_guard lock(client_mutex_);
    if (!client_) return fail(Error::config("IBKR client disconnected"));
    return client_;
}

std::string IbkrBroker::account() const {
    std::shared_lock lock(account_mutex_);
    return account_;
}

// Does nothing once disconnected.
void IbkrBroker::request_again() const {
    auto client = this->client();
    if (!client) return;
    (*client)->request_again();
    // Released at once: what it brings reaches the order updates all the same.
    (void)(*client)->all_open_orders();
}

// Builds a TWS stock order from the request; a limit order without a price fails before a client
// or an order id is taken.
Result<PlacedOrder> IbkrBroker::place_order(const OrderRequest& request) {
    const auto contract = tws::Contract::stock(request.symbol);
    tws::StockOrder order;
    order.action = request.side == OrderSide::Buy ? "BUY" : "SELL";
    order.total_quantity = request.quantity;
    if (request.type == OrderType::Market) {
        order.order_type = "MKT";
    } else {
        if (!request.limit_price)
            return fail(Error::config("Limit price required for LIMIT orders"));
        order.order_type = "LMT";
        order.limit_price = request.limit_price;
    }
    order.tif = std::string(to_text(request.time_in_force));
    // An empty account in the request goes to the selected account, and the record below keeps
    // that resolved one.
    order.account = request.account_id.empty() ? account() : request.account_id;
    auto client = this->client();
    if (!client) return fail(client.error());
    const int order_id = (*client)->next_order_id();
    // Kept before it is sent: TWS may refuse it at once, naming only its id.
    OrderRequest sent_as = request;
    sent_as.account_id = order.account;
    sent_->add(order_id, std::move(sent_as));
    if (auto sent = (*client)->place_order(order_id, contract, order); !sent)
        return fail(
            Error::config(fmt::format("Failed to place order: {}", sent.error().message())));
    return PlacedOrder{.reply = fmt::format("Order {} submitted", order_id),
                       .order_id = std::to_string(order_id)};
}

// The account argument is ignored; only the order id text matters.
Result<std::string> IbkrBroker::cancel_order(std::string_view, std::string_view order_id_text) {
    // TWS lets a client cancel only the orders it placed itself.
    if (names_order_elsewhere(order_id_text))
        return fail(Error::order(
            fmt::format("Order {} was placed elsewhere — cancel it there", order_id_text)));
    // After the check for orders placed elsewhere, the text must parse as a signed 32-bit id.
    const auto order_id = parse_order_id(order_id_text);
    if (!order_id) return fail(Error::config(fmt::format("Invalid order ID: {}", order_id_text)));
    auto client = this->client();
    if (!client) return fail(client.error());
    auto responses = (*client)->cancel_order(*order_id);
    if (!responses)
        return fail(
            Error::config(fmt::format("Failed to cancel order: {}", responses.error().message())));
    // An order TWS can no longer cancel is answered with an error notice only.
    const auto deadline = std::chrono::steady_clock::now() + timing_.reply_wait;
    // One deadline covers all replies: silence until then, or the reply stream ending, returns
    // success just as an Ended reply does; only a refusing notice fails.
    while (true) {
        const auto event = responses->next_until(deadline);
        if (!event) break;
        const CancelReply reply = classify_cancel_reply(*event);
        if (reply == CancelReply::Ended) break;
        if (reply == CancelReply::Refused) {
            // Refused comes only from a notice, so this get cannot throw.
            const auto& notice = std::get<tws::Notice>(*event);
            return fail(Error::config(fmt::format("Failed to cancel order: TWS error {}: {}",
                                                  notice.code, notice.message)));
        }
    }
    return fmt::format("Order {} cancelled", *order_id);
}

// Always fails, pointing the caller at close_symbol_position.
Result<std::string> IbkrBroker::close_position(std::string_view, std::string_view,
                                               std::string_view symbol) {
    return fail(Error::config(fmt::format("Use close_symbol_position for {} instead", symbol)));
}

Result<std::vector<SymbolMatch>> IbkrBroker::search_symbols(std::string_view query) {
    auto client = this->client();
    if (!client) return fail(client.error());
    auto replies = (*client)->matching_symbols(query);
    if (!replies)
        return fail(
            Error::config(fmt::format("Symbol search failed: {}", replies.error().message())));
    auto reply = replies->next_for(timing_.reply_wait);
    if (!reply) {
        // A refusal or silence is an error; a lost connection just ends the wait.
        if (replies->end() == tws::SubscriptionEnd::Failed) {
            const std::optional<Error> error = replies->error();
            return fail(Error::config(fmt::format(
                "Symbol search failed: {}", error ? error->message() : std::string("refused"))));
        }
        // Open after the wait means TWS stayed silent for the whole reply wait.
        if (replies->end() == tws::SubscriptionEnd::Open)
            return fail(Error::config(fmt::format("Symbol search failed: no reply within {} s",
                                                  seconds_text(timing_.reply_wait))));
        return std::vector<SymbolMatch>{};
    }
    // Only the first reply is read, and its descriptions become the matches.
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
    const auto keep = [&](tws::ContractDetails entry) { details.push_back(std::move(entry)); };
    if (auto done = collect(*replies, "contract details request", timing_.reply_wait, keep); !done)
        return fail(
            Error::config(fmt::format("Contract details failed: {}", done.error().message())));
    if (details.empty())
        return fail(Error::config(fmt::format("No contract found for {}", symbol)));
    // When several contracts match, the first one wins.
    return instrument_from_ibkr(details.front());
}

// The predicate returns at once if a switch already happened past `seen`, so one made between two
// waits is not missed; a timeout just returns the unchanged count.
std::uint64_t IbkrBroker::wait_for_switch(std::uint64_t seen,
                                          std::chrono::milliseconds wait) const {
    std::unique_lock lock(wake_mutex_);
    wake_.wait_for(lock, wait, [&] { return shutdown_->load() || switches_ != seen; });
    return switches_;
}

// The account is stored before the counter rises, so a woken polling thread that reads account()
// sees the new one; this never fails.
Result<void> IbkrBroker::switch_account(std::string_view account_id) {
    {
        std::unique_lock lock(account_mutex_);
        account_ = std::string(account_id);
    }
    // The polling thread makes the switch visible with the new account's data.
    {
        std::lock_guard lock(wake_mutex_);
        ++switches_;
    }
    wake_.notify_all();
    return {};
}

// Quote, depth and time-and-sales subscriptions succeed without doing anything.
Result<void> IbkrBroker::subscribe_quotes(const std::vector<std::string>&) { return {}; }

Result<void> IbkrBroker::subscribe_depth(const std::vector<std::string>&,
                                         const std::vector<std::string>&) {
    return {};
}

Result<void> IbkrBroker::subscribe_time_and_sales(const std::vector<std::string>&,
                                                  const std::vector<std::string>&) {
    return {};
}

// The positions come back directly, while the summary wanted here is fetched by the figures thread
// for the account selected now.
Result<std::optional<std::vector<Position>>> IbkrBroker::refresh_positions() {
    auto client = this->client();
    if (!client) return fail(client.error());
    // A refresh brings the account figures too; they come on the update stream.
    figures_->want({account(), true});
    return fetch_positions(**client, account(), log(), timing_.reply_wait);
}

Result<std::vector<Order>> IbkrBroker::refresh_orders() {
    auto client = this->client();
    if (!client) return fail(client.error());
    return fetch_open_orders(**client, log(), timing_.reply_wait);
}

// Succeeds without doing anything.
Result<void> IbkrBroker::request_order_history(std::int64_t, std::int64_t) { return {}; }

Result<void> IbkrBroker::request_short_locate(std::string_view, std::int64_t) {
    return fail(short_locate_refusal());
}

Result<void> IbkrBroker::accept_short_locate(std::string_view) {
    return fail(short_locate_refusal());
}

Result<void> IbkrBroker::decline_short_locate(std::string_view) {
    return fail(short_locate_refusal());
}

// Order matters: the flag and the wakeups come first so every thread's wait can see the stop, then
// the client closes to end the waits on the socket.
void IbkrBroker::disconnect() {
    log_->write_line("[ibkr] disconnect: setting shutdown flag\n");
    {
        // Under the wake lock, so a polling thread about to wait cannot miss it.
        std::lock_guard wake(wake_mutex_);
        shutdown_->store(true);
    }
    wake_.notify_all();
    link_->stop();
    figures_->stop();
    {
        std::lock_guard lock(client_mutex_);
        if (client_) {
            // The threads hold references of their own: close the socket itself so
            // their waits end now rather than when the last reference goes.
            client_->close();
            // After the reset, client() returns the disconnected error, so later calls fail
            // instead of using a closed client.
            client_.reset();
            log_->write_line("[ibkr] disconnect: client dropped, subscriptions will unblock\n");
        } else {
            log_->write_line("[ibkr] disconnect: client already gone\n");
        }
    }
    // Every wait of the threads ends with the socket, so they end at once; one
    // that does not is left running, writing nothing from then on.
    if (!threads_->join_for(kThreadJoinBound)) log_->close();
}

}  // namespace ostrelin::ibkr
