#include "app/app.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "debug/debug_sink.hpp"
#include "util/free_memory.hpp"
#include "util/outside_text.hpp"
#include "version.hpp"

namespace ostrelin::tui {

namespace {

// This many orders merged in a row come from a big message or a connect's replay.
constexpr std::size_t kBurstOrders = 1000;

// The key a position row is known by while rows change: its uid, else its
// position code, else its symbol, each marked with its kind, so that two
// positions of one symbol are two rows.
std::optional<std::string> position_key(const Position& position) {
    if (position.uid) return "uid:" + *position.uid;
    if (position.positionKey && position.positionKey->positionCode)
        return "code:" + *position.positionKey->positionCode;
    if (position.symbol) return "symbol:" + *position.symbol;
    return std::nullopt;
}

constexpr std::string_view kStreamEndedNote =
    " — stream ended; the table will not follow until you connect again";

}  // namespace

App::App(Config config, ConfigForm form, const SteadyClock& clock)
    : App(std::move(config), std::move(form)) {
    clock_ = &clock;
}

void App::poll_connect() {
    if (!connect_rx_) return;
    ConnectResult result = fail(Error::io("no result"));
    switch (connect_rx_.try_recv(result)) {
        case TryRecv::Empty: return;
        case TryRecv::Closed: status_ = "Connection thread died"; break;
        case TryRecv::Value:
            if (!result) {
                const std::string text = result.error().display();
                status_ = fmt::format("Connection failed: {}", text);
                write_debug_sink(fmt::format("connection failed: {}\n", outside_body(text)));
                break;
            }
            Connected& connected = *result;
            broker_name_ = std::string(connected.broker->broker_name());
            // A new connection: nothing of an earlier one's account stays listed.
            clear_account_view();
            state_ = std::move(connected.state);
            pending_switch_.reset();
            connect_account_ = state_.current_account_id();
            connect_route_ = std::move(connected.order_route);
            if (auto started = connected.start_stream()) {
                broker_ = std::move(connected.broker);
                stream_rx_ = std::move(started->updates);
                status_ = fmt::format("Connected to {}", broker_name_);
                write_debug_sink(fmt::format("connected to {}\n", broker_name_));
                // Unsaid, what the connect could not fetch would pass for an empty account.
                if (!connected.warnings.empty())
                    status_ += fmt::format(" — {}", fmt::join(connected.warnings, "; "));
                for (const std::string& warning : connected.warnings)
                    write_debug_sink(fmt::format("connect: {}\n", outside_body(warning)));
            } else {
                const std::string text = started.error().display();
                status_ = fmt::format("Stream failed: {}", text);
                write_debug_sink(fmt::format("stream failed: {}\n", outside_body(text)));
                connected.broker.reset();
            }
            connecting_ = false;
            connect_rx_.reset();
            start_order_logger();
            return;
    }
    connecting_ = false;
    connect_rx_.reset();
}

void App::drain_updates(std::chrono::milliseconds budget) {
    expire_pending_switch();
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // Within this turn's budget, not the one that merged the burst: what
    // reading and applying it took (the message, its parse, the decoding
    // thread's arena) would otherwise stay with the process.
    if (std::exchange(trim_due_, false)) hand_back_free_memory();
    // What the connect or an earlier turn left unmerged goes first.
    sync_orders(deadline);
    if (!stream_rx_) return;
    positions_anchor_.note(positions_table_, state_.positions.size(),
                           [this](std::size_t i) { return position_row_key(i); });
    BrokerUpdate update;
    TryRecv got = TryRecv::Empty;
    while ((got = stream_rx_.try_recv(update)) == TryRecv::Value) {
        take_update(std::move(update), deadline);
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (got == TryRecv::Closed && broker_ && !stream_ended_) end_stream();
    // Set before the next turn, an outcome is no longer this turn's.
    if (outcome_) outcome_->this_turn = false;
    if (form_outcome_) form_outcome_->this_turn = false;
}

void App::take_update(BrokerUpdate update, std::chrono::steady_clock::time_point deadline) {
    if (auto* orders = std::get_if<update::Orders>(&update)) {
        take_orders(std::move(*orders));
        sync_orders(deadline);
        return;
    }
    if (const auto* link = std::get_if<update::Link>(&update)) {
        link_lost_ = link->lost;
        status_ = link->text;
    } else if (const auto* notice = std::get_if<update::Notice>(&update)) {
        // Said when the channel closes, so an outcome just set is not lost to it.
        if (notice->text.starts_with("Stream ended")) {
            stream_end_notice_ = notice->text;
        } else {
            status_ = notice->text;
        }
    } else if (const auto* rejected = std::get_if<update::OrderRejection>(&update)) {
        set_outcome(fmt::format("Order rejected: {}: {}", rejected->rejection.symbol,
                                rejected->rejection.reason));
    }
    const bool names_account = std::holds_alternative<update::Accounts>(update) ||
                               std::holds_alternative<update::AccountSwitched>(update);
    std::optional<std::string> account_before;
    if (names_account) account_before = state_.current_account_id();
    state_.apply(std::move(update));
    if (names_account && state_.current_account_id() != account_before)
        follow_account_change(account_before);
    // Into the map at once, so a burst of orders is never held twice.
    sync_orders(deadline);
}

void App::end_stream() {
    stream_ended_ = true;
    // A switch can only complete on the stream.
    pending_switch_.reset();
    // Frozen quotes would price orders off a market that has moved on.
    state_.quotes.clear();
    if (outcome_ && outcome_->this_turn && outcome_->text == status_) {
        set_outcome(status_ + std::string(kStreamEndedNote));
    } else {
        status_ = stream_end_notice_.value_or(std::string(kStreamEndedStatus));
    }
    stream_end_notice_.reset();
}

void App::clear_account_view() {
    order_map_.clear();
    positions_table_ = {};
    orders_table_ = {};
    positions_anchor_ = {};
    orders_anchor_ = {};
    active_symbol_.reset();
}

void App::follow_account_change(const std::optional<std::string>& old_id) {
    clear_account_view();
    const std::optional<std::string> now = state_.current_account_id();
    if (pending_switch_ && now == pending_switch_->target) pending_switch_.reset();
    std::vector<std::string> earlier;
    bool this_turn = false;
    if (outcome_ && outcome_->text == status_) {
        earlier.push_back(status_);
        this_turn = outcome_->this_turn;
    }
    std::string text = now ? fmt::format("Now on {}", *now) : std::string(kNoAccountStatus);
    if (mode_ == Mode::OrderEntry) {
        // Confirmed now, it would go to an account the trader did not open it on.
        mode_ = Mode::Normal;
        if (form_outcome_ && form_outcome_->text == order_form_.message) {
            earlier.push_back(order_form_.message);
            this_turn = this_turn || form_outcome_->this_turn;
            text += " — the order entry was closed";
        } else {
            text += " — the order entry was closed, nothing was sent";
        }
    }
    if (earlier.empty()) {
        status_ = std::move(text);
    } else {
        // Still an outcome, so a stream end in this turn keeps it in sight too.
        status_ = fmt::format("{} (on {}: {})", text, old_id.value_or("no account"),
                              fmt::join(earlier, "; "));
        outcome_ = Outcome{status_, this_turn};
    }
    if (now && broker_) request_todays_orders();
}

std::string App::after_stream_note(std::string status) const {
    if (!stream_ended_) return status;
    return status + " — the table will not follow until you connect again";
}

std::optional<std::string> App::position_row_key(std::size_t index) const {
    return position_key(state_.positions[index]);
}

std::optional<std::string> App::order_row_key(std::size_t index) const {
    return order_map_.row_key(index);
}

void App::clamp_selections() {
    const bool position_lost = positions_anchor_.settle(
        positions_table_, state_.positions.size(),
        [this](std::size_t i) { return position_row_key(i); },
        [this](const std::string& key) -> std::optional<std::size_t> {
            const auto& positions = state_.positions;
            const auto found = std::ranges::find_if(
                positions, [&](const Position& p) { return position_key(p) == key; });
            if (found == positions.end()) return std::nullopt;
            return static_cast<std::size_t>(found - positions.begin());
        });
    const bool order_lost = orders_anchor_.settle(
        orders_table_, order_map_.size(), [this](std::size_t i) { return order_row_key(i); },
        [this](const std::string& key) { return order_map_.row_of(key); });
    // A vanished row takes its symbol with it, so the hotkeys never trade the
    // neighbour now at its place; a symbol the focused table still selects stays.
    if ((position_lost || order_lost) && !selected_row_symbol()) active_symbol_.reset();
    if (!state_.accounts.empty() && account_index_ >= state_.accounts.size()) {
        account_index_ = state_.accounts.size() - 1;
    }
}

std::optional<std::string> App::selected_row_symbol() const {
    if (focus_orders_) {
        const Order* order = selected_order();
        if (!order) return std::nullopt;
        return order->instrument;
    }
    if (!positions_table_.selected || *positions_table_.selected >= state_.positions.size()) {
        return std::nullopt;
    }
    return state_.positions[*positions_table_.selected].symbol;
}

void App::follow_active_symbol() {
    std::optional<std::string> candidate = selected_row_symbol();
    if (!candidate || candidate == active_symbol_) return;
    write_debug_sink(fmt::format("active symbol → {}\n", outside_text(*candidate)));
    if (broker_) (void)broker_->subscribe_quotes({*candidate});
    active_symbol_ = std::move(candidate);
}

void App::disconnect() {
    write_debug_sink("disconnecting\n");
    // The journal takes the stream's last order updates before the stream goes.
    const std::vector<std::string> unjournaled = stop_order_logger();
    disconnect_due_.reset();
    if (std::shared_ptr<Broker> held = std::move(broker_)) held->disconnect();
    stream_rx_.reset();
    stream_ended_ = false;
    link_lost_ = false;
    pending_switch_.reset();
    stream_end_notice_.reset();
    connect_account_.reset();
    connect_route_.reset();
    connect_rx_.reset();
    connect_worker_.stop();
    connecting_ = false;
    broker_name_.clear();
    state_ = State{};
    clear_account_view();
    order_form_ = {};
    mode_ = Mode::Normal;
    status_ = "Disconnected";
    note_unjournaled(unjournaled);
}

void App::sync_orders() { sync_orders(std::chrono::steady_clock::now() + kDrainBudget); }

void App::sync_orders(std::chrono::steady_clock::time_point deadline) {
    std::deque<SharedOrder>& arrivals = state_.order_arrivals;
    if (arrivals.empty()) return;
    orders_anchor_.note(orders_table_, order_map_.size(),
                        [this](std::size_t i) { return order_row_key(i); });
    do {
        order_map_.merge(std::move(arrivals.front()));
        arrivals.pop_front();
        ++backlog_merged_;
    } while (!arrivals.empty() && std::chrono::steady_clock::now() < deadline);
    if (!arrivals.empty()) return;
    trim_due_ = trim_due_ || backlog_merged_ >= kBurstOrders;
    backlog_merged_ = 0;
}

std::vector<Order> App::sorted_orders() const {
    std::vector<Order> orders;
    orders.reserve(order_map_.size());
    for (std::size_t i = 0; i < order_map_.size(); ++i) orders.push_back(order_map_.row(i));
    return orders;
}

const Order* App::selected_order() const {
    if (!orders_table_.selected || *orders_table_.selected >= order_map_.size()) return nullptr;
    return &order_map_.row(*orders_table_.selected);
}

ScreenView App::view() {
    return {.accounts = state_.accounts,
            .current_account = state_.current_account,
            .metrics = state_.metrics,
            .quotes = state_.quotes,
            .positions = state_.positions,
            .orders = order_map_,
            .positions_table = positions_table_,
            .orders_table = orders_table_,
            .focus_orders = focus_orders_,
            .active_symbol = active_symbol_,
            .mode = mode_,
            .order_form = order_form_,
            .config_form = config_form_,
            .account_index = account_index_,
            .connected = broker_ != nullptr,
            .connecting = connecting_,
            .stream_ended = stream_ended_,
            .link_lost = link_lost_,
            .broker_type = config_.broker.broker_type,
            .broker_name = broker_name_,
            .status = status_,
            .key_help = key_help(),
            .journal_off = journal_off(),
            .hotkeys = config_.hotkeys,
            .hotkey_label = hotkey_action_label,
            .version = kVersionText};
}

std::string App::current_account_id_or_empty() const {
    return state_.current_account_id().value_or("");
}

}  // namespace ostrelin::tui
