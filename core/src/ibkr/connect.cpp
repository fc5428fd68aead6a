/*
 * Connects to TWS or IB Gateway and assembles the starting state. It picks a client id, opens the
 * socket and the order stream, fetches the managed accounts with retries, chooses the current
 * account and checks it against the live-account guard. It then fetches positions, open orders and
 * account figures into State. The P&L subscription opens last, and the Connected result carries a
 * deferred starter that runs start_ibkr_streams, launching four threads on the broker's
 * ThreadGroup that feed one update channel. The stop token is checked after each blocking step.
 */
#include "ibkr/connect.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ibkr/detail/conversions.hpp"
#include "ibkr/detail/fetch.hpp"
#include "ibkr/detail/thread_group.hpp"
#include "ibkr/detail/threads.hpp"
#include "orders_by_account.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::ibkr {

// fetch_add returns the previous value, so the first connect uses offset 0 and each later one adds
// one: base 2001 gives 2001, then 2002.
std::atomic<std::int32_t> CLIENT_ID_OFFSET{0};

namespace {

// Total tries, counting the first request.
constexpr int kManagedAccountsAttempts = 4;

// The text tells a quit request apart from any other stop, e.g. "connect stopped: quit requested".
Error stopped_error() {
    return Error::io(fmt::format(
        "connect stopped: {}", quit_requested() ? "quit requested" : "the connection is closing"));
}

// The client reports a connection that is gone (reset or closed) as an Io error.
bool is_connection_reset(const Error& error) { return error.kind() == ErrorKind::Io; }

// The sum is taken in unsigned arithmetic and cast back, so it wraps instead of overflowing:
// 2147483647 + 1 gives -2147483648.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The current account when the live-account guard refuses it, else null.
const Account* refused_live_account(const State& state, bool allow_live) {
    // Refused only when allow_live is off and an account is present whose paper_money is not true;
    // an unknown paper_money counts as live. The returned pointer points into state and is valid
    // only while state lives.
    const std::optional<Account>& current = state.current_account;
    if (allow_live || !current || current->paper_money.value_or(false)) return nullptr;
    return &*current;
}

}  // namespace

std::string_view connect_hint(std::string_view e) {
    // Plain substring matches on the client's error text; the first group is tested first, so text
    // matching both groups gets the rejection hint.
    if (e.find("fill whole buffer") != e.npos || e.find("connection reset") != e.npos)
        return " — TWS/Gateway may have rejected the connection (duplicate client_id, or "
               "handshake failed). Check that TWS is running and API connections are enabled.";
    if (e.find("Connection refused") != e.npos || e.find("No connection") != e.npos)
        return " — is TWS/Gateway running and accepting API connections?";
    return "";
}

Result<std::vector<std::string>> managed_accounts_with_retry(
    const std::function<Result<std::vector<std::string>>()>& request) {
    // No delay between attempts. An Io error is retried; any other error, or an Io error on the
    // fourth attempt, is returned. E.g. Io, Io, then success returns the third reply.
    for (int attempt = 1;; ++attempt) {
        auto accounts = request();
        if (accounts) return accounts;
        if (!is_connection_reset(accounts.error()) || attempt == kManagedAccountsAttempts)
            return fail(accounts.error());
    }
}

std::string select_account(const std::vector<std::string>& codes,
                           const std::optional<std::string>& configured) {
    if (configured && std::ranges::find(codes, *configured) != codes.end()) return *configured;
    // Precondition: codes is not empty; connect_ibkr rejects an empty list before calling this.
    return codes.front();
}

