/*
 * Builds a fake sign-in server on top of Server. The constructor registers default replies for the
 * page, login, account switch, settings, order and market-data routes, plus a connector WebSocket
 * route whose connections run scripts. One mutex guards the scripts, the per-connection records,
 * the end count, the pushed-frame queue and the order and tick callbacks, and changed_ is notified
 * after each change. Each connection's run takes a slot and a script, runs the steps, then records
 * what the client sends until the connection ends, while Live steps drain the shared queue that
 * push and the order route fill.
 */
#include "fakes/dxtrade/session.hpp"

#include <algorithm>
#include <thread>

namespace ostrelin::fake {

namespace {

const HeaderList kJson = {{"Content-Type", "application/json"}};

}  // namespace

// The token goes into the tag as given, with no escaping: "abc" gives <meta name="csrf"
// content="abc">, and with no token the tag is left out.
std::string sign_in_page(const std::optional<std::string>& csrf_token) {
    std::string html = "<!DOCTYPE html><html><head><title>Web Trader</title>";
    if (csrf_token) html += R"(<meta name="csrf" content=")" + *csrf_token + R"(">)";
    return html + "</head><body><div id=\"root\"></div></body></html>";
}

DxTradeSession::DxTradeSession(std::string prefix, std::uint16_t port,
                               std::optional<TestCertificate> tls)
    : prefix_(std::move(prefix)), server_(std::move(tls), port) {
    page(Reply::with(
        200, sign_in_page("csrf-token-1"),
        {{"Content-Type", "text/html"}, {"Set-Cookie", "DXSESSION=page; Path=/; HttpOnly"}}));
    login(Reply::with(
        200, R"({"loginInfoTO":{"successful":true}})",
        {{"Content-Type", "application/json"}, {"Set-Cookie", "JSESSIONID=login1; Path=/"}}));
    account_switch(Reply::with(200, "{}", kJson));
    settings(Reply::with(200, "{}", kJson));
    server_.on(
        "POST", path("/api/prospectiveMetrics/orders/single"),
        Reply::with(
            200,
            R"({"resultingBP":99000.5,"estimatedBPEffect":-1000.25,"metrics":{"potentialDayTrader":false}})",
            kJson));
    // The callback and delay are copied under the lock and the callback is called unlocked, so it
    // may call push or other locking members without deadlocking on the non-recursive mutex. With
    // no callback the answer is a default OrderAnswer: no frames and {"status":"OK"}. With the
    // default zero delay the frames are due at once, so a Live step can send them before this
    // reply reaches the client.
    server_.on("POST", path("/api/orders/single"), Handler([this](const Request& request) {
                   std::function<OrderAnswer(const std::string&)> answer;
                   std::chrono::milliseconds delay{0};
                   {
                       std::lock_guard lock(mutex_);
                       answer = order_answer_;
                       delay = order_push_delay_;
                   }
                   OrderAnswer answered = answer ? answer(request.body) : OrderAnswer{};
                   for (std::string& frame : answered.frames) push(std::move(frame), delay);
                   return Reply::with(200, answered.reply, kJson);
               }));
    server_.on("DELETE", path("/api/orders/cancel"), Reply::with(200, "{}", kJson));
    server_.on("POST", path("/api/positions/close"), Reply::with(200, "{}", kJson));
    for (const char* route : {"/api/instruments/subscribeInstrumentSymbols", "/api/marketdata",
                              "/api/marketdepth", "/api/timeandsale"})
        server_.on("PUT", path(route), Reply::with(200, "{}", kJson));
    server_.on("POST", path("/api/orders/historyToOrders"), Reply::with(200, "{}", kJson));
    // One empty script, which every connection gets because the last script repeats; each
    // connection just records what the client sends until it ends.
    ws_scripts({{}});
    server_.on_websocket(path(kConnectorPath), [this](WsPeer& peer) { run(peer); });
}

DxTradeSession::~DxTradeSession() {
    {
        std::lock_guard lock(mutex_);
        // This runs before server_, the last member and so the first destroyed, is torn down; the
        // notify makes Live loops blocked in wait_until return at once.
        closing_ = true;
    }
    changed_.notify_all();
}

void DxTradeSession::page(Reply reply) {
    // An empty prefix serves the page at "/", otherwise at the prefix itself, e.g. "/dx" with no
    // trailing slash.
    server_.on("GET", prefix_.empty() ? "/" : prefix_, std::move(reply));
}
void DxTradeSession::login(Reply reply) {
    server_.on("POST", path("/api/auth/login"), std::move(reply));
}
void DxTradeSession::account_switch(Reply reply) {
    server_.on("POST", path("/api/accounts/switch"), std::move(reply));
}
void DxTradeSession::settings(Reply reply) {
    server_.on("PUT", path("/api/users/settings"), std::move(reply));
}

void DxTradeSession::ws_scripts(std::vector<WsScript> scripts) {
    std::lock_guard lock(mutex_);
    scripts_ = std::move(scripts);
}

void DxTradeSession::on_order(std::function<OrderAnswer(const std::string&)> answer) {
    std::lock_guard lock(mutex_);
    order_answer_ = std::move(answer);
}

void DxTradeSession::order_push_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    order_push_delay_ = delay;
}

