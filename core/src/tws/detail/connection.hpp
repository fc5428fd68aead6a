#pragma once
// Internal: the live connection shared by the client handle, its reader
// thread and the release hooks of its subscriptions, and the routing of every
// decoded message to the subscriptions waiting for it.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tws/detail/frame.hpp"
#include "tws/detail/messages.hpp"
#include "tws/detail/socket.hpp"
#include "tws/events.hpp"
#include "tws/subscription.hpp"

namespace ostrelin::tws::detail {

using RequestFeed =
    std::variant<std::shared_ptr<Feed<PositionRow>>, std::shared_ptr<Feed<AccountSummaryRow>>,
                 std::shared_ptr<Feed<Pnl>>,
                 std::shared_ptr<Feed<std::vector<ContractDescription>>>,
                 std::shared_ptr<Feed<ContractDetails>>>;

// Request ids start far above any order id TWS hands out, so an error's id
// tells a request from an order.
inline constexpr int kFirstRequestId = 1 << 30;

// A streaming request that TWS drops when it loses its data: sent again under
// a fresh request id, its feed kept.
struct Renewal {
    int req_id = 0;
    std::function<Result<Fields>(int req_id)> request;
    std::function<Fields(int req_id)> cancel;
};

struct Routes {
    std::map<int, RequestFeed> requests;
    // Keyed by the request's feed, which keeps its address while routed.
    std::map<const void*, Renewal> renewals;
    // Requests without an id are answered in the order they were sent; one
    // that gave up leaves its queue, so a later request's reply is never
    // held back behind a reply that may never come.
    std::deque<std::shared_ptr<Feed<OpenOrdersEvent>>> open_orders;
    std::deque<std::shared_ptr<Feed<std::vector<std::string>>>> managed_accounts;
    std::vector<std::shared_ptr<Feed<OrderEvent>>> order_updates;
    std::multimap<int, std::shared_ptr<Feed<OrderEvent>>> order_waits;
    // Notices of TWS's link that came while no order-update feed listened
    // (from the API start on); the first feed that opens receives them.
    std::vector<Notice> unheard_link_notices;
};

class Connection {
public:
    // `link_notices`: what TWS said of its link during the API start.
    Connection(Socket socket, int server_version, int client_id, int next_order_id,
               std::vector<Notice> link_notices)
        : socket_(std::move(socket)),
          server_version_(server_version),
          client_id_(client_id),
          next_order_id_(next_order_id) {
        routes_.unheard_link_notices = std::move(link_notices);
    }

    int server_version() const { return server_version_; }
    int next_order_id() { return next_order_id_.fetch_add(1); }
    int next_request_id() { return next_request_id_.fetch_add(1); }

    // Frames and sends; an Io error once the connection is closed.
    Result<void> send(const Fields& fields);

    // Adds a route unless the connection is closed (then the Io error of the close).
    template <class F>
    Result<void> add_route(F&& add) {
        std::lock_guard lock(routes_mutex_);
        if (auto error = closed_error()) return fail(std::move(*error));
        add(routes_);
        return {};
    }
    template <class F>
    void change_routes(F&& change) {
        std::lock_guard lock(routes_mutex_);
        change(routes_);
    }
    bool closed() const;

    // Sends every renewal's request again under a fresh id, after cancelling
    // the old one.
    void renew_requests();
    // Ends a renewal and its route; sends the cancel for its current id when asked.
    void end_renewal(const void* feed, bool cancel);

    // Runs on the reader thread until the socket ends, then closes every route.
    // NOLINTNEXTLINE(bugprone-exception-escape): nothing escapes, as its definition says
    void read_loop(FrameReader frames);
    // From the client's release: ends the reader with this reason.
    void shut_down(Error reason);

private:
    // Routes each frame's message until the socket fails or closes; why it ended.
    Error route_until_end(FrameReader& frames);
    // The close's reason once the routes are closed; called with routes_mutex_ held.
    std::optional<Error> closed_error() const {
        if (!closed_) return std::nullopt;
        return close_reason_;
    }
    void route(Message message);
    void route_notice(const Notice& notice);
    void raise_next_order_id(int order_id);
    void answer_managed_accounts(const std::vector<std::string>& accounts);
    void route_order_status(const OrderStatus& status);
    void route_open_order(const OpenOrder& order);
    void end_open_orders();
    // An execution or a commission report, which every order-update feed sees.
    template <class T>
    void push_order_updates(const T& event);
    void answer_symbol_samples(const msg::SymbolSamples& samples);
    void close_routes(Error reason);

    // The feed of a request id when it carries T; erase ends its routing.
    template <class T>
    std::shared_ptr<Feed<T>> request_feed(int req_id, bool erase) {
        std::lock_guard lock(routes_mutex_);
        auto it = routes_.requests.find(req_id);
        if (it == routes_.requests.end()) return nullptr;
        const auto* feed = std::get_if<std::shared_ptr<Feed<T>>>(&it->second);
        if (feed == nullptr) return nullptr;
        auto found = *feed;
        if (erase) routes_.requests.erase(it);
        return found;
    }
    template <class T>
    void push_request(int req_id, const T& value) {
        if (auto feed = request_feed<T>(req_id, false)) feed->push(value);
    }
    template <class T>
    void finish_request(int req_id, bool erase) {
        if (auto feed = request_feed<T>(req_id, erase)) feed->finish(SubscriptionEnd::Finished);
    }

    Socket socket_;
    const int server_version_;
    const int client_id_;
    std::atomic<int> next_order_id_;
    std::atomic<int> next_request_id_{kFirstRequestId};
    std::mutex write_mutex_;
    // Held over a renewal's route change and its sends, so that the cancel of a
    // released request never overtakes its renewed request. Taken before
    // routes_mutex_, never while holding it.
    std::mutex renew_mutex_;
    mutable std::mutex routes_mutex_;
    Routes routes_;
    bool closed_ = false;
    std::optional<Error> close_reason_;
};

}  // namespace ostrelin::tws::detail
