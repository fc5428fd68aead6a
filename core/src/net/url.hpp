#pragma once
// Small URL helpers shared by the HTTP agent, its cookie store and the WebSocket client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelin::net {

// The parts of an absolute URL that the clients need.
struct UrlParts {
    std::string scheme;      // lower case: "http", "https", "ws", "wss"
    std::string host;        // lower case; an IPv6 literal keeps its brackets
    std::uint16_t port = 0;  // the explicit port, else the scheme's default
    bool explicit_port = false;
    std::string target;  // path and query, "/" when the URL has no path
    std::string path;    // the path alone, "/" when empty

    // host, plus ":port" when the URL named one: the value of a Host header.
    std::string authority() const;
    // host without IPv6 brackets, as name resolution and TLS SNI want it.
    std::string bare_host() const;
    // scheme://authority/target: the URL as parsed, without user info or
    // fragment, so a client given it goes where these parts say.
    std::string text() const;
};

// Parses "scheme://[userinfo@]host[:port][/path][?query][#fragment]".
// Schemes other than http, https, ws and wss are refused.
std::optional<UrlParts> parse_url(std::string_view url);

// The same scheme, host and port, compared as parsed parts: the host lower
// case and the scheme's default port filled in, so "HTTP://H" and
// "http://h:80" are one origin and "http://h.evil" is not "http://h".
bool same_origin(const UrlParts& a, const UrlParts& b);

// Resolves a redirect's Location against the URL it came from: absolute,
// scheme-relative ("//host/x") and absolute-path ("/x") forms, and a relative
// path against the base's directory.
std::string resolve_location(const UrlParts& base, std::string_view location);

// Percent-encodes text as one URL query component: unreserved characters
// (letters, digits, "-", ".", "_", "~") stay, every other byte becomes %XX.
std::string percent_encode_component(std::string_view text);

}  // namespace ostrelin::net
