#include "net/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "debug_log.hpp"
#include "net/stop.hpp"
#include "util/utf8.hpp"

namespace ostrelin::net {

namespace {

constexpr int kMaxJsonDepth = 128;

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool has_header(const Headers& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const auto& h) { return iequals(h.first, name); });
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The header block of the reply being received; a new status line (an interim
// 1xx reply) starts it afresh.
struct Reception {
    Headers headers;
    bool headers_complete = false;
    std::string body;
    // The body passed kMaxTextBody and the transfer was stopped there.
    bool body_too_long = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& rx = *static_cast<Reception*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        rx.headers.clear();
        rx.headers_complete = false;
    } else if (trim(line).empty()) {
        rx.headers_complete = true;
    } else if ((line.front() == ' ' || line.front() == '\t') && !rx.headers.empty()) {
        rx.headers.back().second += ' ';
        rx.headers.back().second += trim(line);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        rx.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

// Stops the transfer once the body passes the limit, so an endless reply
// never grows beyond it in memory.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& rx = *static_cast<Reception*>(user);
    const size_t bytes = size * count;
    if (bytes > kMaxTextBody - rx.body.size()) {
        rx.body_too_long = true;
        return 0;
    }
    rx.body.append(data, bytes);
    return bytes;
}

// A non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stop_requested(*static_cast<const std::stop_token*>(user)) ? 1 : 0;
}

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// Appends one header line; an empty value needs curl's "Name;" form, since
// "Name:" would remove the header instead of sending it empty.
bool append_header(Slist& list, std::string_view name, std::string_view value) {
    const std::string line =
        value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) return false;
    list.release();
    list.reset(next);
    return true;
}

bool append_raw(Slist& list, const char* line) {
    curl_slist* next = curl_slist_append(list.get(), line);
    if (next == nullptr) return false;
    list.release();
    list.reset(next);
    return true;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// POST and PUT always carry a body, an empty one when the caller gives none.
bool sends_body(Method method, const std::optional<Body>& body) {
    return body.has_value() || method == Method::Post || method == Method::Put;
}

// The caller's header lines, then a Content-Type when they name none, blanks
// for libcurl's own defaults, and the stored cookies last; nothing when
// memory ran out.
std::optional<Slist> header_list(const Headers& headers, const std::optional<Body>& body,
                                 bool with_body, const std::string& cookie) {
    Slist list;
    bool built = true;
    for (const auto& [name, value] : headers) built = built && append_header(list, name, value);
    if (!has_header(headers, "Content-Type")) {
        if (body) built = built && append_header(list, "Content-Type", body->content_type);
        else if (with_body) built = built && append_raw(list, "Content-Type:");
    }
    // libcurl's own Accept and Accept-Encoding would go beyond the
    // caller's set; decoding stays on through CURLOPT_ACCEPT_ENCODING.
    if (!has_header(headers, "Accept")) built = built && append_raw(list, "Accept:");
    if (!has_header(headers, "Accept-Encoding"))
        built = built && append_raw(list, "Accept-Encoding:");
    built = built && append_raw(list, "Expect:");
    if (!cookie.empty()) built = built && append_header(list, "Cookie", cookie);
    if (!built) return std::nullopt;
    return list;
}

// What one hop received.
struct Reply {
    int status = 0;
    Headers headers;
    std::string body;
    std::optional<std::string> body_error;
};

// The reply of a finished transfer. A transfer that broke after the final
// reply's headers leaves that reply standing, with its body read failed; one
// that a stop ended is a failure whatever it had received.
std::expected<Reply, Failure> reply_of(CURLcode rc, long status, const char* errbuf, Reception rx,
                                       bool request_sent) {
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        return std::unexpected(
            Failure{fmt::format("aborted: {}", stop_reason()), std::nullopt, true, request_sent});
    std::optional<std::string> body_error;
    if (rc != CURLE_OK) {
        std::string description = curl_easy_strerror(rc);
        if (errbuf[0] != '\0') description = fmt::format("{}: {}", description, errbuf);
        if (rx.body_too_long)
            description = fmt::format("response body exceeds the limit of {} bytes", kMaxTextBody);
        if (!rx.headers_complete || status < 200 || is_redirect(static_cast<int>(status)))
            return std::unexpected(
                Failure{std::move(description), std::nullopt, false, request_sent});
        body_error = std::move(description);
        rx.body.clear();
    }
    return Reply{static_cast<int>(status), std::move(rx.headers), std::move(rx.body),
                 std::move(body_error)};
}

// Where a redirect points, when the reply is one and names a Location.
std::optional<std::string_view> redirect_location(const Reply& reply) {
    if (!is_redirect(reply.status)) return std::nullopt;
    const auto location = std::ranges::find_if(
        reply.headers, [](const auto& h) { return iequals(h.first, "Location"); });
    if (location == reply.headers.end()) return std::nullopt;
    return location->second;
}

// A 303, and a 301 or 302 answering a POST, send the next hop as a GET
// without body.
bool redirect_turns_into_get(int status, Method method) {
    return status == 303 || ((status == 301 || status == 302) && method == Method::Post);
}

// A redirect answer the agent does not follow; the request reached the
// server that gave it.
Failure refused_redirect(std::string description) {
    Failure failure{std::move(description), std::nullopt};
    failure.request_sent = true;
    failure.redirect_refused = true;
    return failure;
}

// The last hop's reply; an error status makes it a failure that keeps the reply.
HttpResult final_result(const std::string& url, Reply reply) {
    Response response(reply.status, url, std::move(reply.headers), std::move(reply.body),
                      std::move(reply.body_error));
    if (reply.status >= 400) {
        std::string description = fmt::format("{}: status code {}", url, reply.status);
        return std::unexpected(Failure{std::move(description), std::move(response)});
    }
    return response;
}

}  // namespace