Result<Connected> connect_ibkr(const Config& config, LogSink& log, const IbkrTiming& timing,
                               const std::stop_token& stop) {
    const std::string address =
        config.broker.gateway_address.value_or(std::string(DEFAULT_GATEWAY_ADDRESS));
    const std::int32_t base = config.broker.client_id.value_or(DEFAULT_CLIENT_ID);
    const std::int32_t client_id = wrapping_add(base, CLIENT_ID_OFFSET.fetch_add(1));
    log.write_line(fmt::format("[ibkr] connecting to {} with client_id={}\n", address, client_id));

    const auto wait = timing.reply_wait;
    auto connected = tws::Client::connect(address, client_id, wait, {.stop = stop});
    // Tested before the result, so a stop during the connect returns the stop error even when the
    // connect succeeded, and the client is dropped unused.
    if (stop.stop_requested()) return fail(stopped_error());
    if (!connected) {
        const std::string& text = connected.error().message();
        return fail(
            Error::config(fmt::format("Failed to connect to TWS/Gateway at {} (client_id={}): {}{}",
                                      address, client_id, text, connect_hint(text))));
    }
    std::shared_ptr<tws::Client> client = std::move(*connected);
    // The stop closes the socket, which ends whichever wait comes next at once.
    const std::stop_callback close_on_stop(stop, [&client] { client->close(); });
    log.write_line(fmt::format("[ibkr] connected successfully (server_version={})\n",
                               client->server_version()));

    // Open first, so no order event nor notice of the connect's time is missed.
    auto order_updates = client->order_updates();
    if (stop.stop_requested()) return fail(stopped_error());
    if (!order_updates)
        return fail(Error::config(fmt::format("Failed to start order update stream: {}",
                                              order_updates.error().message())));

    // Captures client by reference; it is only called inside this call.
    auto codes =
        managed_accounts_with_retry([&] { return client->request_managed_accounts(wait); });
    if (stop.stop_requested()) return fail(stopped_error());
    if (!codes)
        return fail(Error::config(
            fmt::format("Failed to get managed accounts: {}", codes.error().message())));
    if (codes->empty()) return fail(Error::config("No managed accounts returned by TWS"));

    const std::string account = select_account(*codes, config.account.id);
    std::vector<Account> accounts;
    accounts.reserve(codes->size());
    for (const auto& code : *codes) accounts.push_back(account_from_ibkr(code));
    State state;
    state.log = &log;
    // The account list and the current account go to State in one update, before the guard reads
    // state.current_account.
    state.apply(update::Accounts{std::move(accounts), account_from_ibkr(account)});
    // The guard runs before any snapshot fetch, so a refused live account returns with no
    // positions or orders requested.
    if (const Account* live = refused_live_account(state, config.account.allow_live))
        return fail(Error::live_account_guard(live->id, live->paper_money));

    // A failed snapshot fetch leaves that part empty and is said; the connect goes on.
    std::vector<std::string> warnings;
    const auto not_fetched = [&](std::string_view what, const Error& error) {
        warnings.push_back(fmt::format("{} not fetched, press r: {}", what, error.message()));
    };
    // An empty positions list is not applied. A failure only adds a warning such as "positions not
    // fetched, press r: ...".
    if (auto positions = fetch_positions(*client, account, log, wait); !positions)
        not_fetched("positions", positions.error());
    else if (!positions->empty()) state.apply(update::Positions{account, std::move(*positions)});
    if (auto orders = fetch_open_orders(*client, log, wait); !orders)
        not_fetched("orders", orders.error());
    else
        for (auto& update : orders_by_account(std::move(*orders), account))
            state.apply(std::move(update));
    auto fetched_summary = fetch_account_summary(*client, account, wait);
    if (!fetched_summary) not_fetched("account figures", fetched_summary.error());
    // The P&L goes out with these figures until the next summary comes.
    const std::optional<AccountMetrics> summary = fetched_summary.value_or(std::nullopt);
    if (summary) state.apply(update::AccountMetrics{*summary, account});
    if (stop.stop_requested()) return fail(stopped_error());

    // Unlike the snapshot fetches, a failure here ends the connect.
    auto pnl_updates = client->pnl(account);
    if (stop.stop_requested()) return fail(stopped_error());
    if (!pnl_updates)
        return fail(Error::config(
            fmt::format("Failed to start P&L stream: {}", pnl_updates.error().message())));

    // One flag shared by the broker and the order, figures and polling threads.
    auto shutdown = std::make_shared<std::atomic<bool>>(false);
    auto broker = std::make_shared<IbkrBroker>(shutdown, client, account, log, timing, summary);
    IbkrStreamStarter starter{std::move(*order_updates), std::move(*pnl_updates), broker, shutdown};
    // Streams are not started here. The stored lambda moves its starter into start_ibkr_streams,
    // so only the first call gets the subscriptions.
    return Connected{std::move(state), broker,
                     [starter = std::move(starter)]() mutable -> Result<StreamStart> {
                         return start_ibkr_streams(std::move(starter));
                     },
                     std::move(warnings)};
}

Result<StreamStart> start_ibkr_streams(IbkrStreamStarter starter) {
    // One channel for all four threads: the first three copy sender and the last takes it by move,
    // so receiver gets updates from each.
    auto [sender, receiver] = make_channel<BrokerUpdate>();
    // Kept apart because the last thread takes starter.broker by move; it keeps the broker
    // reachable for threads() and for disconnect on failure.
    const std::shared_ptr<IbkrBroker> owner = starter.broker;
    ThreadGroup& threads = owner->threads();
    Result<void> started =
        threads.start([updates = sender, order_updates = std::move(starter.order_updates),
                       broker = starter.broker, shutdown = starter.shutdown]() mutable {
            ibkr_order_stream_thread(std::move(updates), std::move(order_updates),
                                     std::move(broker), std::move(shutdown));
        });
    // Each later thread starts only when every earlier start succeeded; started then carries the
    // first error.
    if (started) {
        started = threads.start([updates = sender, pnl_updates = std::move(starter.pnl_updates),
                                 broker = starter.broker]() mutable {
            ibkr_pnl_stream_thread(std::move(updates), std::move(pnl_updates), std::move(broker));
        });
    }
    if (started) {
        started = threads.start(
            [updates = sender, broker = starter.broker, shutdown = starter.shutdown]() mutable {
                ibkr_figures_thread(std::move(updates), std::move(broker), std::move(shutdown));
            });
    }
    if (started) {
        started = threads.start([updates = std::move(sender), broker = std::move(starter.broker),
                                 shutdown = std::move(starter.shutdown)]() mutable {
            ibkr_position_polling_thread(std::move(updates), std::move(broker),
                                         std::move(shutdown));
        });
    }
    if (!started) {
        // Stops the threads already running through the broker before the error is returned.
        owner->disconnect();
        return fail(started.error());
    }
    // The handle is empty; the broker's disconnect joins the threads.
    return StreamStart{std::move(receiver), JoinHandle()};
}

}  // namespace ostrelin::ibkr
