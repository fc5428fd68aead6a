#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ostrelin::net