// ---- Response ----------------------------------------------------------------

Response::Response(int status, std::string url, Headers headers, std::string body,
                   std::optional<std::string> body_error)
    : status_(status),
      url_(std::move(url)),
      headers_(std::move(headers)),
      body_(std::move(body)),
      body_error_(std::move(body_error)) {}

std::vector<std::string> Response::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers_)
        if (iequals(key, name)) values.push_back(value);
    return values;
}

Result<std::string> Response::text() const {
    if (body_error_) return fail(Error::io(*body_error_));
    return lossy_utf8(body_);
}

Result<nlohmann::json> Response::json() const {
    if (body_error_) return fail(Error::io(*body_error_));
    struct TooDeep {};
    try {
        return nlohmann::json::parse(body_,
                                     [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                                         if (depth >= kMaxJsonDepth) throw TooDeep{};
                                         return true;
                                     });
    } catch (const TooDeep&) {
        return fail(Error::io(
            fmt::format("Failed to read JSON: nesting deeper than {} levels", kMaxJsonDepth)));
    } catch (const nlohmann::json::exception& e) {
        return fail(Error::io(fmt::format("Failed to read JSON: {}", e.what())));
    }
}

// ---- Failure -----------------------------------------------------------------

HttpFailure Failure::to_http_failure() const {
    HttpFailure out;
    out.description = description;
    if (response) {
        out.status = response->status();
        out.url = response->url();
        if (auto text = response->text()) out.body = std::move(*text);
    }
    return out;
}

Error Failure::to_error() const { return Error::from_http(to_http_failure()); }

// ---- Agent -------------------------------------------------------------------

struct Agent::Impl {
    CURL* easy = nullptr;
    // Runs the easy handle so that its progress callback, which ends a
    // stopped transfer, is called every kQuitPoll; curl_easy_perform calls it
    // about once a second while the server is silent. Keeps the connections.
    CURLM* multi = nullptr;
    AgentOptions options;
    CookieStore cookies;
    // The last request's header lines and what they were built from: an
    // order's pre-check and the order itself send the same ones.
    struct HeaderLines {
        Headers headers;
        std::optional<std::string> content_type;
        bool with_body = false;
        std::string cookie;
        Slist list;
    };
    std::optional<HeaderLines> last_lines;

