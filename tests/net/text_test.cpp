/*
 * Checks text helpers against fixed cases: lossy_utf8 puts one replacement sequence in place of
 * each maximal run of bytes that cannot form valid UTF-8, percent_encode_component escapes
 * everything outside the unreserved set, and parse_url with resolve_location normalises URLs and
 * resolves locations against them.
 */
#include <gtest/gtest.h>

#include "net/url.hpp"
#include "net/utf8.hpp"

namespace ostrelin::net {
namespace {

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubsequence) {
    const std::string r = "\xEF\xBF\xBD";
    // Each pair is the input, then the expected output. r is the three-byte sequence that stands
    // in for each invalid run, so the number of r's shows how many runs the bytes split into.
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r},  // truncated sequence at the end: one replacement
        {"\xE2\x82"
         "A",
         r + "A"},                            // truncated before ASCII
        {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
        {"\xED\xA0\x80", r + r + r},          // surrogate: the second byte is out of range
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out);
}

TEST(Url, PercentEncodeComponent) {
    EXPECT_EQ(percent_encode_component("AZaz09-._~"), "AZaz09-._~");
    // A space becomes %20, not +, and the separators & = / + ? are all escaped in uppercase hex.
    EXPECT_EQ(percent_encode_component("a b&c=d/e+f?"), "a%20b%26c%3Dd%2Fe%2Bf%3F");
    EXPECT_EQ(percent_encode_component("\xC3\xA9"), "%C3%A9");
}

TEST(Url, ParseAndResolve) {
    // The user part and the fragment are dropped and the host is lower-cased; the target keeps the
    // path and the query.
    const auto u = parse_url("https://User@Trade.Example.com:8443/a/b?x=1#frag").value();
    EXPECT_EQ(u.scheme, "https");
    EXPECT_EQ(u.host, "trade.example.com");
    EXPECT_EQ(u.port, 8443);
    EXPECT_EQ(u.authority(), "trade.example.com:8443");
    EXPECT_EQ(u.target, "/a/b?x=1");
    EXPECT_EQ(u.path, "/a/b");
    // An empty path becomes "/" ahead of the query.
    EXPECT_EQ(parse_url("wss://h?q").value().target, "/?q");
    EXPECT_EQ(parse_url("ws://[::1]:9/").value().bare_host(), "::1");
    EXPECT_FALSE(parse_url("ftp://h/").has_value());
    EXPECT_FALSE(parse_url("trade.example.com").has_value());
    // A port above 65535 fails the parse.
    EXPECT_FALSE(parse_url("http://h:99999/").has_value());

    EXPECT_EQ(resolve_location(u, "/c"), "https://trade.example.com:8443/c");
    // A relative location replaces the last segment of /a/b, giving /a/c.
    EXPECT_EQ(resolve_location(u, "c"), "https://trade.example.com:8443/a/c");
    // A location starting with // keeps only the base's scheme, so the base's port is not carried
    // over.
    EXPECT_EQ(resolve_location(u, "//other/x"), "https://other/x");
    EXPECT_EQ(resolve_location(u, "http://x/y"), "http://x/y");
}

}  // namespace
}  // namespace ostrelin::net
