#pragma once
// In-process fake DXtrade server for tests: HTTP (or HTTPS with a test
// certificate) on 127.0.0.1 with a port chosen by the system, scripted replies per method and path,
// WebSocket upgrades handed to a scripted peer, and a record of every request exactly as it arrived
// (header names as sent, in order, repeats kept).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/dxtrade/test_certificate.hpp"
#include "fakes/dxtrade/ws_peer.hpp"

namespace ostrelin::fake {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // target without the query
    HeaderList headers;
    std::string body;

    // Values of the named header (any case), in the order sent.
    std::vector<std::string> values(std::string_view name) const;
    // Header names in the order sent.
    std::vector<std::string> names() const;
};

struct Reply {
    int status = 200;
    HeaderList headers;  // sent in this order; Set-Cookie may repeat
    std::string body;
    bool gzip = false;  // send the body gzip-encoded with Content-Encoding: gzip
    bool hang = false;  // read the request and never answer (until the server stops)
    // Send the headers, then repeat body without end until the client hangs
    // up (capped at kEndlessCap bytes so a client that keeps everything
    // cannot exhaust the machine).
    bool endless = false;
    // Send the headers, announcing a body longer than body, then body, then
    // nothing more until the server stops: a reply that never ends.
    bool stall = false;

    static Reply with(int status, std::string body, HeaderList headers = {}) {
        return Reply{status, std::move(headers), std::move(body)};
    }
};

inline constexpr std::size_t kEndlessCap = 256 * 1024 * 1024;

using Handler = std::function<Reply(const Request&)>;
using WsHandler = std::function<void(WsPeer&)>;
// Told of each reply once its last byte is written: the request, when its first
// bytes were read and when the whole reply went to the socket.
using ReplyObserver = std::function<void(const Request&, std::chrono::steady_clock::time_point,
                                         std::chrono::steady_clock::time_point)>;

class Server {
public:
    // Plain HTTP, or TLS with the given certificate; port 0 lets the system choose.
    explicit Server(std::optional<TestCertificate> tls = std::nullopt, std::uint16_t port = 0);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>", or "https://..." with TLS.
    std::string base_url() const;

    // Every request to method + path gets the reply.
    void on(std::string method, std::string path, Reply reply);
    // Requests get the replies in order; the last one repeats.
    void on(std::string method, std::string path, std::vector<Reply> script);
    void on(std::string method, std::string path, Handler handler);
    // A WebSocket upgrade request to path is accepted and handed to handler on
    // the connection's own thread; the connection closes when it returns.
    void on_websocket(std::string path, WsHandler handler);
    // Runs on the connection's thread after each reply (not after upgrades).
    void on_replied(ReplyObserver observer);

    // Every request received so far (WebSocket upgrade requests included).
    std::vector<Request> requests() const;
    // The requests received after the first `first`.
    std::vector<Request> requests_from(std::size_t first) const;
    std::vector<Request> requests_to(std::string_view path) const;

private:
    void accept_loop();
    void serve(int fd);
    template <class Stream>
    void serve_stream(Stream& stream);
    std::optional<Reply> reply_for(const Request& request);

    mutable std::mutex mutex_;
    std::condition_variable stopped_cv_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::map<std::string, WsHandler> ws_routes_;
    ReplyObserver replied_;
    std::vector<Request> requests_;
    std::vector<int> open_fds_;
    std::vector<std::thread> threads_;

    std::optional<TestCertificate> tls_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
};

}  // namespace ostrelin::fake