    ~Impl() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    HttpResult send(Method method, std::string_view url, const Headers& headers,
                    const std::optional<Body>& body, const WhileWaiting& while_waiting);
    // One request without following a redirect, within remaining.
    std::expected<Reply, Failure> transfer(Method method, const std::string& url,
                                           const UrlParts& parts, const Headers& headers,
                                           const std::optional<Body>& body,
                                           std::chrono::milliseconds remaining,
                                           const WhileWaiting*& while_waiting);
    // The options every request of the agent shares, set once.
    void set_fixed_options();
    void set_transfer_options(const std::string& url, std::chrono::milliseconds remaining,
                              Reception& rx, char* errbuf, curl_slist* header_lines);
    // Null when memory ran out.
    curl_slist* header_lines(const Headers& headers, const std::optional<Body>& body,
                             bool with_body, std::string cookie);
    void set_method(Method method, const std::optional<Body>& body);
    // Runs the transfer set up on the easy handle to its end; while_waiting
    // once the transfer has waited a poll period for nothing, then null.
    std::expected<CURLcode, Failure> perform(const WhileWaiting*& while_waiting);
    void store_cookies(const UrlParts& parts, const Headers& reply_headers);
};

Agent::Agent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Agent::Agent(Agent&&) noexcept = default;
Agent& Agent::operator=(Agent&&) noexcept = default;
Agent::~Agent() = default;

Result<Agent> Agent::create(AgentOptions options) {
    global_init();
    auto impl = std::make_unique<Impl>();
    impl->easy = curl_easy_init();
    impl->multi = curl_multi_init();
    if (impl->easy == nullptr || impl->multi == nullptr)
        return fail(Error::http("could not create an HTTP client handle"));
    impl->options = std::move(options);
    impl->set_fixed_options();
    return Agent(std::move(impl));
}

HttpResult Agent::send(Method method, std::string_view url, const Headers& headers,
                       const std::optional<Body>& body, const WhileWaiting& while_waiting) {
    return impl_->send(method, url, headers, body, while_waiting);
}

HttpResult Agent::Impl::send(Method method, std::string_view first_url, const Headers& headers,
                             const std::optional<Body>& first_body,
                             const WhileWaiting& while_waiting) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + options.timeout;
    const auto origin = parse_url(first_url);
    if (!origin || (origin->scheme != "http" && origin->scheme != "https"))
        return std::unexpected(Failure{fmt::format("invalid URL: {}", first_url), std::nullopt});
    std::string url(first_url);
    UrlParts parts = *origin;
    static const std::optional<Body> kNoBody;
    const std::optional<Body>* body = &first_body;
    const WhileWaiting* work = while_waiting ? &while_waiting : nullptr;

    for (int hop = 0;; ++hop) {
        // A redirect's earlier hops reached the server.
        if (stop_requested(options.stop))
            return std::unexpected(
                Failure{fmt::format("aborted: {}", stop_reason()), std::nullopt, true, hop > 0});
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        if (remaining.count() <= 0)
            return std::unexpected(Failure{
                fmt::format("Timeout was reached: no reply within {} ms", options.timeout.count()),
                std::nullopt, false, hop > 0});

        auto reply = transfer(method, url, parts, headers, *body, remaining, work);
        if (!reply) {
            reply.error().request_sent = reply.error().request_sent || hop > 0;
            return std::unexpected(std::move(reply.error()));
        }
        store_cookies(parts, reply->headers);

        const auto location = redirect_location(*reply);
        if (!location) return final_result(url, std::move(*reply));
        // The caller's headers (its session cookies, its CSRF token) and the
        // body (credentials, an order) go to the server they were meant for
        // or nowhere: the target is checked as parsed parts, and what goes
        // out is rebuilt from those parts.
        const std::string target = resolve_location(parts, *location);
        const auto next = parse_url(target);
        if (!next || !same_origin(*next, *origin))
            return std::unexpected(refused_redirect(
                fmt::format("Redirect to {} refused: not the configured server", target)));
        if (hop >= options.max_redirects)
            return std::unexpected(refused_redirect(
                fmt::format("Maximum ({}) redirects followed", options.max_redirects)));
        parts = *next;
        url = parts.text();
        if (redirect_turns_into_get(reply->status, method)) {
            method = Method::Get;
            body = &kNoBody;
        }
    }
}

