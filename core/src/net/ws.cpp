#include "net/ws.hpp"

#include <openssl/ssl.h>

#include <fmt/format.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <random>
#include <stop_token>
#include <variant>

#include "net/stop.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Steady = std::chrono::steady_clock;

namespace {

using TextBuffer = asio::dynamic_string_buffer<char, std::char_traits<char>, std::allocator<char>>;

using PlainWs = websocket::stream<beast::tcp_stream>;
// Asio's TLS stream, not beast::ssl_stream: the latter's teardown hook is
// declared twice in Beast 1.81 and clang 16 finds the call ambiguous.
using TlsWs = websocket::stream<ssl::stream<beast::tcp_stream>>;

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool valid_name(std::string_view name) {
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
        return c > 0x20 && c < 0x7F &&
               kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
    });
}

bool valid_value(std::string_view value) {
    return std::ranges::none_of(
        value, [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

std::unexpected<WsError> ws_fail(WsError::Stage stage, std::string description) {
    return std::unexpected(WsError{stage, std::move(description)});
}

// The handshake request's header lines: the caller's, in the caller's order,
// with the values the handshake needs for Host, Sec-WebSocket-Key and
// Sec-WebSocket-Version, then any of the handshake's own lines still missing.
void write_handshake_headers(websocket::request_type& req, const Headers& headers,
                             const std::string& host_value) {
    const std::string key(req[http::field::sec_websocket_key]);
    const std::pair<std::string_view, std::string> managed[] = {{"Host", host_value},
                                                                {"Upgrade", "websocket"},
                                                                {"Connection", "Upgrade"},
                                                                {"Sec-WebSocket-Key", key},
                                                                {"Sec-WebSocket-Version", "13"}};
    req.clear();
    for (const auto& [name, value] : headers) {
        if (iequals(name, "Host")) req.insert(name, host_value);
        else if (iequals(name, "Sec-WebSocket-Key")) req.insert(name, key);
        else if (iequals(name, "Sec-WebSocket-Version")) req.insert(name, "13");
        else req.insert(name, value);
    }
    for (const auto& [name, value] : managed)
        if (req.find(name) == req.end()) req.insert(name, value);
}

// A redirect target read as a WebSocket URL: http is ws, https is wss.
std::optional<UrlParts> websocket_target(std::string_view url) {
    auto parts = parse_url(url);
    if (parts && parts->scheme == "https") parts->scheme = "wss";
    if (parts && parts->scheme == "http") parts->scheme = "ws";
    return parts;
}

}  // namespace

struct WsClient::Impl {
    asio::io_context ioc;
    // Made at the first "wss" hop: loading the trust store is the costly part
    // of a connect, and plain connections never need it.
    std::optional<ssl::context> tls;
    std::optional<std::string> ca_file;
    std::variant<std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;

    // The message being read, handed over whole once read.
    std::string text;
    std::optional<TextBuffer> text_buffer;
    bool reading = false;
    bool read_done = false;
    beast::error_code read_ec;
    std::deque<WsMessage> control;
    std::optional<std::chrono::nanoseconds> read_timeout;
    std::chrono::milliseconds write_timeout{30'000};
    std::size_t message_limit = kMessageLimit;
    std::stop_token stop;
    bool finished = false;  // a Close or an error was read
    bool too_large = false;
    bool close_sent = false;
    // The server's Close frame has arrived; Beast then answers it and waits
    // for the TCP end, which a server may hold back.
    bool close_seen = false;
    std::string close_reason;
    // Readable once a quit is requested: waits need not poll for it.
    std::optional<asio::posix::stream_descriptor> quit_wake;
    bool quit_wait_pending = false;

    template <class F>
    decltype(auto) visit(F&& f) {
        return std::visit([&](auto& stream) -> decltype(auto) { return f(*stream); }, ws);
    }

    // Runs handlers until done() holds, the deadline passes or, when
    // stoppable, a stop comes; true when done.
    template <class Pred>
    bool run_until(Pred done, std::optional<Steady::time_point> deadline, bool stoppable = true) {
        // A stop requested on another thread, or a quit request, wakes the
        // wait at once; with neither, nothing wakes it before the deadline
        // but Asio's own once-a-second turn.
        const std::stop_callback wake(stoppable ? stop : std::stop_token{},
                                      [this] { asio::post(ioc, [] {}); });
        if (stoppable) watch_quit();
        const auto until = deadline.value_or(Steady::time_point::max());
        while (!done()) {
            if (stoppable && stop_requested(stop)) return false;
            if (ioc.stopped()) ioc.restart();
            const std::size_t ran = ioc.run_one_until(until);
            if (ran == 0 && (ioc.stopped() || Steady::now() >= until)) return done();
        }
        return true;
    }

    // Keeps one wait on the quit descriptor outstanding (without one, a
    // quit is still seen at the next wake).
    void watch_quit() {
        if (quit_wait_pending) return;
        if (!quit_wake) {
            const int fd = quit_wake_fd();
            const int own = fd < 0 ? -1 : ::dup(fd);
            if (own < 0) return;
            quit_wake.emplace(ioc, own);
        }
        quit_wait_pending = true;
        quit_wake->async_wait(asio::posix::stream_descriptor::wait_read,
                              [this](beast::error_code) { quit_wait_pending = false; });
    }

    // What a wait that did not finish says: it timed out or a stop ended it.
    std::string unfinished(std::string_view what) const {
        if (stop_requested(stop)) return fmt::format("{} stopped: {}", what, stop_reason());
        return fmt::format("{} timed out", what);
    }

    void abort_socket() {
        visit([](auto& stream) {
            beast::error_code ignored;
            beast::get_lowest_layer(stream).socket().close(ignored);
        });
    }

    // One connect attempt; the redirect target when the server answers with one.
    std::expected<std::optional<std::string>, WsError> attempt(
        const UrlParts& url, const Headers& headers,
        const std::optional<std::string>& host_override, Steady::time_point deadline);
    std::expected<ssl::context*, WsError> load_trust();
    // Plain without a TLS context.
    void open_stream(ssl::context* tls_context);
    // Runs one asynchronous connect step until it ends, the deadline passes
    // or a stop comes; abort then ends the step. ec keeps its own error code.
    template <class Start, class Abort>
    std::expected<void, WsError> connect_step(std::string_view what, Start start, Abort abort,
                                              Steady::time_point deadline, beast::error_code& ec);
    template <class Start>
    std::expected<void, WsError> connect_step(std::string_view what, Start start,
                                              Steady::time_point deadline, beast::error_code& ec) {
        return connect_step(
            what, start, [this] { abort_socket(); }, deadline, ec);
    }
    std::expected<tcp::resolver::results_type, WsError> resolve(const std::string& host,
                                                                std::uint16_t port,
                                                                Steady::time_point deadline);
    std::expected<void, WsError> connect_tcp(const tcp::resolver::results_type& endpoints,
                                             const std::string& authority,
                                             Steady::time_point deadline);
    // Nothing to do on a plain connection.
    std::expected<void, WsError> handshake_tls(const std::string& host,
                                               Steady::time_point deadline);
    std::expected<std::optional<std::string>, WsError> handshake_websocket(
        const UrlParts& url, const Headers& headers, const std::string& host_value,
        Steady::time_point deadline);

    void install_control_callback() {
        visit([this](auto& stream) {
            stream.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
                if (kind == websocket::frame_type::ping)
                    control.push_back({WsMessage::Kind::Ping, std::string(payload)});
                else if (kind == websocket::frame_type::pong)
                    control.push_back({WsMessage::Kind::Pong, std::string(payload)});
                else if (kind == websocket::frame_type::close) {
                    close_seen = true;
                    close_reason = std::string(payload);
                }
            });
        });
    }

    std::expected<void, WsError> write(auto start) {
        bool done = false;
        beast::error_code ec;
        visit([&](auto& stream) {
            start(stream, [&](beast::error_code e, auto&&...) {
                ec = e;
                done = true;
            });
        });
        if (!run_until([&] { return done; }, Steady::now() + write_timeout)) {
            const std::string why = unfinished("WebSocket write");
            abort_socket();
            run_until([&] { return done; }, std::nullopt, false);
            finished = true;
            return ws_fail(WsError::Stage::Io, why);
        }
        if (ec) return ws_fail(WsError::Stage::Io, ec.message());
        return {};
    }
};

std::expected<std::optional<std::string>, WsError> WsClient::Impl::attempt(
    const UrlParts& url, const Headers& headers, const std::optional<std::string>& host_override,
    Steady::time_point deadline) {
    ssl::context* tls_context = nullptr;
    if (url.scheme == "wss") {
        auto trusted = load_trust();
        if (!trusted) return std::unexpected(trusted.error());
        tls_context = *trusted;
    }
    open_stream(tls_context);
    const std::string host = url.bare_host();
    const auto endpoints = resolve(host, url.port, deadline);
    if (!endpoints) return std::unexpected(endpoints.error());
    if (auto r = connect_tcp(*endpoints, url.authority(), deadline); !r)
        return std::unexpected(r.error());
    if (auto r = handshake_tls(host, deadline); !r) return std::unexpected(r.error());
    auto redirect =
        handshake_websocket(url, headers, host_override.value_or(url.authority()), deadline);
    if (redirect && !*redirect) {
        install_control_callback();
        // The limit is the text buffer's: over it Beast fails the read at
        // once, where its own limit would first wait for the server to end TCP.
        visit([](auto& stream) { stream.read_message_max(0); });
    }
    return redirect;
}

std::expected<ssl::context*, WsError> WsClient::Impl::load_trust() {
    if (tls) return &*tls;
    ssl::context& context = tls.emplace(ssl::context::tls_client);
    beast::error_code ec;
    if (ca_file) context.load_verify_file(*ca_file, ec);
    else context.set_default_verify_paths(ec);
    if (ec) {
        tls.reset();
        return ws_fail(WsError::Stage::Connect, fmt::format("TLS trust store: {}", ec.message()));
    }
    context.set_verify_mode(ssl::verify_peer);
    return &context;
}

void WsClient::Impl::open_stream(ssl::context* tls_context) {
    if (tls_context != nullptr) ws = std::make_unique<TlsWs>(ioc, *tls_context);
    else ws = std::make_unique<PlainWs>(ioc);
}

template <class Start, class Abort>
std::expected<void, WsError> WsClient::Impl::connect_step(std::string_view what, Start start,
                                                          Abort abort, Steady::time_point deadline,
                                                          beast::error_code& ec) {
    bool done = false;
    start([&](beast::error_code e, auto&&...) {
        ec = e;
        done = true;
    });
    if (!run_until([&] { return done; }, deadline)) {
        const std::string why = unfinished(what);
        abort();
        run_until([&] { return done; }, std::nullopt, false);
        return ws_fail(WsError::Stage::Connect, why);
    }
    if (ec)
        return ws_fail(WsError::Stage::Connect, fmt::format("{} failed: {}", what, ec.message()));
    return {};
}

std::expected<tcp::resolver::results_type, WsError> WsClient::Impl::resolve(
    const std::string& host, std::uint16_t port, Steady::time_point deadline) {
    tcp::resolver resolver(ioc);
    tcp::resolver::results_type endpoints;
    beast::error_code ec;
    const auto resolved = connect_step(
        fmt::format("resolving {}", host),
        [&](auto handler) {
            resolver.async_resolve(
                host, std::to_string(port),
                [&, handler](beast::error_code e, tcp::resolver::results_type results) {
                    endpoints = std::move(results);
                    handler(e);
                });
        },
        [&resolver] { resolver.cancel(); }, deadline, ec);
    if (!resolved) return std::unexpected(resolved.error());
    return endpoints;
}

std::expected<void, WsError> WsClient::Impl::connect_tcp(
    const tcp::resolver::results_type& endpoints, const std::string& authority,
    Steady::time_point deadline) {
    const std::string where = fmt::format("connecting to {}", authority);
    beast::error_code ec;
    return visit([&](auto& stream) {
        return connect_step(
            where,
            [&](auto handler) {
                beast::get_lowest_layer(stream).async_connect(endpoints, handler);
            },
            deadline, ec);
    });
}

std::expected<void, WsError> WsClient::Impl::handshake_tls(const std::string& host,
                                                           Steady::time_point deadline) {
    auto* tls_ws = std::get_if<std::unique_ptr<TlsWs>>(&ws);
    if (tls_ws == nullptr) return {};
    auto& tls_stream = (*tls_ws)->next_layer();
    if (SSL_set_tlsext_host_name(tls_stream.native_handle(), host.c_str()) != 1)
        return ws_fail(WsError::Stage::Connect, "TLS: could not set the server name");
    tls_stream.set_verify_callback(ssl::host_name_verification(host));
    beast::error_code ec;
    return connect_step(
        fmt::format("TLS handshake with {}", host),
        [&](auto handler) { tls_stream.async_handshake(ssl::stream_base::client, handler); },
        deadline, ec);
}

// A refused upgrade with a 3xx status and a Location is a redirect.
std::expected<std::optional<std::string>, WsError> WsClient::Impl::handshake_websocket(
    const UrlParts& url, const Headers& headers, const std::string& host_value,
    Steady::time_point deadline) {
    websocket::response_type response;
    beast::error_code ec;
    const auto handshake = visit([&](auto& stream) {
        stream.set_option(
            websocket::stream_base::decorator([&headers, host_value](websocket::request_type& req) {
                write_handshake_headers(req, headers, host_value);
            }));
        return connect_step(
            fmt::format("WebSocket handshake with {}", url.authority()),
            [&](auto handler) {
                stream.async_handshake(response, host_value, url.target, handler);
            },
            deadline, ec);
    });
    if (handshake) return std::nullopt;
    if (ec != websocket::error::upgrade_declined) return std::unexpected(handshake.error());
    const unsigned status = response.result_int();
    const auto location = response.find(http::field::location);
    if (status >= 300 && status < 400 && location != response.end())
        return resolve_location(url, location->value());
    return ws_fail(WsError::Stage::Connect, fmt::format("handshake refused: HTTP {} {}", status,
                                                        std::string(response.reason())));
}

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsClient::WsClient(WsClient&&) noexcept = default;
WsClient& WsClient::operator=(WsClient&&) noexcept = default;
WsClient::~WsClient() = default;

std::expected<WsClient, WsError> WsClient::connect(std::string_view url, const Headers& headers,
                                                   const WsConnectOptions& options) {
    for (const auto& [name, value] : headers) {
        if (!valid_name(name))
            return ws_fail(WsError::Stage::Request, fmt::format("invalid header name {:?}", name));
        if (!valid_value(value))
            return ws_fail(WsError::Stage::Request,
                           fmt::format("invalid value of header {}", name));
    }
    auto impl = std::make_unique<Impl>();
    impl->write_timeout = options.write_timeout;
    impl->message_limit = options.message_limit;
    impl->stop = options.stop;
    impl->ca_file = options.ca_file;

    const auto deadline = Steady::now() + options.handshake_timeout;
    const auto origin = parse_url(url);
    if (!origin || (origin->scheme != "ws" && origin->scheme != "wss"))
        return ws_fail(WsError::Stage::Request, fmt::format("unsupported WebSocket URL: {}", url));
    UrlParts parts = *origin;
    std::optional<std::string> host_override;
    const auto host =
        std::ranges::find_if(headers, [](const auto& h) { return iequals(h.first, "Host"); });
    if (host != headers.end()) host_override = host->second;
    for (int hop = 0;; ++hop) {
        auto redirect = impl->attempt(parts, headers, host_override, deadline);
        if (!redirect) return std::unexpected(redirect.error());
        const std::optional<std::string>& location = *redirect;
        if (!location) return WsClient(std::move(impl));
        // The handshake carries the session's cookies: it goes to the server
        // it was meant for, compared as parsed parts, or nowhere.
        const auto next = websocket_target(*location);
        if (!next || !same_origin(*next, *origin))
            return ws_fail(
                WsError::Stage::Connect,
                fmt::format("Redirect to {} refused: not the configured server", *location));
        if (hop >= options.max_redirects)
            return ws_fail(WsError::Stage::Connect,
                           fmt::format("too many redirects (more than {})", options.max_redirects));
        parts = *next;
        host_override.reset();
    }
}

void WsClient::set_read_timeout(std::chrono::nanoseconds timeout) { impl_->read_timeout = timeout; }

void WsClient::stop_on(std::stop_token stop) { impl_->stop = std::move(stop); }

WsMessage WsClient::read() {
    Impl& s = *impl_;
    auto pop_control = [&] {
        WsMessage message = std::move(s.control.front());
        s.control.pop_front();
        return message;
    };
    if (!s.control.empty()) return pop_control();
    if (s.finished && !s.reading) {
        if (s.too_large) return {WsMessage::Kind::TooLarge, "a message over the limit"};
        return {WsMessage::Kind::Error, "connection already closed"};
    }
    if (!s.reading) {
        s.text.clear();
        s.text_buffer.emplace(s.text, s.message_limit);
        s.reading = true;
        s.read_done = false;
        s.visit([&](auto& stream) {
            stream.async_read(*s.text_buffer, [&s](beast::error_code ec, std::size_t) {
                s.read_ec = ec;
                s.read_done = true;
            });
        });
    }
    std::optional<Steady::time_point> deadline;
    if (s.read_timeout) deadline = Steady::now() + *s.read_timeout;
    s.run_until([&] { return s.read_done || !s.control.empty() || s.close_seen; }, deadline);
    if (!s.control.empty()) return pop_control();
    if (!s.read_done && !s.close_seen)
        return {stop_requested(s.stop) ? WsMessage::Kind::Stopped : WsMessage::Kind::TimedOut, {}};
    if (!s.read_done) {
        // Let the answer to the Close go out, then end the connection here
        // instead of waiting for the server to end TCP.
        if (s.ioc.stopped()) s.ioc.restart();
        s.ioc.poll();
        s.abort_socket();
        s.run_until([&] { return s.read_done; }, std::nullopt, false);
        s.close_sent = true;
    }

    s.reading = false;
    s.text_buffer.reset();
    if (s.close_seen || s.read_ec == websocket::error::closed) {
        s.finished = true;
        return {WsMessage::Kind::Close, s.close_reason};
    }
    if (s.read_ec == websocket::error::buffer_overflow) {
        // The rest of the message is left unread; the caller closes.
        s.finished = true;
        s.too_large = true;
        std::string().swap(s.text);
        return {WsMessage::Kind::TooLarge, "a message over the limit"};
    }
    if (s.read_ec) {
        s.finished = true;
        return {WsMessage::Kind::Error, s.read_ec.message()};
    }
    const bool text = s.visit([](auto& stream) { return stream.got_text(); });
    // Moved out: the next message starts in fresh storage, so a rare big
    // one, such as a busy day's orders replayed at sign-in, is not kept.
    return {text ? WsMessage::Kind::Text : WsMessage::Kind::Binary, std::exchange(s.text, {})};
}

std::expected<void, WsError> WsClient::send_text(std::string_view text) {
    return impl_->write([text](auto& stream, auto handler) {
        stream.text(true);
        stream.async_write(asio::buffer(text.data(), text.size()), handler);
    });
}

std::expected<void, WsError> WsClient::send_pong(std::string_view payload) {
    if (payload.size() > websocket::ping_data::static_capacity)
        return ws_fail(WsError::Stage::Io, "pong payload longer than 125 bytes");
    return impl_->write([payload](auto& stream, auto handler) {
        stream.async_pong(websocket::ping_data(payload.data(), payload.size()), handler);
    });
}

void WsClient::close() {
    Impl& s = *impl_;
    if (s.close_sent) return;
    s.close_sent = true;
    // A masked Close frame with no payload, written straight to the transport:
    // Beast's close would wait for the peer's answer, and callers release the
    // connection at once.
    std::random_device random;
    const std::uint32_t mask = random();
    const std::array<unsigned char, 6> frame = {0x88,
                                                0x80,
                                                static_cast<unsigned char>(mask >> 24),
                                                static_cast<unsigned char>(mask >> 16),
                                                static_cast<unsigned char>(mask >> 8),
                                                static_cast<unsigned char>(mask)};
    s.visit([&](auto& stream) {
        beast::error_code ignored;
        // A peer whose window is shut must not hold the caller: what does not
        // fit in the socket's buffer now is dropped.
        beast::get_lowest_layer(stream).socket().non_blocking(true, ignored);
        asio::write(stream.next_layer(), asio::buffer(frame), ignored);
    });
}

}  // namespace ostrelin::net
