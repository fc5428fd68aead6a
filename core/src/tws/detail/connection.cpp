#include "tws/detail/connection.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "tws/detail/requests.hpp"
#include "util/overloaded.hpp"

namespace ostrelin::tws::detail {

namespace {

template <class T>
void push_all(const std::vector<std::shared_ptr<Feed<OrderEvent>>>& feeds, const T& event) {
    for (const auto& feed : feeds) feed->push(OrderEvent(event));
}

}  // namespace

Result<void> Connection::send(const Fields& fields) {
    auto frame = encode_frame(fields);
    if (!frame) return fail(frame.error());
    {
        std::lock_guard lock(routes_mutex_);
        if (closed_) return fail(*close_reason_);
    }
    std::lock_guard lock(write_mutex_);
    return socket_.write_all(*frame);
}

bool Connection::closed() const {
    std::lock_guard lock(routes_mutex_);
    return closed_;
}

void Connection::shut_down(Error reason) {
    {
        std::lock_guard lock(routes_mutex_);
        if (!close_reason_) close_reason_ = std::move(reason);
    }
    socket_.shutdown();
}

void Connection::read_loop(FrameReader frames) {
    std::array<char, 64 * 1024> buffer;
    std::optional<Error> failure;
    while (!failure) {
        auto frame = frames.next();
        if (!frame) {
            failure = frame.error();
            break;
        }
        if (*frame) {
            if (auto message = decode_message(**frame, server_version_)) route(std::move(*message));
            continue;
        }
        auto read = socket_.read(buffer, std::nullopt);
        if (!read) failure = read.error();
        else if (**read == 0) failure = Error::io("connection closed by TWS/Gateway");
        else frames.feed(std::string_view(buffer.data(), **read));
    }
    socket_.shutdown();
    close_routes(std::move(*failure));
}

void Connection::close_routes(Error reason) {
    Routes taken;
    {
        std::lock_guard lock(routes_mutex_);
        closed_ = true;
        if (!close_reason_) close_reason_ = std::move(reason);
        reason = *close_reason_;
        std::swap(taken, routes_);
    }
    const auto end = [&](const auto& feed) { feed->finish(SubscriptionEnd::Disconnected, reason); };
    for (const auto& [id, feed] : taken.requests) std::visit(end, feed);
    std::ranges::for_each(taken.positions, end);
    std::ranges::for_each(taken.open_orders, end);
    std::ranges::for_each(taken.managed_accounts, end);
    std::ranges::for_each(taken.order_updates, end);
    for (const auto& [id, feed] : taken.order_waits) end(feed);
}

void Connection::route_notice(const Notice& notice) {
    std::optional<RequestFeed> request;
    std::vector<std::shared_ptr<Feed<OrderEvent>>> targets;
    {
        std::lock_guard lock(routes_mutex_);
        if (auto it = routes_.requests.find(notice.id); it != routes_.requests.end()) {
            if (!notice.is_warning()) {
                request = it->second;
                routes_.requests.erase(it);
            }
        } else {
            targets = routes_.order_updates;
            auto [first, last] = routes_.order_waits.equal_range(notice.id);
            for (auto it = first; it != last; ++it) targets.push_back(it->second);
        }
    }
    if (request) {
        const Error error =
            Error::config(fmt::format("TWS error {}: {}", notice.code, notice.message));
        std::visit([&](const auto& feed) { feed->finish(SubscriptionEnd::Failed, error); },
                   *request);
    }
    push_all(targets, notice);
}

void Connection::route(Message message) {
    std::visit(
        Overloaded{
            [&](const Notice& notice) {
        route_notice(notice); },
            [&](const msg::NextValidId& next) {
        int current = next_order_id_.load();
        while (current < next.order_id &&
               !next_order_id_.compare_exchange_weak(current, next.order_id)) {}
            },
            [&](const msg::ManagedAccounts& accounts) {
        std::shared_ptr<Feed<std::vector<std::string>>> feed;
        change_routes([&](Routes& r) {
            if (r.managed_accounts.empty()) return;
            feed = std::move(r.managed_accounts.front());
            r.managed_accounts.pop_front();
        });
        if (!feed) return;
        feed->push(accounts.accounts);
        feed->finish(SubscriptionEnd::Finished);
            },
            [&](const OrderStatus& status) {
        std::vector<std::shared_ptr<Feed<OrderEvent>>> targets;
        std::shared_ptr<Feed<OpenOrdersEvent>> fetch;
        change_routes([&](Routes& r) {
            targets = r.order_updates;
            auto [first, last] = r.order_waits.equal_range(status.order_id);
            for (auto it = first; it != last; ++it) targets.push_back(it->second);
            if (!r.open_orders.empty()) fetch = r.open_orders.front();
        });
        if (fetch) fetch->push(status);
        push_all(targets, status);
            },
            [&](const OpenOrder& order) {
        std::vector<std::shared_ptr<Feed<OrderEvent>>> targets;
        std::shared_ptr<Feed<OpenOrdersEvent>> fetch;
        change_routes([&](Routes& r) {
            targets = r.order_updates;
            if (!r.open_orders.empty()) fetch = r.open_orders.front();
        });
        if (fetch) fetch->push(order);
        push_all(targets, order);
            },
            [&](const msg::OpenOrderEnd&) {
        std::shared_ptr<Feed<OpenOrdersEvent>> fetch;
        change_routes([&](Routes& r) {
            if (r.open_orders.empty()) return;
            fetch = std::move(r.open_orders.front());
            r.open_orders.pop_front();
        });
        if (fetch) fetch->finish(SubscriptionEnd::Finished);
            },
            [&](const auto& event)
                requires std::is_same_v<std::decay_t<decltype(event)>, Execution> ||
                         std::is_same_v<std::decay_t<decltype(event)>, CommissionReport>
            {
                std::vector<std::shared_ptr<Feed<OrderEvent>>> targets;
                change_routes([&](Routes& r) {
        targets = r.order_updates; });
                push_all(targets, event);
}
,
    [&](const PositionRow& row) {
        std::shared_ptr<Feed<PositionRow>> fetch;
        change_routes([&](Routes& r) {
            if (!r.positions.empty()) fetch = r.positions.front();
        });
        if (fetch) fetch->push(row);
    },
    [&](const msg::PositionEnd&) {
        std::shared_ptr<Feed<PositionRow>> fetch;
        std::optional<Fields> cancel;
        change_routes([&](Routes& r) {
            if (r.positions.empty()) return;
            fetch = std::move(r.positions.front());
            r.positions.pop_front();
            // TWS keeps streaming position changes until cancelled.
            if (r.positions.empty()) cancel = cancel_positions();
        });
        // Sent before the fetch ends, so it goes out even when the
        // caller releases the client right after the last row.
        if (cancel) (void)send(*cancel);
        if (fetch) fetch->finish(SubscriptionEnd::Finished);
    },
    [&](const AccountSummaryRow& row) {
        if (auto feed = request_feed<0>(row.req_id, false)) feed->push(row);
    },
    [&](const msg::AccountSummaryEnd& end) {
        if (auto feed = request_feed<0>(end.req_id, false)) feed->finish(SubscriptionEnd::Finished);
    },
    [&](const Pnl& pnl) {
        if (auto feed = request_feed<1>(pnl.req_id, false)) feed->push(pnl);
    },
    [&](const msg::SymbolSamples& samples) {
        if (auto feed = request_feed<2>(samples.req_id, true)) {
            feed->push(samples.descriptions);
            feed->finish(SubscriptionEnd::Finished);
        }
    },
    [&](const msg::ContractData& data) {
        if (auto feed = request_feed<3>(data.req_id, false)) feed->push(data.details);
    },
    [&](const msg::ContractDataEnd& end) {
        if (auto feed = request_feed<3>(end.req_id, true)) feed->finish(SubscriptionEnd::Finished);
    },
    [&](const msg::ExecDetailsEnd&) {}, [&](const msg::Unknown&) {},
}  // namespace ostrelin::tws::detail
,
        message);
}

}  // namespace ostrelin::tws::detail
