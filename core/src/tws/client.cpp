/*
 * Connects to TWS/Gateway and turns its replies into subscriptions. connect runs the handshake on
 * the bare socket: the greeting, the server version frame, the API start, then a wait until both
 * the managed accounts and the next valid order id have come. Only then are the socket, the
 * version and the leftover FrameReader handed to a Connection, whose read_loop runs on the
 * client's reader thread. Each request method routes a feed in the Connection's Routes before
 * sending, and the returned Subscription's release holds only weak pointers, unrouting the feed
 * and sending a cancel where one is given.
 */
#include "tws/client.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "tws/detail/connection.hpp"
#include "tws/detail/frame.hpp"
#include "tws/detail/messages.hpp"
#include "tws/detail/requests.hpp"
#include "tws/detail/socket.hpp"

namespace ostrelin::tws {

namespace {

using Clock = std::chrono::steady_clock;
using detail::Connection;
using detail::Feed;
using detail::Routes;

// How a handshake read ended: a whole frame, the deadline passing, or the peer closing with a
// zero-byte read.
enum class Arrival { Frame, Timeout, Closed };

struct Incoming {
    Arrival arrival = Arrival::Frame;
    Fields fields;
};

// The next frame of the handshake, waiting at most until the deadline.
Result<Incoming> read_frame(const Socket& socket, FrameReader& frames, Clock::time_point deadline,
                            const std::stop_token& stop) {
    std::array<char, 4096> buffer;
    while (true) {
        // Frames already buffered are taken before the socket is read again, so one read that
        // brought two frames yields both without waiting.
        auto frame = frames.next();
        if (!frame) return fail(frame.error());
        if (auto& fields = *frame) return Incoming{Arrival::Frame, std::move(*fields)};
        // The wait left is recomputed on each pass, so all reads of one phase share one deadline;
        // e.g. a 3000 ms reply wait with 1200 ms already spent bounds the next read by 1800 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Incoming{Arrival::Timeout, {}};
        auto read = socket.read(buffer, left, stop);
        if (!read) return fail(read.error());
        const std::optional<std::size_t>& got = *read;
        // An empty optional means the read's own wait ran out, which is reported the same as the
        // deadline passing.
        if (!got) return Incoming{Arrival::Timeout, {}};
        if (*got == 0) return Incoming{Arrival::Closed, {}};
        frames.feed(std::string_view(buffer.data(), *got));
    }
}

// Accepts only text that is wholly a decimal int: "176" gives 176 and "-1" gives -1, while "17a",
// empty text or an out-of-range number give nullopt.
std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The first reply of the handshake: the server version and the connection time text, the frame's
// two fields.
struct ServerHello {
    int version = 0;
    std::string connection_time;
};

// Frames that are not the two-field version reply are skipped, except one whose leading number is
// negative, which is read as a redirect whatever its size.
Result<ServerHello> read_server_version(const Socket& socket, FrameReader& frames,
                                        Clock::time_point deadline,
                                        std::chrono::milliseconds timeout,
                                        const std::stop_token& stop) {
    while (true) {
        auto in = read_frame(socket, frames, deadline, stop);
        if (!in) return fail(in.error());
        if (in->arrival == Arrival::Timeout)
            return fail(Error::io(fmt::format(
                "TWS/Gateway accepted the connection but sent no server version within {} ms "
                "(is its \"accept incoming connection\" dialog open?)",
                timeout.count())));
        if (in->arrival == Arrival::Closed)
            return fail(Error::io(
                "connection reset: TWS/Gateway closed the connection before reporting its "
                "server version"));
        const Fields& f = in->fields;
        // A frame with no fields has no version; it falls through to the size check and is
        // skipped.
        const auto version = f.empty() ? std::nullopt : parse_int(f[0]);
        // A negative version means the gateway redirected the connection; the second field, when
        // present, names where, else "?" is shown.
        if (version && *version < 0)
            return fail(Error::config(fmt::format("TWS/Gateway redirected the connection to {}",
                                                  f.size() > 1 ? f[1] : std::string("?"))));
        // Tested after the redirect so that a one-field redirect frame is still reported rather
        // than skipped.
        if (f.size() != 2) continue;
        // Only a two-field frame whose first field is not an integer is a protocol error.
        if (!version)
            return fail(Error::io(fmt::format("protocol error: server version \"{}\"", f[0])));
        return ServerHello{*version, f[1]};
    }
}

// What await_ready hands to connect: the accounts, the first order id and the link notices heard
// during the start, which go on to the Connection.
struct Ready {
    std::vector<std::string> accounts;
    int next_order_id = 0;
    std::vector<Notice> link_notices;
};

// What the API start has told so far, message by message.
class StartReplies {
public:
    // The handshake's result once both replies have come.
    std::optional<Ready> take_ready() {
        // Both replies must have come, in either order; until then nullopt keeps await_ready
        // reading. The accounts and notices are moved out, so the result is taken once.
        if (!accounts_ || !next_id_) return std::nullopt;
        return Ready{std::move(*accounts_), *next_id_, std::move(link_notices_)};
    }

