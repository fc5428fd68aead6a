#pragma once
// A fake DXtrade server with the whole sign-in: the page with the CSRF token,
// the JSON login, the account switch, the settings write, the order
// endpoints, and the WebSocket connector driven by scripts. Every route can
// be replaced by the test through server().

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/dxtrade/server.hpp"
#include "fakes/dxtrade/ws_script.hpp"

namespace ostrelin::fake {

inline constexpr std::string_view kConnectorPath = "/client/connector";

class DxTradeSession {
public:
    // Every route lies under prefix ("" or "/dx"); port 0 lets the system
    // choose; with a certificate it serves HTTPS and WSS.
    explicit DxTradeSession(std::string prefix = "", std::uint16_t port = 0,
                            std::optional<TestCertificate> tls = std::nullopt);
    // Ends the Live steps at once, not at their next tick.
    ~DxTradeSession();

    Server& server() { return server_; }
    std::string base_url() const { return server_.base_url() + prefix_; }
    std::string path(std::string_view route) const { return prefix_ + std::string(route); }

    void page(Reply reply);
    void login(Reply reply);
    void account_switch(Reply reply);
    void settings(Reply reply);
    // The n-th WebSocket connection runs the n-th script; the last repeats.
    void ws_scripts(std::vector<WsScript> scripts);
    // What the server does with a new order: the frames it pushes and the
    // body of its reply.
    struct OrderAnswer {
        std::vector<std::string> frames;
        std::string reply = R"({"status":"OK"})";
    };
    // The answer to each new order, given the order request's body.
    void on_order(std::function<OrderAnswer(const std::string& body)> answer);
    // How long after the reply an order's frames go out (none by default).
    void order_push_delay(std::chrono::milliseconds delay);
    // The tick frame of Live steps.
    void on_tick(std::function<std::string()> frame);

    // Queues a frame for the Live steps of the open connections, to go out
    // once `delay` has passed.
    void push(std::string frame, std::chrono::milliseconds delay = {});

    // What the client sent on each connection so far, in connection order.
    std::vector<std::vector<WsEvent>> ws_received() const;
    std::size_t ws_connections() const;
    // Blocks until n connections ended or the time-out passed.
    bool wait_ws_ended(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    void run(WsPeer& peer);
    void live(WsPeer& peer, std::chrono::milliseconds tick);
    void record(std::size_t connection, WsEvent event);

    std::string prefix_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<WsScript> scripts_;
    std::vector<std::vector<WsEvent>> received_;
    std::size_t ended_ = 0;
    bool closing_ = false;
    struct Pushed {
        std::chrono::steady_clock::time_point due;
        std::string frame;
    };
    std::deque<Pushed> pushed_;
    std::function<OrderAnswer(const std::string&)> order_answer_;
    std::chrono::milliseconds order_push_delay_{0};
    std::function<std::string()> tick_frame_;
    Server server_;
};

// The sign-in page as the server serves it: the CSRF meta tag when the token
// is given, none otherwise.
std::string sign_in_page(const std::optional<std::string>& csrf_token);

}  // namespace ostrelin::fake
