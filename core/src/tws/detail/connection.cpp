/*
 * Runs the socket after the handshake: a reader thread in read_loop decodes each frame and hands
 * it by kind to the feeds held in routes_, while callers on other threads send requests and add or
 * remove routes. routes_mutex_ guards routes_ and the closed state, write_mutex_ keeps whole
 * frames from interleaving on the socket, and renew_mutex_ orders PnL renewals against their
 * ending. The routing shown here copies its target feeds under the lock and pushes outside it.
 * When the read loop ends, through an error, TWS closing, or shut_down, close_routes takes every
 * route and finishes each feed with Disconnected.
 */
#include "tws/detail/connection.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "tws/detail/requests.hpp"
#include "util/overloaded.hpp"

namespace ostrelin::tws::detail {

namespace {

using OrderFeeds = std::vector<std::shared_ptr<Feed<OrderEvent>>>;

// Link notices kept while nobody listens; the newest win.
constexpr std::size_t kUnheardLinkNotices = 16;

// Each feed gets its own OrderEvent built from the event.
template <class T>
void push_all(const OrderFeeds& feeds, const T& event) {
    for (const auto& feed : feeds) feed->push(OrderEvent(event));
}

// Every order-update feed, then the waits on this order id (an order id of
// this client: another client's order of the same id is not waited on).
OrderFeeds order_feeds(const Routes& routes, int order_id, bool own) {
    // The list is copied so the caller can push after the lock is released; with own false, a
    // status of another client's order reaches only the order-updates feeds.
    OrderFeeds feeds = routes.order_updates;
    if (!own) return feeds;
    auto [first, last] = routes.order_waits.equal_range(order_id);
    for (auto it = first; it != last; ++it) feeds.push_back(it->second);
    return feeds;
}

// The oldest request of a queue, which the next reply answers.
template <class T>
std::shared_ptr<T> oldest(const std::deque<std::shared_ptr<T>>& queue) {
    // The fetch stays queued, since it keeps receiving until its end marker; nullptr when none
    // waits lets the reply drop.
    return queue.empty() ? nullptr : queue.front();
}

// The oldest request of a queue, taken out: its end marker arrived.
template <class T>
std::shared_ptr<T> take_oldest(std::deque<std::shared_ptr<T>>& queue) {
    if (queue.empty()) return nullptr;
    auto feed = std::move(queue.front());
    queue.pop_front();
    return feed;
}

}  // namespace

Result<void> Connection::send(const Fields& fields) {
    // Encoding happens before any lock, so a field that cannot be sent fails without touching the
    // socket.
    auto frame = encode_frame(fields);
    if (!frame) return fail(frame.error());
    {
        std::lock_guard lock(routes_mutex_);
        if (auto error = closed_error()) return fail(std::move(*error));
    }
    // The write holds write_mutex_ so frames sent from different threads are never interleaved.
    std::lock_guard lock(write_mutex_);
    return socket_.write_all(*frame);
}

// closed_ is set only by close_routes when the read loop ends, so this turns true then, not at
// shut_down.
bool Connection::closed() const {
    std::lock_guard lock(routes_mutex_);
    return closed_;
}

void Connection::shut_down(Error reason) {
    {
        std::lock_guard lock(routes_mutex_);
        // The first reason given wins, whether it comes from shut_down or from close_routes.
        if (!close_reason_) close_reason_ = std::move(reason);
    }
    // Shutting the socket down outside the lock wakes the reader's blocking read, which ends
    // read_loop.
    socket_.shutdown();
}

void Connection::renew_requests() {
    // Held across the sends too, so an end_renewal cannot fall between renewing a request and
    // sending its cancel and replacement.
    std::lock_guard renewing(renew_mutex_);
    std::vector<Fields> out;
    {
        std::lock_guard lock(routes_mutex_);
        for (auto& [feed, renewal] : routes_.renewals) {
            // extract takes the route node out with its feed; a route missing here was ended by
            // TWS, for example through an error notice.
            auto route = routes_.requests.extract(renewal.req_id);
            if (!route) continue;  // ended by TWS; nothing to renew
            const int fresh = next_request_id();
            auto request = renewal.request(fresh);
            // A request that cannot be built keeps its old id and route.
            if (!request) {
                routes_.requests.insert(std::move(route));
                continue;
            }
            // The same node goes back under the new id so the feed keeps receiving; e.g. a renewal
            // at id 7 with fresh id 12 queues the cancel for 7, then the request for 12.
            route.key() = fresh;
            routes_.requests.insert(std::move(route));
            out.push_back(renewal.cancel(renewal.req_id));
            out.push_back(std::move(*request));
            renewal.req_id = fresh;
        }
    }
    // Sent after the routes lock is released, since send takes that lock itself; failures are
    // dropped.
    for (const auto& fields : out) (void)send(fields);
}

void Connection::end_renewal(const void* feed, bool cancel) {
    std::lock_guard renewing(renew_mutex_);
    std::optional<Fields> out;
    {
        std::lock_guard lock(routes_mutex_);
        const auto it = routes_.renewals.find(feed);
        // A feed with no renewal left, already ended, returns without sending anything.
        if (it == routes_.renewals.end()) return;
        // The request route goes with the renewal, so no update reaches the feed after this.
        routes_.requests.erase(it->second.req_id);
        if (cancel) out = it->second.cancel(it->second.req_id);
        routes_.renewals.erase(it);
    }
    if (out) (void)send(*out);
}

// Only std::visit could throw, for a valueless variant, which none routed here can be.
// NOLINTNEXTLINE(bugprone-exception-escape)
void Connection::read_loop(FrameReader frames) {
    // route_until_end returns only with the reason the loop stopped.
    Error failure = route_until_end(frames);
    socket_.shutdown();
    close_routes(std::move(failure));
}

Error Connection::route_until_end(FrameReader& frames) {
    std::array<char, 64 * 1024> buffer;
    while (true) {
        auto frame = frames.next();
        if (!frame) return frame.error();
        if (const std::optional<Fields>& fields = *frame) {
            // Buffered frames are routed before the next read; frames decode_message cannot read
            // are dropped.
            if (auto message = decode_message(*fields, server_version_)) route(std::move(*message));
            continue;
        }
        // No timeout: the read blocks until data arrives, TWS closes, or shut_down.
        auto read = socket_.read(buffer, std::nullopt);
        if (!read) return read.error();
        // Without a timeout a read always gives a count.
        const std::size_t got = read->value_or(0);
        if (got == 0) return Error::io("connection closed by TWS/Gateway");
        frames.feed(std::string_view(buffer.data(), got));
    }
}

void Connection::close_routes(Error reason) {
    Routes taken;
    {
        // Routes are swapped out under the lock and finished outside it, so every route, buffered
        // link notices and renewals included, leaves together.
        std::lock_guard lock(routes_mutex_);
        closed_ = true;
        if (!close_reason_) close_reason_ = std::move(reason);
        // A reason given earlier by shut_down wins over the reader's own error.
        reason = *close_reason_;
        std::swap(taken, routes_);
    }
    const auto end = [&](const auto& feed) { feed->finish(SubscriptionEnd::Disconnected, reason); };
    // requests holds feeds of several element types in a variant, so each is finished through
    // visit.
    for (const auto& [id, feed] : taken.requests) std::visit(end, feed);
    std::ranges::for_each(taken.open_orders, end);
    std::ranges::for_each(taken.managed_accounts, end);
    std::ranges::for_each(taken.order_updates, end);
    for (const auto& [id, feed] : taken.order_waits) end(feed);
}

// Each message kind goes to its handler; ExecDetailsEnd and unknown messages are dropped.
void Connection::route(Message message) {
    std::visit(
        Overloaded{
            [this](const Notice& notice) { route_notice(notice); },
            [this](const msg::NextValidId& next) { raise_next_order_id(next.order_id); },
            [this](const msg::ManagedAccounts& managed) {
                answer_managed_accounts(managed.accounts);
            },
            [this](const OrderStatus& status) { route_order_status(status); },
            [this](const OpenOrder& order) { route_open_order(order); },
            [this](const msg::OpenOrderEnd&) { end_open_orders(); },
            [this](const Execution& execution) { push_order_updates(execution); },
            [this](const CommissionReport& report) { push_order_updates(report); },
            [this](const PositionRow& row) { push_request(row.req_id, row); },
            [this](const msg::PositionEnd& end) { finish_request<PositionRow>(end.req_id, false); },
            [this](const AccountSummaryRow& row) { push_request(row.req_id, row); },
            [this](const msg::AccountSummaryEnd& end) {
                finish_request<AccountSummaryRow>(end.req_id, false);
            },
            [this](const Pnl& pnl) { push_request(pnl.req_id, pnl); },
            [this](const msg::SymbolSamples& samples) { answer_symbol_samples(samples); },
            [this](const msg::ContractData& data) { push_request(data.req_id, data.details); },
            [this](const msg::ContractDataEnd& end) {
                finish_request<ContractDetails>(end.req_id, true);
            },
            [](const msg::ExecDetailsEnd&) {},
            [](const msg::Unknown&) {},
        },
        message);
}

void Connection::route_notice(const Notice& notice) {
    std::optional<RequestFeed> request;
    OrderFeeds targets;
    const NoticeMeaning meaning = notice.meaning();
    {
        std::lock_guard lock(routes_mutex_);
        // A notice whose id names a live request belongs to it: an error ends that request, while
        // a remark or link notice with that id reaches no feed at all.
        if (auto it = routes_.requests.find(notice.id); it != routes_.requests.end()) {
            if (!is_remark(meaning) && !is_link_notice(meaning)) {
                request = it->second;
                routes_.requests.erase(it);
            }
        } else {
            // TWS sends an error with an order id to the client that placed it.
            targets = order_feeds(routes_, notice.id, true);
            auto& unheard = routes_.unheard_link_notices;
            // A link notice heard with no order-updates feed is kept, at most 16; the seventeenth
            // drops the oldest.
            if (routes_.order_updates.empty() && is_link_notice(meaning)) {
                if (unheard.size() == kUnheardLinkNotices) unheard.erase(unheard.begin());
                unheard.push_back(notice);
            }
        }
    }
    if (request) {
        // The request fails with a Config error reading "TWS error <code>: <message>", finished
        // outside the lock.
        const Error error =
            Error::config(fmt::format("TWS error {}: {}", notice.code, notice.message));
        std::visit([&](const auto& feed) { feed->finish(SubscriptionEnd::Failed, error); },
                   *request);
    }
    push_all(targets, notice);
}

// Ids only grow: a late or repeated NextValidId never hands out an id twice.
void Connection::raise_next_order_id(int order_id) {
    // compare_exchange_weak reloads current on failure, so the loop retries until it stores the id
    // or sees one at least as high; at 10, a NextValidId of 5 changes nothing and one of 14 raises
    // it to 14.
    int current = next_order_id_.load();
    while (current < order_id && !next_order_id_.compare_exchange_weak(current, order_id)) {}
}

void Connection::answer_managed_accounts(const std::vector<std::string>& accounts) {
    std::shared_ptr<Feed<std::vector<std::string>>> feed;
    // The reply answers the oldest queued request, which leaves the queue; with none waiting it is
    // dropped.
    change_routes([&](Routes& r) { feed = take_oldest(r.managed_accounts); });
    if (!feed) return;
    feed->push(accounts);
    feed->finish(SubscriptionEnd::Finished);
}

void Connection::route_order_status(const OrderStatus& status) {
    OrderFeeds targets;
    std::shared_ptr<Feed<OpenOrdersEvent>> fetch;
    change_routes([&](Routes& r) {
        // A status counts as own only when its client id is this connection's, so this client's
        // order waits skip another client's order of the same id.
        targets = order_feeds(r, status.order_id, status.client_id == client_id_);
        // The oldest open-orders fetch also gets the status, without leaving its queue.
        fetch = oldest(r.open_orders);
    });
    if (fetch) fetch->push(status);
    push_all(targets, status);
}

void Connection::route_open_order(const OpenOrder& order) {
    OrderFeeds targets;
    std::shared_ptr<Feed<OpenOrdersEvent>> fetch;
    change_routes([&](Routes& r) {
        // Open orders reach the order-updates feeds and the oldest fetch, never the order waits.
        targets = r.order_updates;
        fetch = oldest(r.open_orders);
    });
    if (fetch) fetch->push(order);
    push_all(targets, order);
}

void Connection::end_open_orders() {
    std::shared_ptr<Feed<OpenOrdersEvent>> fetch;
    change_routes([&](Routes& r) { fetch = take_oldest(r.open_orders); });
    // openOrderEnd finishes only the oldest fetch; a newer one waits for its own end marker.
    if (fetch) fetch->finish(SubscriptionEnd::Finished);
}

template <class T>
void Connection::push_order_updates(const T& event) {
    OrderFeeds targets;
    change_routes([&](Routes& r) { targets = r.order_updates; });
    push_all(targets, event);
}

void Connection::answer_symbol_samples(const msg::SymbolSamples& samples) {
    // Symbol samples come as one reply, so the feed is finished right after its push.
    if (auto feed = request_feed<std::vector<ContractDescription>>(samples.req_id, true)) {
        feed->push(samples.descriptions);
        feed->finish(SubscriptionEnd::Finished);
    }
}

}  // namespace ostrelin::tws::detail
