/*
 * Builds the header list of each kind of request to the DXtrade server from shared constants, so
 * every list sends the same language, encoding and client-hint values. Each function returns a
 * fresh list in a fixed order, and the cookie passed by value is moved into it. common_headers
 * puts Cookie last, which DxTradeBroker::request_headers relies on when it rewrites only the back
 * entry. session_refresh_headers does not put Cookie last.
 */
#include "dxtrade/headers.hpp"

namespace ostrelin::dxtrade {

namespace {

// The content type of every set below that carries a JSON body.
constexpr std::string_view kJsonContentType = "application/json; charset=UTF-8";
constexpr std::string_view kLanguage = "en-US,en;q=0.9";
constexpr std::string_view kEncoding = "gzip, deflate, br, zstd";
// A raw literal, because the double quotes are part of the header value itself.
constexpr std::string_view kSecChUa =
    R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")";
constexpr std::string_view kPlatform = R"("Linux")";

using H = std::pair<std::string, std::string>;

// Copies both views into owned strings, so a list never refers to a temporary such as base_url +
// "/".
H h(std::string_view name, std::string_view value) {
    return {std::string(name), std::string(value)};
}

}  // namespace

// Cookie must stay the last entry, because request_headers overwrites headers_.back() with the
// jar's current line; the broker first builds this set with an empty cookie.
net::Headers common_headers(const SessionValues& session, std::string cookie) {
    return {h("Content-Type", kJsonContentType),
            h("Accept", "*/*"),
            h("Accept-Language", kLanguage),
            h("Accept-Encoding", kEncoding),
            h("X-Requested-With", "XMLHttpRequest"),
            h("X-CSRF-Token", session.csrf_token),
            h("X-Atmosphere-tracking-id", session.tracking_id),
            h("Sec-CH-UA", kSecChUa),
            h("Sec-CH-UA-Mobile", "?0"),
            h("Sec-CH-UA-Platform", kPlatform),
            h("Sec-Fetch-Dest", "empty"),
            h("Sec-Fetch-Mode", "cors"),
            h("Sec-Fetch-Site", "same-origin"),
            h("Origin", session.base_url),
            h("Referer", session.base_url + "/"),
            {"Cookie", std::move(cookie)}};
}

// The same order as common_headers, without the tracking-id line.
net::Headers account_switch_headers(std::string_view base_url, std::string_view csrf_token,
                                    std::string cookie) {
    return {h("Content-Type", kJsonContentType),
            h("Accept", "*/*"),
            h("Accept-Language", kLanguage),
            h("Accept-Encoding", kEncoding),
            h("X-Requested-With", "XMLHttpRequest"),
            h("X-CSRF-Token", csrf_token),
            h("Sec-CH-UA", kSecChUa),
            h("Sec-CH-UA-Mobile", "?0"),
            h("Sec-CH-UA-Platform", kPlatform),
            h("Sec-Fetch-Dest", "empty"),
            h("Sec-Fetch-Mode", "cors"),
            h("Sec-Fetch-Site", "same-origin"),
            h("Origin", base_url),
            h("Referer", std::string(base_url) + "/"),
            {"Cookie", std::move(cookie)}};
}

// It uses only the base URL and cookie, with no CSRF token or tracking id.
net::Headers login_headers(std::string_view base_url, std::string cookie) {
    return {h("Content-Type", kJsonContentType),
            h("Accept", "*/*"),
            h("Accept-Language", kLanguage),
            h("Accept-Encoding", kEncoding),
            h("X-Requested-With", "XMLHttpRequest"),
            h("Sec-CH-UA", kSecChUa),
            h("Sec-CH-UA-Mobile", "?0"),
            h("Sec-CH-UA-Platform", kPlatform),
            h("Sec-Fetch-Dest", "empty"),
            h("Sec-Fetch-Mode", "cors"),
            h("Sec-Fetch-Site", "same-origin"),
            h("Origin", base_url),
            h("Referer", std::string(base_url) + "/"),
            {"Cookie", std::move(cookie)}};
}

// The only set with no Cookie, Origin or Referer; its navigate mode and fetch site "none" describe
// a top-level page load.
net::Headers navigation_headers() {
    return {h("Accept",
              "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/"
              "apng,*/*;q=0.8"),
            h("Accept-Language", kLanguage),
            h("Accept-Encoding", kEncoding),
            h("Sec-CH-UA", kSecChUa),
            h("Sec-CH-UA-Mobile", "?0"),
            h("Sec-CH-UA-Platform", kPlatform),
            h("Sec-Fetch-Dest", "document"),
            h("Sec-Fetch-Mode", "navigate"),
            h("Sec-Fetch-Site", "none"),
            h("Sec-Fetch-User", "?1"),
            h("Upgrade-Insecure-Requests", "1")};
}

net::Headers settings_write_headers(std::string_view csrf_token, std::string cookie) {
    return {h("Content-Type", kJsonContentType),
            h("X-CSRF-Token", csrf_token),
            {"Cookie", std::move(cookie)}};
}

// Cookie is fifth here, not last, so code that rewrites the back entry cannot be reused with this
// set.
net::Headers session_refresh_headers(std::string_view csrf_token, std::string_view tracking_id,
                                     std::string cookie) {
    return {h("Accept", "application/json"), h("X-Requested-With", "XMLHttpRequest"),
            h("X-CSRF-Token", csrf_token),   h("X-Atmosphere-tracking-id", tracking_id),
            {"Cookie", std::move(cookie)},   h("Sec-Fetch-Dest", "empty"),
            h("Sec-Fetch-Mode", "cors"),     h("Sec-Fetch-Site", "same-origin")};
}

}  // namespace ostrelin::dxtrade
