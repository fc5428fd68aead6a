/*
 * Runs the UI thread's connection and update steps over state shared by its methods. poll_connect
 * takes a worker's connect result and installs the broker, account state and update stream.
 * drain_updates journals each update's orders, then applies the update to the state. sync_orders
 * copies the state's orders into order_map by key, and sorted_orders lists them newest first.
 * clamp_selections and follow_active_symbol keep the selections valid and subscribe quotes for the
 * selected row's symbol. disconnect puts every field back to its empty value.
 */
#include "app.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "debug_sink.hpp"
#include "order_sort.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

namespace {

// orderChainId when present (even empty), else orderId.
const std::optional<std::string>& order_key(const Order& order) {
    // An order whose chain id is present but empty gets that empty key, not its orderId, so
    // sync_orders skips it.
    return order.orderChainId ? order.orderChainId : order.orderId;
}

// Only a selection past the end moves: with 5 rows, row 7 becomes row 4; with 0 rows the selection
// is cleared.
void clamp_table(term::TableState& table, std::size_t rows) {
    if (!table.selected || *table.selected < rows) return;
    table.select(rows == 0 ? std::nullopt : std::optional<std::size_t>(rows - 1));
}

}  // namespace

void App::poll_connect() {
    if (!connect_rx) return;
    // A placeholder, because try_recv fills an existing object; it is overwritten only on Value.
    ConnectResult result = fail(Error::io("no result"));
    switch (connect_rx.try_recv(result)) {
    case TryRecv::Empty:
        return;
    case TryRecv::Closed:
        status = "Connection thread died";
        break;
    case TryRecv::Value:
        if (!result) {
            const std::string text = result.error().display();
            status = fmt::format("Connection failed: {}", text);
            write_debug_sink(fmt::format("connection failed: {}\n", outside_body(text)));
            break;
        }
        Connected& connected = *result;
        broker_name = std::string(connected.broker->broker_name());
        // The state is taken even when the stream then fails to start.
        state = std::move(connected.state);
        if (auto started = connected.start_stream()) {
            broker = std::move(connected.broker);
            stream_rx = std::move(started->updates);
            status = fmt::format("Connected to {}", broker_name);
            write_debug_sink(fmt::format("connected to {}\n", broker_name));
        } else {
            const std::string text = started.error().display();
            status = fmt::format("Stream failed: {}", text);
            write_debug_sink(fmt::format("stream failed: {}\n", outside_body(text)));
            // After a stream failure broker stays empty, yet the order logger is still started
            // below.
            connected.broker.reset();
        }
        connecting = false;
        connect_rx.reset();
        start_order_logger();
        return;
    }
    // Reached from Closed and from a failed connect, so connecting ends either way.
    connecting = false;
    connect_rx.reset();
}

void App::drain_updates() {
    if (!stream_rx) return;
    std::vector<BrokerUpdate> updates;
    BrokerUpdate update;
    while (stream_rx.try_recv(update) == TryRecv::Value) updates.push_back(std::move(update));
    for (BrokerUpdate& next : updates) {
        if (const auto* orders = std::get_if<update::Orders>(&next)) {
            // Journaled before apply moves the update away.
            journal_orders(orders->account_id, orders->orders);
        }
        state.apply(std::move(next));
    }
}

void App::clamp_selections() {
    clamp_table(positions_table, state.positions.size());
    clamp_table(orders_table, order_map.size());
    // With no accounts, account_index is left as it is.
    if (!state.accounts.empty() && account_index >= state.accounts.size()) {
        account_index = state.accounts.size() - 1;
    }
}

std::optional<std::string> App::selected_row_symbol() const {
    if (focus_orders) {
        if (!orders_table.selected) return std::nullopt;
        // The selected index counts rows in newest-first order, so the sorted copy is rebuilt for
        // each lookup.
        const std::vector<Order> orders = sorted_orders();
        if (*orders_table.selected >= orders.size()) return std::nullopt;
        return orders[*orders_table.selected].instrument;
    }
    if (!positions_table.selected || *positions_table.selected >= state.positions.size()) {
        return std::nullopt;
    }
    return state.positions[*positions_table.selected].symbol;
}

void App::follow_active_symbol() {
    std::optional<std::string> candidate = selected_row_symbol();
    // A symbol that is already active is not subscribed again.
    if (!candidate || candidate == active_symbol) return;
    write_debug_sink(fmt::format("active symbol → {}\n", outside_text(*candidate)));
    // The subscription result is ignored, and the symbol becomes active even without a broker.
    if (broker) (void)broker->subscribe_quotes({*candidate});
    active_symbol = std::move(candidate);
}

void App::disconnect() {
    write_debug_sink("disconnecting\n");
    // broker is emptied before its disconnect runs.
    if (std::shared_ptr<Broker> held = std::move(broker)) held->disconnect();
    stop_order_logger();
    stream_rx.reset();
    connect_rx.reset();
    connecting = false;
    broker_name.clear();
    state = State{};
    order_map.clear();
    positions_table = {};
    orders_table = {};
    order_form = {};
    active_symbol.reset();
    mode = Mode::Normal;
    status = "Disconnected";
}

void App::sync_orders() {
    for (const Order& order : state.orders) {
        const std::optional<std::string>& key = order_key(order);
        if (!key || key->empty()) continue;
        // A later order with the same key replaces an earlier one; keys no longer in state.orders
        // stay in the map.
        order_map.insert_or_assign(*key, order);
    }
}

std::vector<Order> App::sorted_orders() const {
    std::vector<Order> orders;
    orders.reserve(order_map.size());
    for (const auto& [key, order] : order_map) orders.push_back(order);
    // Orders that compare equal keep the map's iteration order.
    std::stable_sort(orders.begin(), orders.end(), compare_orders_newest_first);
    return orders;
}

std::string App::current_account_id_or_empty() const {
    return state.current_account_id().value_or("");
}

}  // namespace ostrelin::tui
