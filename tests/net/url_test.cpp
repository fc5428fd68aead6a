/*
 * Pins down parse_url, resolve_location, same_origin and the text() form of a parsed URL with
 * fixed cases. Every check parses its inputs first, so the comparisons run on the scheme, host and
 * port as parse_url normalises them, not on the raw strings.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "net/url.hpp"

namespace ostrelin::net {
namespace {

TEST(Url, PercentEncodeComponent) {
    EXPECT_EQ(percent_encode_component("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode_component("a b&c=d/e+f?"), "a%20b%26c%3Dd%2Fe%2Bf%3F");
    EXPECT_EQ(percent_encode_component("\xC3\xA9"), "%C3%A9");
}

TEST(Url, ParseAndResolve) {
    const auto u = parse_url("https://User@Trade.Example.com:8443/a/b?x=1#frag").value();
    EXPECT_EQ(u.scheme, "https");
    EXPECT_EQ(u.host, "trade.example.com");
    EXPECT_EQ(u.port, 8443);
    EXPECT_EQ(u.authority(), "trade.example.com:8443");
    EXPECT_EQ(u.target, "/a/b?x=1");
    EXPECT_EQ(u.path, "/a/b");
    EXPECT_EQ(parse_url("wss://h?q").value().target, "/?q");
    EXPECT_EQ(parse_url("ws://[::1]:9/").value().bare_host(), "::1");
    EXPECT_FALSE(parse_url("ftp://h/").has_value());
    EXPECT_FALSE(parse_url("trade.example.com").has_value());
    EXPECT_FALSE(parse_url("http://h:99999/").has_value());

    EXPECT_EQ(resolve_location(u, "/c"), "https://trade.example.com:8443/c");
    EXPECT_EQ(resolve_location(u, "c"), "https://trade.example.com:8443/a/c");
    EXPECT_EQ(resolve_location(u, "//other/x"), "https://other/x");
    EXPECT_EQ(resolve_location(u, "http://x/y"), "http://x/y");
}

TEST(Url, SameOriginComparesParsedParts) {
    // Each case is two URLs and whether they count as the same origin. The case of scheme and
    // host, an explicit default port, the path and the query do not matter. Scheme, port and host
    // do, and a longer host or a host after a user part is another host.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"http://h/a", "HTTP://H:80/b?c", true},
        {"https://h", "https://h:443/x", true},
        {"wss://[::1]:9/", "wss://[::1]:9/other", true},
        {"http://h", "https://h", false},
        {"ws://h", "wss://h", false},
        {"http://h:8080", "http://h", false},
        {"http://h", "http://h.evil", false},
        {"http://trade.example", "http://trade.example.evil.com", false},
        {"http://h", "http://h@evil", false},
        {"http://evil@h", "http://h", true},
    };
    for (const auto& [a, b, same] : cases)
        EXPECT_EQ(same_origin(parse_url(a).value(), parse_url(b).value()), same) << a << " " << b;
}

TEST(Url, TextIsWhatWasParsed) {
    // text() rebuilds the URL from the parsed parts: scheme and host lower-cased, port kept, user
    // part and fragment gone.
    EXPECT_EQ(parse_url("HTTPS://User:pw@H:8443/a?b#c").value().text(), "https://h:8443/a?b");
    // The empty path is written as "/" here too.
    EXPECT_EQ(parse_url("http://h?q").value().text(), "http://h/?q");
    // An IPv6 host keeps its brackets in the text, though bare_host drops them.
    EXPECT_EQ(parse_url("ws://[::1]/").value().text(), "ws://[::1]/");
}

}  // namespace
}  // namespace ostrelin::net
