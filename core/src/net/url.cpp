/*
 * Parses absolute http, https, ws and wss URLs into UrlParts, with scheme and host lower case and
 * the scheme's default port filled in, then derives Host values, origin comparisons, redirect
 * targets and query components from those parts. parse_url drops the fragment and user info, so
 * authority() and text() rebuild the URL from the same parts that same_origin compares.
 */
#include "net/url.hpp"

#include <algorithm>
#include <charconv>

namespace ostrelin::net {

namespace {

// Lower-cases ASCII only: bytes outside A-Z, UTF-8 bytes included, pass unchanged, and +32 maps
// 'A' (65) to 'a' (97).
std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
}

// An unknown scheme gets no port, and parse_url takes that as a refusal.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    return std::nullopt;
}

}  // namespace

std::string UrlParts::authority() const {
    return explicit_port ? host + ":" + std::to_string(port) : host;
}

// Only a bracketed literal loses its brackets: "[::1]" gives "::1".
std::string UrlParts::bare_host() const {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

std::string UrlParts::text() const { return scheme + "://" + authority() + target; }

std::optional<UrlParts> parse_url(std::string_view url) {
    // The first "://" ends the scheme; an empty scheme, as in "://h", is refused.
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(url.substr(0, scheme_end));
    const auto port = default_port(parts.scheme);
    if (!port) return std::nullopt;
    parts.port = *port;

    std::string_view rest = url.substr(scheme_end + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    const auto auth_end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, auth_end);
    std::string_view target = auth_end == std::string_view::npos ? "" : rest.substr(auth_end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);

    std::string_view host = authority;
    std::string_view port_text;
    // A bracketed IPv6 literal keeps its brackets in host; anything after ']' must be ':' and a
    // port, so "[::1]x" is refused.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port_text = after.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    parts.host = lower(host);
    if (!port_text.empty()) {
        unsigned value = 0;
        const auto [ptr, ec] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        // The whole text must be decimal digits within 1..65535, so "h:0", "h:80x" and "h:70000"
        // are refused.
        if (ec != std::errc{} || ptr != port_text.data() + port_text.size() || value == 0 ||
            value > 65535)
            return std::nullopt;
        parts.port = static_cast<std::uint16_t>(value);
        parts.explicit_port = true;
    }

    if (target.empty() || target.front() == '?') parts.target = "/" + std::string(target);
    else parts.target = std::string(target);
    parts.path = parts.target.substr(0, parts.target.find('?'));
    return parts;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// A Location containing "://" anywhere is returned as it stands.
std::string resolve_location(const UrlParts& base, std::string_view location) {
    if (location.find("://") != std::string_view::npos) return std::string(location);
    if (location.starts_with("//")) return base.scheme + ":" + std::string(location);
    const std::string origin = base.scheme + "://" + base.authority();
    if (location.starts_with('/')) return origin + std::string(location);
    // A relative path replaces the last segment of the base path: base "/a/b" with "c" gives
    // "/a/c". The path always starts with '/', so slash + 1 is at least 1.
    const auto slash = base.path.rfind('/');
    return origin + base.path.substr(0, slash + 1) + std::string(location);
}

// Each byte is encoded on its own, so a UTF-8 character gives one %XX per byte: "é" (C3 A9)
// becomes "%C3%A9" and a space becomes "%20".
std::string percent_encode_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high nibble comes first, then the low one: byte 0x2F ('/') gives "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace ostrelin::net