    // Fails when the gateway refuses the client id.
    Result<void> take(const Message& message, int client_id) {
        // Only these three message kinds change the state; every other decoded message passes
        // without effect.
        if (const auto* a = std::get_if<msg::ManagedAccounts>(&message)) accounts_ = a->accounts;
        if (const auto* n = std::get_if<msg::NextValidId>(&message)) next_id_ = n->order_id;
        if (const auto* notice = std::get_if<Notice>(&message)) {
            const NoticeMeaning meaning = notice->meaning();
            // A refused client id fails the start at once rather than waiting for the gateway to
            // reset the connection.
            if (meaning == NoticeMeaning::ClientIdInUse)
                return fail(Error::io(
                    fmt::format("connection reset: TWS/Gateway refused client id {} (error {}: {})",
                                client_id, notice->code, notice->message)));
            // Link notices are kept for the order updates; any other connection-wide notice (id
            // -1) that is not a remark replaces last_notice_, so cause() reports the latest.
            if (is_link_notice(meaning)) link_notices_.push_back(*notice);
            else if (notice->id == -1 && !is_remark(meaning)) last_notice_ = *notice;
        }
        return {};
    }

    // Names the reply still missing for the timeout text: with no accounts yet it says managed
    // accounts even when the order id is missing too.
    const char* awaited() const { return accounts_ ? "next valid order id" : "managed accounts"; }

