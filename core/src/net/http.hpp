#pragma once
// Blocking HTTP(S) client over libcurl: one easy handle per agent, connections
// kept alive, TLS verified against the system CA store, compressed replies
// decoded, redirects followed by hand: only to the server the request was for
// (the caller's headers carry its session), and so that the agent's own
// cookie store sees every hop's Set-Cookie and the next hop gets its Cookie line.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "log_sink.hpp"
#include "net/cookie_store.hpp"

namespace ostrelin::net {

// Header lines in the order they are sent or were received; names may repeat.
using Headers = std::vector<std::pair<std::string, std::string>>;

enum class Method { Get, Post, Put, Delete };

// A reply body is received up to this many bytes; a longer one stops the
// transfer and reads as a failed body read.
inline constexpr std::size_t kMaxTextBody = 10 * 1024 * 1024;

class Response {
public:
    Response(int status, std::string url, Headers headers, std::string body,
             std::optional<std::string> body_error = std::nullopt);

    int status() const { return status_; }
    // The URL that gave this reply, after redirects.
    const std::string& url() const { return url_; }
    const Headers& headers() const { return headers_; }
    // Every value of the named header, in the order received; the name is
    // matched without regard to case.
    std::vector<std::string> header_values(std::string_view name) const;

    // The raw body bytes; empty when the body read failed.
    const std::string& body() const { return body_; }
    // Why reading the body failed (the connection broke, the deadline passed
    // after the headers had arrived, or the body passed kMaxTextBody), if it did.
    const std::optional<std::string>& body_error() const { return body_error_; }

    // The body as UTF-8 text, invalid sequences replaced. A failed body read
    // is an Io error.
    Result<std::string> text() const;
    // The body as one JSON value; a failed read or an unreadable body is an Io
    // error ("Failed to read JSON: {}" for the latter).
    Result<nlohmann::json> json() const;

private:
    int status_;
    std::string url_;
    Headers headers_;
    std::string body_;
    std::optional<std::string> body_error_;
};

// A failed request: a transport failure (no reply) or a reply with an error
// status (400 or more), whose status, URL and body stay readable.
struct Failure {
    std::string description;
    std::optional<Response> response;
    // A quit or the agent's stop ended the request.
    bool stopped = false;
    // Some of the request's bytes had gone out when it ended: the server may
    // act on it.
    bool request_sent = false;
    // The server answered with a redirect the agent would not follow (to
    // another server, or one too many): an answer, not a lost reply.
    bool redirect_refused = false;

    bool is_status() const { return response.has_value(); }
    // The request went out and no answer came back (the connection broke,
    // the deadline passed): the server may have acted on it.
    bool unanswered() const {
        return request_sent && !stopped && !is_status() && !redirect_refused;
    }
    HttpFailure to_http_failure() const;
    // Error::from_http over this failure.
    Error to_error() const;
};

using HttpResult = std::expected<Response, Failure>;

struct AgentOptions {
    std::string user_agent;
    // Overall deadline of one request: resolving, connecting, every redirect
    // hop and the whole body.
    std::chrono::milliseconds timeout{30'000};
    std::chrono::milliseconds connect_timeout{30'000};
    // Redirects are followed only to the scheme, host and port of the
    // request's own URL, and at most this many times; any other is refused
    // before a byte goes to it.
    int max_redirects = 3;
    // A CA bundle to trust instead of the system store (tests with their own CA).
    std::optional<std::string> ca_file;
    // Where a Set-Cookie the store refuses is said, as a debug line; nowhere
    // when null.
    LogSink* log = nullptr;
    // Requests end early once it is requested (and on a quit request): the
    // connection they serve is being torn down.
    std::stop_token stop;
};

// Body of a request and the Content-Type sent with it when the caller's
// headers name none.
struct Body {
    std::string data;
    std::string content_type;

    static Body text(std::string data) { return {std::move(data), "text/plain; charset=utf-8"}; }
    // data is JSON text already.
    static Body json(std::string data) { return {std::move(data), "application/json"}; }
};

// Work a caller must do for a request anyway (its log lines), done while a
// slow server holds the request rather than on the way to a quick one.
using WhileWaiting = std::function<void()>;

// Not thread-safe: one agent serves one thread at a time.
class Agent {
public:
    static Result<Agent> create(AgentOptions options);

    Agent(Agent&&) noexcept;
    Agent& operator=(Agent&&) noexcept;
    ~Agent();

    // Sends one request with the caller's headers in the caller's order, then
    // the agent's own Cookie line when a stored cookie matches the URL. Beyond
    // them only Host, User-Agent and Content-Length go out: no Accept or
    // Accept-Encoding unless the caller sets one. A POST without a body is
    // sent with Content-Length 0. A redirect to another server fails with
    // "Redirect to {url} refused: not the configured server". A stop ends the
    // request within kQuitPoll;
    // one requested before it starts sends nothing. while_waiting runs at
    // most once, when the request has waited kQuitPoll with nothing arriving;
    // whether it ran is the caller's to note.
    HttpResult send(Method method, std::string_view url, const Headers& headers,
                    const std::optional<Body>& body = std::nullopt,
                    const WhileWaiting& while_waiting = {});

    HttpResult get(std::string_view url, const Headers& headers) {
        return send(Method::Get, url, headers);
    }

private:
    struct Impl;
    explicit Agent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostrelin::net
