/*
 * Runs a loopback HTTP or HTTPS server that also speaks WebSocket, with one thread per connection,
 * and answers from replies and handlers registered by method and path. The constructor binds the
 * socket and starts an accept thread. Each accepted socket gets its own thread running serve,
 * which does the TLS handshake when a certificate was given and then loops in serve_stream. That
 * loop records each request, hands an upgrade on a registered WebSocket path to its handler, and
 * otherwise writes the route's Reply or a 404. mutex_ guards the routes, the recorded requests,
 * the open sockets, the threads and stopping_; the destructor shuts every socket down to unblock
 * each thread and then joins them.
 */
#include "fakes/dxtrade/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "fakes/dxtrade/basic_ws_peer.hpp"
#include "fakes/dxtrade/gzip.hpp"

namespace ostrelin::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;

namespace {

// Compares ASCII case-insensitively; strings of different lengths are unequal, because
// ranges::equal checks their sizes.
bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Records the request exactly as it arrived: beast::http::fields would group
// repeated names together, which would hide the order a client sent them in.
class RecordingParser : public http::basic_parser<true> {
public:
    // Filled in while parsing. Headers keep their arrival order and any repeats, and the body
    // collects both plain and chunked data.
    Request request;

private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int,
                         beast::error_code&) override {
        request.method = std::string(method);
        request.target = std::string(target);
        // The path drops the query string, so /orders?x=1 is routed as /orders; with no '?', find
        // gives npos and substr keeps the whole target.
        request.path = request.target.substr(0, request.target.find('?'));
    }
    // Only requests are parsed (basic_parser<true>), so the response callback has nothing to do.
    void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
    void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                       beast::error_code&) override {
        request.headers.emplace_back(std::string(name), std::string(value));
    }
    void on_header_impl(beast::error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}
    // Returning the full size tells the parser that every byte was consumed.
    std::size_t on_body_impl(beast::string_view body, beast::error_code&) override {
        request.body.append(body.data(), body.size());
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                   beast::error_code&) override {
        request.body.append(body.data(), body.size());
        return body.size();
    }
    void on_finish_impl(beast::error_code&) override {}
};

// The reply written by hand so that its headers go out exactly as scripted.
std::string serialize(const Reply& reply, bool keep_alive) {
    // The body is compressed before Content-Length is computed, so the length counts compressed
    // bytes.
    const std::string body = reply.gzip ? gzip(reply.body) : reply.body;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                      std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) +
                      "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (reply.gzip) out += "Content-Encoding: gzip\r\n";
    // An endless reply gets no length and closes the connection, so its body can run until the
    // socket closes; serve_stream then streams it with write_endless.
    if (reply.endless) {
        out += "Connection: close\r\n\r\n";
        return out;
    }
    // A stalled reply announces 1 MiB more than it sends, so a 10-byte body is announced as
    // 1048586 and the client keeps waiting for bytes that never come.
    const std::size_t announced = reply.stall ? body.size() + 1024 * 1024 : body.size();
    out += "Content-Length: " + std::to_string(announced) + "\r\n";
    if (!keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// A body without length that runs until the client goes away or the cap.
template <class Stream>
void write_endless(Stream& stream, const Reply& reply, boost::system::error_code& ec) {
    // Builds a block of at least 64 KiB from repeated copies of the body, or of "x" when the body
    // is empty; a 100-byte body takes 656 copies, making 65600 bytes.
    std::string block;
    while (block.size() < 64 * 1024) block += reply.body.empty() ? std::string("x") : reply.body;
    // Stops on the first write error, such as the client closing, or once kEndlessCap bytes have
    // gone out, rounded up to whole blocks.
    for (std::size_t sent = 0; !ec && sent < kEndlessCap; sent += block.size())
        asio::write(stream, asio::buffer(block), ec);
}

}  // namespace