    // The last connection-wide error, as told after a reset.
    std::string cause() const {
        // Empty when no connection-wide error came, so the close message then ends without a
        // cause.
        if (!last_notice_) return {};
        return fmt::format(" (error {}: {})", last_notice_->code, last_notice_->message);
    }

private:
    // Each stays empty until its message arrives; a repeated message overwrites the earlier value.
    std::optional<std::vector<std::string>> accounts_;
    std::optional<int> next_id_;
    std::optional<Notice> last_notice_;
    // Told to the order updates once they are open: the link's state from the start.
    std::vector<Notice> link_notices_;
};

// Reads and decodes frames with the negotiated version until StartReplies holds both replies,
// failing on timeout, close, a transport error or a refused client id.
Result<Ready> await_ready(const Socket& socket, FrameReader& frames, int version, int client_id,
                          Clock::time_point deadline, std::chrono::milliseconds timeout,
                          const std::stop_token& stop) {
    StartReplies replies;
    while (true) {
        // Tested before each read, so the loop returns as soon as the second reply is taken,
        // without waiting for another frame.
        if (auto ready = replies.take_ready()) return std::move(*ready);
        auto in = read_frame(socket, frames, deadline, stop);
        if (!in) return fail(in.error());
        if (in->arrival == Arrival::Timeout)
            return fail(
                Error::io(fmt::format("TWS/Gateway sent no {} within {} ms of the API start",
                                      replies.awaited(), timeout.count())));
        if (in->arrival == Arrival::Closed)
            return fail(Error::io(fmt::format(
                "connection reset: TWS/Gateway closed the connection during the API start{}",
                replies.cause())));
        auto message = decode_message(in->fields, version);
        // Frames decode_message cannot read are skipped rather than failing the start.
        if (!message) continue;
        if (auto taken = replies.take(*message, client_id); !taken) return fail(taken.error());
    }
}

// A subscription whose feed is routed by `add` and unrouted by `remove`,
// which returns whether a cancel message should follow.
template <class T, class Add, class Remove>
Result<Subscription<T>> open(const std::shared_ptr<Connection>& connection, const Fields& request,
                             Add add, Remove remove, std::optional<Fields> cancel = std::nullopt) {
    // The feed is routed before the request is sent, so a reply the reader thread decodes right
    // after the send already finds its route.
    auto feed = std::make_shared<Feed<T>>();
    if (auto added = connection->add_route([&](Routes& r) { add(r, feed); }); !added)
        return fail(added.error());
    // A failed send unroutes the feed so no stale route is left; no cancel follows, since the
    // request never went out.
    if (auto sent = connection->send(request); !sent) {
        connection->change_routes([&](Routes& r) { remove(r, feed); });
        return fail(sent.error());
    }
    // Weak pointers keep the release from holding the connection or feed alive; when either is
    // gone it does nothing.
    std::weak_ptr<Connection> weak = connection;
    std::weak_ptr<Feed<T>> weak_feed = feed;
    return Subscription<T>(feed, [weak, weak_feed, remove, cancel = std::move(cancel)] {
        auto c = weak.lock();
        auto f = weak_feed.lock();
        if (!c || !f) return;
        // Unrouting comes first so that no reply lands in the feed after it is marked
        // Disconnected.
        c->change_routes([&](Routes& r) { remove(r, f); });
        // The end is read before the feed is finished: a cancel is sent only for an Open or
        // Finished subscription, not for one TWS failed or one whose connection dropped.
        const bool streaming =
            f->end() == SubscriptionEnd::Open || f->end() == SubscriptionEnd::Finished;
        f->finish(SubscriptionEnd::Disconnected, Error::io("subscription released"));
        // The send's result is dropped: the subscription is being released and nobody is left to
        // tell.
        if (cancel && streaming) (void)c->send(*cancel);
    });
}

// Routes replies by the request's own id in Routes::requests.
auto by_request(int req_id) {
    return [req_id](Routes& r, const auto& feed) { r.requests.emplace(req_id, feed); };
}

auto erase_request(int req_id) {
    return [req_id](Routes& r, const auto&) { r.requests.erase(req_id); };
}

// A released request leaves its queue: a reply that comes after it gave up
// answers nobody, and a later request's reply is not taken by it.
template <class Queue>
auto leave_queue(Queue Routes::*queue) {
    // std::erase removes this feed from the queue through the member pointer; the other waiting
    // feeds keep their order.
    return [queue](Routes& r, const auto& feed) { std::erase(r.*queue, feed); };
}

}  // namespace

Client::Client(std::shared_ptr<Connection> connection, std::string connection_time, int client_id,
               std::vector<std::string> accounts)
    : connection_(std::move(connection)),
      connection_time_(std::move(connection_time)),
      client_id_(client_id),
      accounts_(std::move(accounts)) {}

// Shutting the connection down first makes the reader thread's blocking read return so read_loop
// ends and the join can finish; a reason given earlier by close() is kept.
Client::~Client() {
    connection_->shut_down(Error::io("connection closed: the client was released"));
    if (reader_.joinable()) reader_.join();
}

Result<std::shared_ptr<Client>> Client::connect(std::string_view address, int client_id,
                                                std::chrono::milliseconds reply_wait,
                                                const ConnectOptions& options) {
    const std::stop_token& stop = options.stop;
    // The stop token bounds the TCP connect as well as every handshake read below.
    auto socket = Socket::connect(address, options.connect_timeout, stop);
    if (!socket) return fail(socket.error());
    if (auto sent = socket->write_all(greeting()); !sent) return fail(sent.error());

    FrameReader frames;
    // Each handshake phase gets the full reply_wait: the deadline is set here and set again after
    // the API start is sent.
    auto deadline = Clock::now() + reply_wait;
    auto hello = read_server_version(*socket, frames, deadline, reply_wait, stop);
    if (!hello) return fail(hello.error());
    // A version below the minimum is a Config error, asking for an update, while one above the
    // offered range is an Io protocol error.
    if (hello->version < kMinServerVersion)
        return fail(Error::config(
            fmt::format("TWS/Gateway server version {} is too old: version {} or later is required "
                        "(update TWS or IB Gateway)",
                        hello->version, kMinServerVersion)));
    if (hello->version > kMaxClientVersion)
        return fail(Error::io(
            fmt::format("protocol error: server version {} is above the offered range v{}..{}",
                        hello->version, kMinClientVersion, kMaxClientVersion)));

    // The start_api fields can fail to encode, which fails connect before anything more is sent.
    auto start = encode_frame(start_api(client_id));
    if (!start) return fail(start.error());
    if (auto sent = socket->write_all(*start); !sent) return fail(sent.error());
    deadline = Clock::now() + reply_wait;
    auto ready =
        await_ready(*socket, frames, hello->version, client_id, deadline, reply_wait, stop);
    if (!ready) return fail(ready.error());

    auto connection =
        std::make_shared<Connection>(std::move(*socket), hello->version, client_id,
                                     ready->next_order_id, std::move(ready->link_notices));
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<Client> client(new Client(connection, std::move(hello->connection_time),
                                              client_id, std::move(ready->accounts)));
    // The FrameReader moves into the reader thread with any bytes read past the handshake, so
    // messages that came with the last handshake reply are routed, not lost; the thread's copy of
    // the shared_ptr keeps the Connection alive until read_loop returns.
    client->reader_ = std::thread([connection, frames = std::move(frames)]() mutable {
        connection->read_loop(std::move(frames));
    });
    return client;
}

int Client::server_version() const { return connection_->server_version(); }
// Stays true after close() until the reader thread has run close_routes.
bool Client::connected() const { return !connection_->closed(); }
void Client::close() { connection_->shut_down(Error::io("connection closed by the client")); }
int Client::next_order_id() { return connection_->next_order_id(); }
int Client::next_request_id() { return connection_->next_request_id(); }

Result<std::vector<std::string>> Client::request_managed_accounts(
    std::chrono::milliseconds timeout) {
    // The accounts reply carries no request id, so the feed joins a queue and the oldest waiting
    // feed takes the next reply.
    auto sub = open<std::vector<std::string>>(
        connection_, tws::request_managed_accounts(),
        [](Routes& r, const auto& feed) { r.managed_accounts.push_back(feed); },
        leave_queue(&Routes::managed_accounts));
    if (!sub) return fail(sub.error());
    // The subscription is released on return and leaves the queue, so a reply arriving after the
    // wait is not taken by this call.
    if (auto accounts = sub->next_for(timeout)) return std::move(*accounts);
    if (auto error = sub->error()) return fail(*error);
    // No value and no error means the wait ran out while the feed was still open.
    return fail(
        Error::config(fmt::format("no managed accounts reply within {} ms", timeout.count())));
}

Result<Subscription<PositionRow>> Client::positions(std::string_view account) {
    // Each call takes a fresh request id, so several position subscriptions are routed apart and
    // each is cancelled under its own id.
    const int id = next_request_id();
    return open<PositionRow>(connection_, request_positions(id, account), by_request(id),
                             erase_request(id), cancel_positions(id));
}

Result<Subscription<OpenOrdersEvent>> Client::all_open_orders() {
    // Open orders have no request id either: replies go to the oldest queued fetch, and no cancel
    // is sent on release.
    return open<OpenOrdersEvent>(
        connection_, request_all_open_orders(),
        [](Routes& r, const auto& feed) { r.open_orders.push_back(feed); },
        leave_queue(&Routes::open_orders));
}

Result<Subscription<AccountSummaryRow>> Client::account_summary(std::string_view group,
                                                                std::string_view tags) {
    const int id = next_request_id();
    return open<AccountSummaryRow>(connection_, request_account_summary(id, group, tags),
                                   by_request(id), erase_request(id), cancel_account_summary(id));
}

Result<Subscription<OrderEvent>> Client::order_updates() {
    // Built without open: no request is sent and nothing is cancelled, the route alone receives
    // events.
    auto feed = std::make_shared<Feed<OrderEvent>>();
    if (auto added = connection_->add_route([&](Routes& r) {
            r.order_updates.push_back(feed);
            // Link notices kept while no order-updates feed existed go to this feed only and are
            // cleared under the routes lock, so a later subscriber does not get them again and
            // none slips in between.
            for (Notice& notice : r.unheard_link_notices) feed->push(std::move(notice));
            r.unheard_link_notices.clear();
        });
        !added)
        return fail(added.error());
    std::weak_ptr<Connection> weak = connection_;
    std::weak_ptr<Feed<OrderEvent>> weak_feed = feed;
    // Release only unroutes; the feed is not finished here, unlike the release built by open.
    return Subscription<OrderEvent>(feed, [weak, weak_feed] {
        auto c = weak.lock();
        auto f = weak_feed.lock();
        if (c && f) c->change_routes([&](Routes& r) { std::erase(r.order_updates, f); });
    });
}

Result<Subscription<Pnl>> Client::pnl(std::string_view account, std::string_view model_code) {
    // The builder keeps copies of the version, account and model code so renew_requests can
    // rebuild the same request under a fresh id after the caller's strings are gone.
    auto build = [version = server_version(), account = std::string(account),
                  model_code = std::string(model_code)](int req_id) {
        return request_pnl(version, req_id, account, model_code);
    };
    const int id = next_request_id();
    auto request = build(id);
    // A request that cannot be encoded fails before any route exists.
    if (!request) return fail(request.error());
    auto feed = std::make_shared<Feed<Pnl>>();
    if (auto added = connection_->add_route([&](Routes& r) {
            r.requests.emplace(id, feed);
            // The renewal is keyed by the feed's address, which end_renewal uses to find it.
            r.renewals.emplace(feed.get(), detail::Renewal{id, build, cancel_pnl});
        });
        !added)
        return fail(added.error());
    if (auto sent = connection_->send(*request); !sent) {
        // end_renewal drops both the request route and the renewal; false sends no cancel for a
        // request that never went out.
        connection_->end_renewal(feed.get(), false);
        return fail(sent.error());
    }
    std::weak_ptr<Connection> weak = connection_;
    std::weak_ptr<Feed<Pnl>> weak_feed = feed;
    return Subscription<Pnl>(feed, [weak, weak_feed] {
        auto c = weak.lock();
        auto f = weak_feed.lock();
        if (!c || !f) return;
        // As in open, a cancel follows only an Open or Finished subscription; end_renewal sends it
        // under the renewal's current id, which after request_again is no longer id.
        const bool streaming =
            f->end() == SubscriptionEnd::Open || f->end() == SubscriptionEnd::Finished;
        f->finish(SubscriptionEnd::Disconnected, Error::io("subscription released"));
        c->end_renewal(f.get(), streaming);
    });
}

void Client::request_again() { connection_->renew_requests(); }

Result<void> Client::place_order(int order_id, const Contract& contract, const StockOrder& order) {
    // Tested before encoding: a NaN or infinite quantity or limit price fails with Config and
    // nothing is sent; an absent limit price is not tested.
    if (!std::isfinite(order.total_quantity))
        return fail(Error::config("order quantity must be a finite number"));
    if (order.limit_price && !std::isfinite(*order.limit_price))
        return fail(Error::config("limit price must be a finite number"));
    return connection_->send(tws::place_order(server_version(), order_id, contract, order));
}

Result<Subscription<OrderEvent>> Client::cancel_order(int order_id) {
    // The wait on this order id is routed before the cancel is sent, so statuses and notices that
    // follow reach the subscription; no message is sent on release.
    return open<OrderEvent>(
        connection_, tws::cancel_order(server_version(), order_id),
        [order_id](Routes& r, const auto& feed) { r.order_waits.emplace(order_id, feed); },
        [order_id](Routes& r, const auto& feed) {
            // Several waits can share one order id in the multimap; only the first entry holding
            // this feed is erased.
            auto [first, last] = r.order_waits.equal_range(order_id);
            for (auto it = first; it != last; ++it)
                if (it->second == feed) {
                    r.order_waits.erase(it);
                    break;
                }
        });
}

Result<Subscription<std::vector<ContractDescription>>> Client::matching_symbols(
    std::string_view pattern) {
    // One reply under its own id, then Finished; nothing is cancelled on release.
    const int id = next_request_id();
    return open<std::vector<ContractDescription>>(
        connection_, request_matching_symbols(id, pattern), by_request(id), erase_request(id));
}

Result<Subscription<ContractDetails>> Client::contract_details(const Contract& contract) {
    // The request is encoded for the negotiated server version; details come under a fresh id and
    // nothing is cancelled on release.
    const int id = next_request_id();
    return open<ContractDetails>(connection_,
                                 request_contract_details(server_version(), id, contract),
                                 by_request(id), erase_request(id));
}

}  // namespace ostrelin::tws