void DxTradeSession::on_tick(std::function<std::string()> frame) {
    std::lock_guard lock(mutex_);
    tick_frame_ = std::move(frame);
}

void DxTradeSession::push(std::string frame, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        // The frame falls due delay from now; the notify below wakes Live loops so they recompute
        // their wake time. The first Live step to find it due removes it, so it goes out on one
        // connection only.
        pushed_.push_back({std::chrono::steady_clock::now() + delay, std::move(frame)});
    }
    changed_.notify_all();
}

std::vector<std::vector<WsEvent>> DxTradeSession::ws_received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t DxTradeSession::ws_connections() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

bool DxTradeSession::wait_ws_ended(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // False if the time-out passes first; ended_ counts every finished connection, however it
    // ended.
    return changed_.wait_for(lock, timeout, [&] { return ended_ >= n; });
}

void DxTradeSession::record(std::size_t connection, WsEvent event) {
    {
        std::lock_guard lock(mutex_);
        received_[connection].push_back(std::move(event));
    }
    changed_.notify_all();
}

void DxTradeSession::run(WsPeer& peer) {
    WsScript script;
    std::size_t connection = 0;
    {
        std::lock_guard lock(mutex_);
        // The connection number is its slot in received_, reserved under the lock. With three
        // scripts, the fifth connection (index 4) runs scripts_[2]. The copied script is
        // unaffected by later ws_scripts calls.
        connection = received_.size();
        received_.emplace_back();
        script =
            scripts_.empty() ? WsScript{} : scripts_[std::min(connection, scripts_.size() - 1)];
    }
    // open turns false after Close, CloseHold, Drop or Live, or when a send or read fails; the
    // step loop then stops and the recording loop below is skipped.
    bool open = true;
    for (const WsStep& step : script) {
        switch (step.kind) {
            case WsStep::Kind::Text: open = peer.send_text(step.data); break;
            case WsStep::Kind::Ping: open = peer.ping(step.data); break;
            case WsStep::Kind::Close:
                peer.close();
                open = false;
                break;
            case WsStep::Kind::CloseHold:
                peer.close_and_hold();
                open = false;
                break;
            case WsStep::Kind::Drop:
                peer.drop();
                open = false;
                break;
            case WsStep::Kind::Pause: std::this_thread::sleep_for(step.pause); break;
            case WsStep::Kind::Await:
                if (auto event = peer.next()) record(connection, std::move(*event));
                else open = false;
                break;
            case WsStep::Kind::Live:
                live(peer, step.pause);
                open = false;
                break;
        }
        if (!open) break;
    }
    // Recording ends at the client's Close, which is recorded too, or when next reports the
    // connection gone.
    while (open) {
        auto event = peer.next();
        if (!event) break;
        const bool closed = event->kind == WsEvent::Kind::Close;
        record(connection, std::move(*event));
        if (closed) break;
    }
    {
        std::lock_guard lock(mutex_);
        ++ended_;
    }
    changed_.notify_all();
}

void DxTradeSession::live(WsPeer& peer, std::chrono::milliseconds tick) {
    for (;;) {
        std::vector<std::string> frames;
        {
            std::unique_lock lock(mutex_);
            // Each round waits until closing_, a queued frame falling due, or one tick after the
            // round began. The tick restarts every round, so a tick frame goes out only after a
            // full tick with nothing pushed.
            const auto tick_end = std::chrono::steady_clock::now() + tick;
            // Until closing, a frame that is due, or the tick.
            for (;;) {
                if (closing_) return;
                const auto now = std::chrono::steady_clock::now();
                auto wake = tick_end;
                for (const Pushed& pushed : pushed_) wake = std::min(wake, pushed.due);
                if (now >= wake) break;
                changed_.wait_until(lock, wake);
            }
            const auto now = std::chrono::steady_clock::now();
            for (Pushed& pushed : pushed_)
                if (pushed.due <= now) frames.push_back(std::move(pushed.frame));
            std::erase_if(pushed_, [&](const Pushed& pushed) { return pushed.due <= now; });
            // Due frames take precedence; a tick frame is sent only when none were due and on_tick
            // set one. Sending happens outside the lock, and a failed send ends the step.
            if (frames.empty() && tick_frame_) frames.push_back(tick_frame_());
        }
        for (const std::string& frame : frames)
            if (!peer.send_text(frame)) return;
    }
}

}  // namespace ostrelin::fake