// Returns every value of a header whose name matches case-insensitively, in arrival order, or an
// empty vector when there is none.
std::vector<std::string> Request::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) out.push_back(value);
    return out;
}

// Returns the header names as they were sent, repeats included, so the order in which a client
// sent them can be checked.
std::vector<std::string> Request::names() const {
    std::vector<std::string> out;
    for (const auto& header : headers) out.push_back(header.first);
    return out;
}

// Binds to loopback only; port 0 lets the system pick a free port, which getsockname reads back
// into port_ before the accept thread starts.
Server::Server(std::optional<TestCertificate> tls, std::uint16_t port) : tls_(std::move(tls)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

// stopping_ is set under the lock before any shutdown. accept_loop then sees it when its blocked
// accept fails, and stalled or hanging replies wake from stopped_cv_. Shutting down the open
// sockets makes blocked reads fail, so the connection threads return.
Server::~Server() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    stopped_cv_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    // Joined only after the acceptor has ended, so no thread is added meanwhile. They are swapped
    // out and joined without the lock, because each serve takes mutex_ as it finishes.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

std::string Server::base_url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// Answers every matching request with a copy of one fixed reply.
void Server::on(std::string method, std::string path, Reply reply) {
    on(std::move(method), std::move(path),
       Handler([reply = std::move(reply)](const Request&) { return reply; }));
}

void Server::on(std::string method, std::string path, std::vector<Reply> script) {
    if (script.empty()) throw std::invalid_argument("empty script");
    // The cursor is shared by every copy of the handler. Once the script runs out, its last reply
    // repeats: with replies A and B, the third request also gets B.
    auto state = std::make_shared<std::pair<std::vector<Reply>, std::size_t>>(std::move(script), 0);
    on(std::move(method), std::move(path), Handler([state](const Request&) {
           auto& [replies, next] = *state;
           const Reply& reply = replies[std::min(next, replies.size() - 1)];
           ++next;
           return reply;
       }));
}

// A later registration for the same method and path replaces the earlier one.
void Server::on(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

void Server::on_websocket(std::string path, WsHandler handler) {
    std::lock_guard lock(mutex_);
    ws_routes_[std::move(path)] = std::move(handler);
}

void Server::on_replied(ReplyObserver observer) {
    std::lock_guard lock(mutex_);
    replied_ = std::move(observer);
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Returns the requests from index first onwards; a caller passes the count it has already seen and
// gets none past the end.
std::vector<Request> Server::requests_from(std::size_t first) const {
    std::lock_guard lock(mutex_);
    if (first >= requests_.size()) return {};
    return {requests_.begin() + static_cast<std::ptrdiff_t>(first), requests_.end()};
}

std::vector<Request> Server::requests_to(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const auto& r : requests_)
        if (r.path == path) out.push_back(r);
    return out;
}

// Takes mutex_ after each accept, so a connection accepted during shutdown is closed instead of
// served; outside shutdown, a failed accept is simply retried.
void Server::accept_loop() {
    for (;;) {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) continue;
        // Recorded so that the destructor can shut this socket down and unblock its thread.
        open_fds_.push_back(fd);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

// The handler is copied out and called without the lock, so a slow handler does not hold up other
// connections.
std::optional<Reply> Server::reply_for(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto it = routes_.find({request.method, request.path});
        if (it == routes_.end()) return std::nullopt;
        handler = it->second;
    }
    return handler(request);
}

// Errors in assigning the socket, loading the key or the TLS handshake skip serving. In every case
// the fd leaves open_fds_ under the lock before the socket is closed, so the destructor cannot
// shut down an fd that is already closed.
void Server::serve(int fd) {
    asio::io_context ioc;
    asio::ip::tcp::socket socket(ioc);
    boost::system::error_code ec;
    socket.assign(asio::ip::tcp::v4(), fd, ec);
    if (!ec) {
        if (tls_) {
            ssl::context context(ssl::context::tls_server);
            context.use_certificate_chain(asio::buffer(tls_->certificate_pem), ec);
            if (!ec)
                context.use_private_key(asio::buffer(tls_->private_key_pem), ssl::context::pem, ec);
            ssl::stream<asio::ip::tcp::socket&> stream(socket, context);
            if (!ec) stream.handshake(ssl::stream_base::server, ec);
            if (!ec) serve_stream(stream);
        } else {
            serve_stream(socket);
        }
    }
    std::lock_guard lock(mutex_);
    std::erase(open_fds_, fd);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

template <class Stream>
void Server::serve_stream(Stream& stream) {
    boost::system::error_code ec;
    beast::flat_buffer buffer;
    while (!ec) {
        // The request's first bytes are read here, so that their arrival is timed.
        if (buffer.size() == 0) buffer.commit(stream.read_some(buffer.prepare(16 * 1024), ec));
        if (ec) break;
        const auto first_byte = std::chrono::steady_clock::now();
        RecordingParser parser;
        // Accepts bodies of up to 64 MiB; a larger body fails the read and ends the connection.
        parser.body_limit(64 * 1024 * 1024);
        http::read(stream, buffer, parser, ec);
        if (ec) break;
        const Request request = parser.request;
        {
            std::lock_guard lock(mutex_);
            // Recorded before routing, so upgrades and 404s appear in requests() too.
            requests_.push_back(request);
        }

        WsHandler ws_handler;
        // Only an upgrade to a registered WebSocket path is switched; an upgrade to any other path
        // falls through to the HTTP routes.
        if (parser.upgrade()) {
            std::lock_guard lock(mutex_);
            if (const auto it = ws_routes_.find(request.path); it != ws_routes_.end())
                ws_handler = it->second;
        }
        if (ws_handler) {
            // Beast's accept takes a request message, so one is rebuilt from the recorded method,
            // target and headers, in their order.
            http::request<http::empty_body> upgrade;
            upgrade.method_string(request.method);
            upgrade.target(request.target);
            upgrade.version(11);
            for (const auto& [name, value] : request.headers) upgrade.insert(name, value);
            websocket::stream<Stream&> ws(stream);
            ws.accept(upgrade, ec);
            if (!ec) {
                BasicWsPeer<websocket::stream<Stream&>> peer(ws);
                ws_handler(peer);
            }
            // The connection ends once the WebSocket handler returns, whether or not the accept
            // succeeded.
            return;
        }

        const Reply reply = reply_for(request).value_or(Reply::with(404, "no route"));
        const auto hold_until_stopped = [this] {
            std::unique_lock lock(mutex_);
            stopped_cv_.wait(lock, [this] { return stopping_; });
        };
        // A hanging reply writes nothing and holds the connection until the server is destroyed.
        if (reply.hang) {
            hold_until_stopped();
            return;
        }
        // Read before the reply is serialized, because it decides whether a Connection: close
        // header is added and whether the loop goes on.
        const bool keep_alive = parser.keep_alive();
        const std::string bytes = serialize(reply, keep_alive);
        // Timed as the whole reply goes to the socket: the client it wakes may
        // take this processor before the write returns.
        const auto reply_end = std::chrono::steady_clock::now();
        asio::write(stream, asio::buffer(bytes), ec);
        if (!ec) {
            ReplyObserver observer;
            {
                std::lock_guard lock(mutex_);
                // The observer is copied under the lock and called outside it, only after a
                // successful write, with the times of the first byte and of the reply.
                observer = replied_;
            }
            if (observer) observer(request, first_byte, reply_end);
        }
        // After the overstated length, the connection is held open so that the missing bytes never
        // arrive and the client is never told that the reply ended.
        if (reply.stall) {
            hold_until_stopped();
            return;
        }
        if (reply.endless) {
            write_endless(stream, reply, ec);
            return;
        }
        if (!keep_alive) return;
    }
}

}  // namespace ostrelin::fake
