/*
 * Applies broker updates to State one at a time through the Apply visitor, with one operator() per
 * update kind changing the matching part of the state. Positions and orders belong to an account:
 * while no account is current they are buffered by account id, and an Accounts update that sets
 * the current account moves that account's buffered lists in. Orders become shared immutable
 * copies before they are stored. Each list that is taken also goes into order_arrivals for the
 * front end. "[state]" lines are formatted only while debug_enabled() is true.
 */
#include "state.hpp"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "debug_log.hpp"
#include "util/debug_form.hpp"
#include "util/outside_text.hpp"

namespace ostrelin {

namespace {

// Every "[state]" line goes through here; callers check debug_enabled() first
// so that the hot paths do not build texts nobody reads.
template <class... Args>
void state_line(LogSink& log, fmt::format_string<Args...> format, Args&&... args) {
    log.write_line(fmt::format(format, std::forward<Args>(args)...));
}

std::optional<std::string> id_of(const std::optional<Account>& account) {
    if (!account) return std::nullopt;
    return account->id;
}

// Searches instruments linearly for the id in positionKey->instrumentId. A position that already
// has a symbol, or lacks that id, is skipped. An id with no matching instrument leaves the symbol
// empty, and a matching instrument without a symbol copies an empty one.
void fill_in_symbols(std::vector<Position>& positions, const std::vector<Instrument>& instruments) {
    for (auto& position : positions) {
        if (position.symbol || !position.positionKey || !position.positionKey->instrumentId)
            continue;
        const std::string& instrument_id = *position.positionKey->instrumentId;
        const auto found = std::ranges::find_if(
            instruments, [&](const Instrument& i) { return i.id == instrument_id; });
        if (found != instruments.end()) position.symbol = found->symbol;
    }
}

// Replaces the first item whose key equals the new item's key, or else appends. When several items
// share a key, only the first is replaced.
template <class T, class Key>
void replace_or_append(std::vector<T>& items, T item, Key key) {
    const auto found =
        std::ranges::find_if(items, [&](const T& existing) { return key(existing) == key(item); });
    if (found != items.end()) {
        *found = std::move(item);
    } else {
        items.push_back(std::move(item));
    }
}

struct Apply {
    State& state;

    // Positions and orders of account `account_id`: buffered while no account
    // is current, shown when they belong to the current one, else dropped.
    template <class T>
    void account_list(const std::string& account_id, std::vector<T> list, std::vector<T>& visible,
                      std::unordered_map<std::string, std::vector<T>>& buffered) {
        // An empty account id is never buffered. With no current account, is_current_account
        // returns true, so such a list is shown at once.
        if (!state.current_account && !account_id.empty()) {
            buffered[account_id] = std::move(list);
        } else if (state.is_current_account(account_id)) {
            // Symbols come from the instruments known at this moment; instruments that arrive
            // later do not revisit these positions.
            if constexpr (std::is_same_v<T, Position>) fill_in_symbols(list, state.instruments);
            visible = std::move(list);
        }
    }

    void operator()(update::Accounts&& u) {
        const auto old_id = id_of(state.current_account);
        const auto new_id = id_of(u.current);
        if (debug_enabled()) {
            state_line(*state.log, "[state] ACCOUNTS: old_current={} new_current={} available={}\n",
                       debug_form(old_id), debug_form(new_id), u.available.size());
        }
        // Only a real change of current account resets per-account data. An Accounts update that
        // keeps the same id leaves metrics, positions and orders as they are.
        if (old_id != new_id) {
            // Metrics come back from the cache if there is an entry, and otherwise stay empty
            // until the next AccountMetrics for this account.
            state.metrics.reset();
            if (new_id) {
                if (auto cached = state.metrics_by_account.find(*new_id);
                    cached != state.metrics_by_account.end()) {
                    state.metrics = cached->second;
                }
            }
            state.positions.clear();
            state.orders.clear();
            // Not yet taken, they were the old account's.
            state.order_arrivals.clear();
            if (debug_enabled()) {
                state_line(*state.log, "[state] Account changed — metrics_cached={}\n",
                           state.metrics.has_value());
            }
        }
        // The account is replaced even when its id is unchanged, so its other fields follow the
        // update.
        state.current_account = std::move(u.current);
        state.accounts = std::move(u.available);
        // With no current account, later account lists keep being buffered.
        if (!new_id) return;
        // extract removes the buffered entry, so each list is applied once. Symbols are filled in
        // here because buffering skipped that step.
        if (auto node = state.buffered_positions.extract(*new_id)) {
            fill_in_symbols(node.mapped(), state.instruments);
            if (debug_enabled()) {
                state_line(*state.log, "[state] Applying {} buffered positions for account {}\n",
                           node.mapped().size(), outside_text(*new_id));
            }
            state.positions = std::move(node.mapped());
        }
        // Buffered orders are already shared copies, so they are moved in as they are.
        if (auto node = state.buffered_orders.extract(*new_id)) {
            if (debug_enabled()) {
                state_line(*state.log, "[state] Applying {} buffered orders for account {}\n",
                           node.mapped().size(), outside_text(*new_id));
            }
            state.orders = std::move(node.mapped());
        }
        // Every list buffered for the account, not only the latest, is appended to order_arrivals
        // in arrival order.
        if (auto node = state.buffered_order_arrivals.extract(*new_id)) {
            std::ranges::move(node.mapped(), std::back_inserter(state.order_arrivals));
        }
    }