std::expected<Reply, Failure> Agent::Impl::transfer(Method method, const std::string& url,
                                                    const UrlParts& parts, const Headers& headers,
                                                    const std::optional<Body>& body,
                                                    std::chrono::milliseconds remaining,
                                                    const WhileWaiting*& while_waiting) {
    curl_slist* lines = header_lines(headers, body, sends_body(method, body),
                                     cookies.header_for(parts, CookieStore::Clock::now()));
    if (lines == nullptr)
        return std::unexpected(Failure{"out of memory building the request", std::nullopt});

    Reception rx;
    char errbuf[CURL_ERROR_SIZE] = {};
    set_transfer_options(url, remaining, rx, errbuf, lines);
    set_method(method, body);
    const auto rc = perform(while_waiting);
    // The buffer is this call's; libcurl must not write to it later.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (!rc) return std::unexpected(rc.error());
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    long request_bytes = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_bytes);
    return reply_of(*rc, status, errbuf, std::move(rx), request_bytes > 0);
}

std::expected<CURLcode, Failure> Agent::Impl::perform(const WhileWaiting*& while_waiting) {
    if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK)
        return std::unexpected(Failure{curl_multi_strerror(added), std::nullopt});
    CURLMcode mc = CURLM_OK;
    for (int running = 1;;) {
        mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK || running == 0) break;
        int events = 0;
        mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(kQuitPoll.count()), &events);
        if (mc != CURLM_OK) break;
        if (events == 0 && while_waiting != nullptr) (*std::exchange(while_waiting, nullptr))();
    }
    CURLcode rc = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) rc = message->data.result;
    curl_multi_remove_handle(multi, easy);
    if (mc != CURLM_OK) return std::unexpected(Failure{curl_multi_strerror(mc), std::nullopt});
    return rc;
}

void Agent::Impl::set_fixed_options() {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file->c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &options.stop);
}

void Agent::Impl::set_transfer_options(const std::string& url, std::chrono::milliseconds remaining,
                                       Reception& rx, char* errbuf, curl_slist* header_lines) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(remaining, options.connect_timeout).count()));
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &rx);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &rx);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_lines);
}

curl_slist* Agent::Impl::header_lines(const Headers& headers, const std::optional<Body>& body,
                                      bool with_body, std::string cookie) {
    std::optional<std::string> content_type;
    if (body) content_type = body->content_type;
    if (last_lines && last_lines->headers == headers && last_lines->content_type == content_type &&
        last_lines->with_body == with_body && last_lines->cookie == cookie)
        return last_lines->list.get();
    last_lines.reset();
    auto list = header_list(headers, body, with_body, cookie);
    if (!list) return nullptr;
    last_lines = HeaderLines{headers, std::move(content_type), with_body, std::move(cookie),
                             std::move(*list)};
    return last_lines->list.get();
}

// Every method option is set each time: the handle keeps an earlier request's.
// Clearing the body makes a POST, so GET comes after it.
void Agent::Impl::set_method(Method method, const std::optional<Body>& body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    const char* custom = nullptr;
    if (method == Method::Put) custom = "PUT";
    if (method == Method::Delete) custom = "DELETE";
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom);
    if (!sends_body(method, body)) return;
    // libcurl reads the data during the transfer, so it must outlive it.
    static const std::string kEmpty;
    const std::string& data = body ? body->data : kEmpty;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data.c_str());
}

void Agent::Impl::store_cookies(const UrlParts& parts, const Headers& reply_headers) {
    const auto now = CookieStore::Clock::now();
    for (const auto& [name, value] : reply_headers) {
        if (!iequals(name, "Set-Cookie")) continue;
        const auto refused = cookies.store(parts, value, now);
        if (refused && options.log != nullptr)
            write_debug_line(*options.log, cookie_refusal_text(*refused));
    }
}

}  // namespace ostrelin::net
