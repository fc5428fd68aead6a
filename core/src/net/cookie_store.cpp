/*
 * Turns Set-Cookie header values into stored cookies and builds the Cookie header for later
 * requests. store splits the name=value pair from its attributes and hands the pair to
 * cookie_fault, returning a refusal when that names a fault. It then resolves domain, path and
 * expiry, with Max-Age taking precedence over Expires, and replaces, removes or appends the entry
 * in cookies_. Each store that gets this far takes a number from next_sequence_. created survives
 * a replacement and orders the header, while last_set chooses which cookie is evicted past
 * kMaxCookies. header_for filters the cookies by expiry, scheme, domain and path, then orders
 * them.
 */
#include "net/cookie_store.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace ostrelin::net {

namespace {

// Strips only spaces and tabs; text that is all blanks gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_ip_literal(std::string_view host) {
    if (host.starts_with('[')) return true;
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The suffix must follow a dot: "a.example.com" matches "example.com", but "myexample.com" does
// not, since the character before the suffix is 'y'.
bool domain_matches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return !is_ip_literal(host) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// Cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx". The index on the last line
// is in range because the paths differ and request_path starts with cookie_path, so it is longer.
bool path_matches(std::string_view request_path, std::string_view cookie_path) {
    if (request_path == cookie_path) return true;
    if (!request_path.starts_with(cookie_path)) return false;
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

// Gives the directory of the request path: "/a/b/c" gives "/a/b", while "/a", "" or "x" give "/".
std::string default_path(std::string_view request_path) {
    const auto slash = request_path.rfind('/');
    if (!request_path.starts_with('/') || slash == 0 || slash == std::string_view::npos) return "/";
    return std::string(request_path.substr(0, slash));
}

using Clock = CookieStore::Clock;

// A lifetime past what the clock's time point holds (about the year 2262 with
// nanosecond ticks) is kept as the largest time it holds, not wrapped around.
Clock::time_point saturating_add(Clock::time_point now, std::chrono::seconds lifetime) {
    using std::chrono::seconds;
    // The headroom is floored to whole seconds, so now + lifetime cannot overflow the time point.
    if (lifetime >= std::chrono::floor<seconds>(Clock::time_point::max() - now))
        return Clock::time_point::max();
    return now + lifetime;
}

Clock::time_point from_time_t_saturating(time_t when) {
    using std::chrono::seconds;
    const seconds since_epoch(when);
    // Converting a time_t beyond the clock's range would overflow, so it is clamped to max or min
    // instead.
    if (since_epoch >= std::chrono::floor<seconds>(Clock::time_point::max().time_since_epoch()))
        return Clock::time_point::max();
    if (since_epoch <= std::chrono::ceil<seconds>(Clock::time_point::min().time_since_epoch()))
        return Clock::time_point::min();
    return Clock::from_time_t(when);
}

std::optional<long long> parse_max_age(std::string_view text) {
    if (text.empty() ||
        !(text.front() == '-' || std::isdigit(static_cast<unsigned char>(text.front()))))
        return std::nullopt;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text rejects the value, e.g. "10s". An out-of-range number still consumes every
    // digit, so it passes this check.
    if (ptr != text.data() + text.size()) return std::nullopt;
    // A number too large for the type is a cookie that lives "forever".
    if (ec == std::errc::result_out_of_range) return text.front() == '-' ? -1 : 1LL << 40;
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

// The attributes after a Set-Cookie's name=value, the later of a repeated
// one winning.
struct CookieAttributes {
    std::optional<Clock::time_point> expires;
    std::optional<Clock::time_point> max_age;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    bool secure = false;
};

void read_attribute(CookieAttributes& out, std::string_view key, std::string_view value,
                    Clock::time_point now) {
    if (iequals(key, "expires")) {
        const std::string date(value);
        // curl_getdate gives -1 for a date it cannot read; the attribute is then ignored and any
        // earlier Expires stays.
        const time_t parsed = curl_getdate(date.c_str(), nullptr);
        if (parsed != -1) out.expires = from_time_t_saturating(parsed);
    } else if (iequals(key, "max-age")) {
        const std::optional<long long> seconds = parse_max_age(value);
        if (!seconds) return;
        // Zero or a negative Max-Age sets the earliest time point, so the cookie is already
        // expired when stored.
        out.max_age = *seconds <= 0 ? Clock::time_point::min()
                                    : saturating_add(now, std::chrono::seconds(*seconds));
    } else if (iequals(key, "domain")) {
        std::string_view domain = value;
        // ".Example.com" becomes "example.com"; a lone "." leaves no domain attribute.
        if (domain.starts_with('.')) domain.remove_prefix(1);
        if (!domain.empty()) out.domain = lower(domain);
    } else if (iequals(key, "path")) {
        // A Path not starting with '/' is ignored, so the default path applies.
        if (value.starts_with('/')) out.path = std::string(value);
    } else if (iequals(key, "secure")) {
        out.secure = true;
    }
}

CookieAttributes read_attributes(std::string_view attrs, Clock::time_point now) {
    CookieAttributes out;
    while (!attrs.empty()) {
        const auto semi = attrs.find(';');
        const std::string_view attr = attrs.substr(0, semi);
        attrs = semi == std::string_view::npos ? std::string_view{} : attrs.substr(semi + 1);
        const auto attr_eq = attr.find('=');
        const std::string_view key = trim(attr.substr(0, attr_eq));
        // An attribute without '=' such as "Secure" gets an empty value; unknown keys fall through
        // read_attribute unused.
        const std::string_view value =
            attr_eq == std::string_view::npos ? "" : trim(attr.substr(attr_eq + 1));
        read_attribute(out, key, value, now);
    }
    return out;
}

}  // namespace

std::optional<RefusedCookie> CookieStore::store(const UrlParts& url, std::string_view set_cookie,
                                                Clock::time_point now) {
    // A pair without '=' drops the whole header with no refusal reported.
    std::string_view pair = set_cookie.substr(0, set_cookie.find(';'));
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    Cookie cookie;
    cookie.name = std::string(trim(pair.substr(0, eq)));
    cookie.value = std::string(trim(pair.substr(eq + 1)));
    if (const auto fault = cookie_fault(cookie.name, cookie.value))
        return RefusedCookie{std::move(cookie.name), *fault};

    const CookieAttributes attributes = read_attributes(
        pair.size() < set_cookie.size() ? set_cookie.substr(pair.size() + 1) : "", now);
    cookie.secure = attributes.secure;
    const std::optional<std::string>& domain_attr = attributes.domain;
    if (domain_attr) {
        // A Domain that does not cover the request host discards the cookie silently, with no
        // refusal returned.
        if (!domain_matches(url.bare_host(), *domain_attr)) return std::nullopt;
        cookie.domain = *domain_attr;
        cookie.host_only = false;
    } else {
        // Without a Domain attribute host_only stays true, so only this exact host receives the
        // cookie.
        cookie.domain = url.bare_host();
    }
    cookie.path = attributes.path ? *attributes.path : default_path(url.path);
    cookie.expires = attributes.max_age ? attributes.max_age : attributes.expires;

    const auto same = std::ranges::find_if(cookies_, [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    // A cookie with no expiry is a session cookie and never counts as expired here.
    const bool expired = cookie.expires && *cookie.expires <= now;
    cookie.last_set = next_sequence_++;
    if (same != cookies_.end()) {
        if (expired) {
            cookies_.erase(same);
        } else {
            // Keeping the original created value leaves a replaced cookie in its old place in the
            // header order.
            cookie.created = same->created;
            *same = std::move(cookie);
        }
        return std::nullopt;
    }
    if (expired) return std::nullopt;
    // Evicting before the append keeps cookies_ at most kMaxCookies long.
    if (cookies_.size() >= kMaxCookies)
        cookies_.erase(std::ranges::min_element(cookies_, {}, &Cookie::last_set));
    cookie.created = cookie.last_set;
    cookies_.push_back(std::move(cookie));
    return std::nullopt;
}

std::string CookieStore::header_for(const UrlParts& url, Clock::time_point now) const {
    const std::string host = url.bare_host();
    const bool secure_scheme = url.scheme == "https" || url.scheme == "wss";
    std::vector<const Cookie*> matching;
    for (const Cookie& c : cookies_) {
        if (c.expires && *c.expires <= now) continue;
        if (c.secure && !secure_scheme) continue;
        // A host-only cookie needs exact host equality; others also match subdomains.
        if (c.host_only ? host != c.domain : !domain_matches(host, c.domain)) continue;
        if (!path_matches(url.path, c.path)) continue;
        matching.push_back(&c);
    }
    // For example, a cookie with path "/a/b" comes before one with "/", and cookies with equal
    // path lengths are ordered by created.
    std::ranges::stable_sort(matching, [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* c : matching) {
        // Pairs are joined by ';' with no following space.
        if (!header.empty()) header += ';';
        header += c->name;
        header += '=';
        header += c->value;
    }
    return header;
}

}  // namespace ostrelin::net