    void operator()(update::AccountSwitched&& u) {
        const auto old_id = id_of(state.current_account);
        if (debug_enabled()) {
            state_line(*state.log, "[state] ACCOUNT_SWITCHED: old={} new={}\n", debug_form(old_id),
                       outside_text(u.account_id));
        }
        // Only an account already in the available list can be switched to; an unknown id changes
        // nothing.
        const auto found = std::ranges::find_if(
            state.accounts, [&](const Account& a) { return a.id == u.account_id; });
        if (found == state.accounts.end()) {
            if (debug_enabled()) {
                state_line(*state.log,
                           "[state] ACCOUNT_SWITCHED: account {} not found in accounts list\n",
                           outside_text(u.account_id));
            }
            return;
        }
        // False when no account was current, since an empty optional never equals a string.
        const bool same = old_id == u.account_id;
        state.current_account = *found;
        // Metrics are reloaded from the cache even when switching to the same account.
        state.metrics.reset();
        if (auto cached = state.metrics_by_account.find(u.account_id);
            cached != state.metrics_by_account.end()) {
            state.metrics = cached->second;
        }
        // Switching to the account that is already current keeps its positions and orders.
        if (!same) {
            state.positions.clear();
            state.orders.clear();
            state.order_arrivals.clear();
        }
        if (debug_enabled()) {
            state_line(*state.log, "[state] Switched to account {}, same={}, metrics_cached={}\n",
                       outside_text(u.account_id), same, state.metrics.has_value());
        }
    }

    void operator()(update::AccountMetrics&& u) {
        const bool matches = state.is_current_account(u.account_id);
        if (debug_enabled()) {
            state_line(*state.log, "[state] ACCOUNT_METRICS accountId={} current={} matches={}\n",
                       debug_form(u.account_id), debug_form(id_of(state.current_account)), matches);
        }
        // Metrics of every account with a nonempty id are cached, current or not, so a later
        // switch can show them at once.
        if (!u.account_id.empty())
            state.metrics_by_account.insert_or_assign(u.account_id, u.metrics);
        // With no current account, is_current_account is true, so the metrics are shown whatever
        // their account id.
        if (!matches) return;
        if (debug_enabled()) {
            state_line(*state.log, "[state] Metrics values: equity={} bp={} openPl={} dayRpl={}\n",
                       debug_form(u.metrics.equity), debug_form(u.metrics.stockBuyingPower),
                       debug_form(u.metrics.openPl), debug_form(u.metrics.dayClosedPl));
        }
        state.metrics = u.metrics;
    }

    void operator()(update::Orders&& u) {
        // Dropped before each order is given its shared copy.
        if (!takes_orders_of(u.account_id)) return;
        (*this)(share_orders(std::move(u)));
    }

    // This is the same rule account_list uses. With no current account an empty id is taken and
    // shown straight away.
    bool takes_orders_of(const std::string& account_id) const {
        const bool buffer = !state.current_account && !account_id.empty();
        return buffer || state.is_current_account(account_id);
    }

    void operator()(SharedOrders&& u) {
        // Checked again because State::apply(SharedOrders) reaches this overload without passing
        // through the check above.
        if (!takes_orders_of(u.account_id)) return;
        // Makes the same test as account_list, so the arrivals are buffered exactly when the list
        // is.
        if (!state.current_account && !u.account_id.empty()) {
            auto& arrivals = state.buffered_order_arrivals[u.account_id];
            // Arrivals build up across lists, while the buffered list itself keeps only the
            // latest.
            arrivals.insert(arrivals.end(), u.orders.begin(), u.orders.end());
        } else {
            state.order_arrivals.insert(state.order_arrivals.end(), u.orders.begin(),
                                        u.orders.end());
        }
        // The pointers were already copied into the arrivals, so moving the vector here leaves
        // those copies intact.
        account_list(u.account_id, std::move(u.orders), state.orders, state.buffered_orders);
    }

    // Positions have no arrivals queue; the latest list replaces the shown or buffered one.
    void operator()(update::Positions&& u) {
        account_list(u.account_id, std::move(u.positions), state.positions,
                     state.buffered_positions);
    }

    void operator()(update::Instrument&& u) {
        for (auto& instrument : u.instruments) {
            if (debug_enabled()) {
                state_line(*state.log, "[state] INSTRUMENT sym={} additionalFields={}\n",
                           debug_form(instrument.symbol), debug_form(instrument.additionalFields));
            }
            // A new instrument does not fill in the symbols of positions already shown; only lists
            // applied later use it.
            replace_or_append(
                state.instruments, std::move(instrument),
                [](const Instrument& i) -> const auto& { return i.symbol; });
        }
    }

