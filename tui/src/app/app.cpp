#include "app/app.hpp"

#include <algorithm>
#include <chrono>
#include <variant>

#include <malloc.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "debug/debug_sink.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

namespace {

// This many orders at once come from a big message or a connect's replay.
constexpr std::size_t kBurstOrders = 1000;

// What reading and applying a burst took (the message, its parse, the
// decoding thread's arena) would otherwise stay with the process.
void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

void App::poll_connect() {
    if (!connect_rx) return;
    ConnectResult result = fail(Error::io("no result"));
    switch (connect_rx.try_recv(result)) {
        case TryRecv::Empty: return;
        case TryRecv::Closed: status = "Connection thread died"; break;
        case TryRecv::Value:
            if (!result) {
                const std::string text = result.error().display();
                status = fmt::format("Connection failed: {}", text);
                write_debug_sink(fmt::format("connection failed: {}\n", outside_body(text)));
                break;
            }
            Connected& connected = *result;
            broker_name = std::string(connected.broker->broker_name());
            // A new connection: nothing of an earlier one's account stays listed.
            clear_account_view();
            state = std::move(connected.state);
            if (auto started = connected.start_stream()) {
                broker = std::move(connected.broker);
                stream_rx = std::move(started->updates);
                status = fmt::format("Connected to {}", broker_name);
                write_debug_sink(fmt::format("connected to {}\n", broker_name));
                // Unsaid, what the connect could not fetch would pass for an empty account.
                if (!connected.warnings.empty())
                    status += fmt::format(" — {}", fmt::join(connected.warnings, "; "));
                for (const std::string& warning : connected.warnings)
                    write_debug_sink(fmt::format("connect: {}\n", outside_body(warning)));
            } else {
                const std::string text = started.error().display();
                status = fmt::format("Stream failed: {}", text);
                write_debug_sink(fmt::format("stream failed: {}\n", outside_body(text)));
                connected.broker.reset();
            }
            connecting = false;
            connect_rx.reset();
            start_order_logger();
            return;
    }
    connecting = false;
    connect_rx.reset();
}

void App::drain_updates(std::chrono::milliseconds budget) {
    if (!stream_rx) return;
    positions_anchor.note(positions_table, state.positions.size(),
                          [this](std::size_t i) { return position_row_key(i); });
    const auto deadline = std::chrono::steady_clock::now() + budget;
    BrokerUpdate update;
    TryRecv got = TryRecv::Empty;
    while ((got = stream_rx.try_recv(update)) == TryRecv::Value) {
        if (const auto* orders = std::get_if<update::Orders>(&update)) {
            journal_orders(orders->account_id, orders->orders);
        } else if (const auto* link = std::get_if<update::Link>(&update)) {
            link_lost = link->lost;
            status = link->text;
        }
        const bool names_account = std::holds_alternative<update::Accounts>(update) ||
                                   std::holds_alternative<update::AccountSwitched>(update);
        std::optional<std::string> account_before;
        if (names_account) account_before = state.current_account_id();
        state.apply(std::move(update));
        if (names_account && state.current_account_id() != account_before) clear_account_view();
        // Into the map at once, so a burst of orders is never held twice.
        sync_orders();
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (got == TryRecv::Closed && broker && !stream_ended) end_stream();
}

void App::end_stream() {
    stream_ended = true;
    // Frozen quotes would price orders off a market that has moved on.
    state.quotes.clear();
    status = kStreamEndedStatus;
}

void App::clear_account_view() {
    order_map.clear();
    positions_table = {};
    orders_table = {};
    positions_anchor = {};
    orders_anchor = {};
    active_symbol.reset();
}

std::optional<std::string> App::new_order_refusal() const {
    if (stream_ended) return std::string(kStreamEndedStatus);
    const std::optional<Account>& account = state.current_account;
    if (config.account.allow_live || (account && account->paper_money == true)) return std::nullopt;
    return fmt::format("Blocked: {} is a live account (enable allow_live to trade live)",
                       account ? account->id : "unknown");
}

std::string App::after_stream_note(std::string status) const {
    if (!stream_ended) return status;
    return status + " — the table will not follow until you connect again";
}

std::optional<std::string> App::position_row_key(std::size_t index) const {
    return position_symbol(state.positions[index]);
}

std::optional<std::string> App::order_row_key(std::size_t index) const {
    return order_map.row_key(index);
}

void App::clamp_selections() {
    const bool position_lost = positions_anchor.settle(
        positions_table, state.positions.size(),
        [this](std::size_t i) { return position_row_key(i); },
        [this](const std::string& symbol) -> std::optional<std::size_t> {
            const auto& positions = state.positions;
            const auto found = std::ranges::find_if(
                positions, [&](const Position& p) { return position_symbol(p) == symbol; });
            if (found == positions.end()) return std::nullopt;
            return static_cast<std::size_t>(found - positions.begin());
        });
    const bool order_lost = orders_anchor.settle(
        orders_table, order_map.size(), [this](std::size_t i) { return order_row_key(i); },
        [this](const std::string& key) { return order_map.row_of(key); });
    // A vanished row takes its symbol with it, so the hotkeys never trade the
    // neighbour now at its place; a symbol the focused table still selects stays.
    if ((position_lost || order_lost) && !selected_row_symbol()) active_symbol.reset();
    if (!state.accounts.empty() && account_index >= state.accounts.size()) {
        account_index = state.accounts.size() - 1;
    }
}

std::optional<std::string> App::selected_row_symbol() const {
    if (focus_orders) {
        const Order* order = selected_order();
        if (!order) return std::nullopt;
        return order->instrument;
    }
    if (!positions_table.selected || *positions_table.selected >= state.positions.size()) {
        return std::nullopt;
    }
    return state.positions[*positions_table.selected].symbol;
}

void App::follow_active_symbol() {
    std::optional<std::string> candidate = selected_row_symbol();
    if (!candidate || candidate == active_symbol) return;
    write_debug_sink(fmt::format("active symbol → {}\n", outside_text(*candidate)));
    if (broker) (void)broker->subscribe_quotes({*candidate});
    active_symbol = std::move(candidate);
}

void App::disconnect() {
    write_debug_sink("disconnecting\n");
    if (std::shared_ptr<Broker> held = std::move(broker)) held->disconnect();
    stop_order_logger();
    stream_rx.reset();
    stream_ended = false;
    link_lost = false;
    connect_rx.reset();
    connecting = false;
    broker_name.clear();
    state = State{};
    clear_account_view();
    order_form = {};
    mode = Mode::Normal;
    status = "Disconnected";
}

void App::sync_orders() {
    if (state.order_arrivals.empty()) return;
    orders_anchor.note(orders_table, order_map.size(),
                       [this](std::size_t i) { return order_row_key(i); });
    std::vector<Order> arrivals = state.take_order_arrivals();
    const bool burst = arrivals.size() >= kBurstOrders;
    order_map.merge(std::move(arrivals));
    if (burst) release_free_memory();
}

std::vector<Order> App::sorted_orders() const {
    std::vector<Order> orders;
    orders.reserve(order_map.size());
    for (std::size_t i = 0; i < order_map.size(); ++i) orders.push_back(order_map.row(i));
    return orders;
}

const Order* App::selected_order() const {
    if (!orders_table.selected || *orders_table.selected >= order_map.size()) return nullptr;
    return &order_map.row(*orders_table.selected);
}

std::string App::current_account_id_or_empty() const {
    return state.current_account_id().value_or("");
}

}  // namespace ostrelin::tui