    void operator()(update::PriceUpdate&& u) {
        Quote& q = u.quote;
        if (debug_enabled()) {
            state_line(*state.log, "[state] PRICE_UPDATE symbol={} bid={} ask={} last={}\n",
                       outside_text(q.symbol), debug_form(q.bid), debug_form(q.ask),
                       debug_form(q.last));
        }
        // The first update for a symbol creates the entry and sets its symbol. Later updates find
        // it and only merge fields.
        auto [entry, inserted] = state.quotes.try_emplace(q.symbol);
        Quote& known = entry->second;
        if (inserted) known.symbol = q.symbol;
        // Only the fields present in the update overwrite. For example, an update with bid 1.5 and
        // no ask keeps the last known ask.
        if (q.bid) known.bid = q.bid;
        if (q.ask) known.ask = q.ask;
        if (q.last) known.last = q.last;
        if (q.time) known.time = q.time;
        if (q.volume) known.volume = q.volume;
    }

    void operator()(update::ShortLocateDestinations&& u) {
        if (debug_enabled()) {
            state_line(*state.log, "[state] SHORT_LOCATE_DESTINATIONS: {}\n",
                       debug_form(u.destinations));
        }
        state.short_locate_destinations = std::move(u.destinations);
    }

    void operator()(update::ShortLocateUpdate&& u) {
        if (debug_enabled()) {
            state_line(*state.log, "[state] SHORT_LOCATE_UPDATE: id={} symbol={} status={}\n",
                       outside_text(u.request.id), outside_text(u.request.symbol),
                       to_string(u.request.status));
        }
        replace_or_append(
            state.short_locate_requests, std::move(u.request),
            [](const ShortLocateRequest& r) -> const auto& { return r.id; });
    }

    void operator()(update::OrderRejection&& u) {
        const RejectedOrder& r = u.rejection;
        if (debug_enabled()) {
            state_line(*state.log, "[state] ORDER_REJECTION: code={} symbol={} reason={}\n",
                       outside_text(r.code), outside_text(r.symbol), outside_text(r.reason));
        }
        for (SharedOrder& order : state.orders) {
            // A match is by code against orderCode or orderId, or by symbol against an order whose
            // instrument matches and whose status is already REJECTED. An empty code or symbol
            // never matches.
            const bool by_code =
                !r.code.empty() && (order->orderCode == r.code || order->orderId == r.code);
            const bool by_symbol =
                !r.symbol.empty() && order->instrument == r.symbol && order->status == "REJECTED";
            if (by_code || by_symbol) {
                // A changed copy replaces the pointer in the list and is queued as an arrival,
                // while other holders keep the old order. Every matching order is handled this
                // way.
                auto changed = std::make_shared<Order>(*order);
                changed->rejectReason = r.reason;
                order = std::move(changed);
                state.order_arrivals.push_back(order);
            }
        }
    }

    void operator()(update::DefaultRoutes&& u) {
        if (debug_enabled())
            state_line(*state.log, "[state] DEFAULT_ROUTES: {}\n", debug_form(u.routes));
        state.default_routes = std::move(u.routes);
    }

    void operator()(update::UserSettings&& u) {
        if (debug_enabled())
            state_line(*state.log, "[state] USER_SETTINGS: {} keys\n", u.settings.size());
        state.user_settings = std::move(u.settings);
    }

    // These update kinds leave the state unchanged.
    void operator()(update::Depth&&) {}
    void operator()(update::TimeAndSale&&) {}
    void operator()(update::Tick&&) {}
    void operator()(update::Link&&) {}
    void operator()(update::Notice&&) {}
};

}  // namespace

// Moves each order out of the update into a new shared const Order. reserve sizes the vector once.
SharedOrders share_orders(update::Orders orders) {
    SharedOrders shared{std::move(orders.account_id), {}};
    shared.orders.reserve(orders.orders.size());
    for (Order& order : orders.orders)
        shared.orders.push_back(std::make_shared<const Order>(std::move(order)));
    return shared;
}

// std::visit calls the Apply overload for the update kind the variant holds.
void State::apply(BrokerUpdate update) { std::visit(Apply{*this}, std::move(update)); }

void State::apply(SharedOrders orders) { Apply{*this}(std::move(orders)); }

// With no current account every id counts as current, the empty one included. Once an account is
// current, only its own nonempty id matches.
bool State::is_current_account(std::string_view account_id) const {
    if (!current_account) return true;
    return !account_id.empty() && account_id == current_account->id;
}

std::optional<std::string> State::current_account_id() const { return id_of(current_account); }

bool State::has_default_stock_route() const {
    // Looks for a user-settings key of the form DEFAULT_ORDER_ROUTE_<account id> STOCK, with a
    // space before STOCK. For example, account A1 gives "DEFAULT_ORDER_ROUTE_A1 STOCK".
    if (!current_account) return false;
    return user_settings.contains(
        fmt::format("DEFAULT_ORDER_ROUTE_{} {}", current_account->id, "STOCK"));
}

}  // namespace ostrelin
