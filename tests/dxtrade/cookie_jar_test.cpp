/*
 * Checks merge_set_cookies, the jar's size cap, and the header and name helpers. Each table case
 * feeds Set-Cookie lines through reply_with into an empty jar. It then compares the jar and, for a
 * refused cookie, the single debug line written to a RecordingSink.
 */
#include "dxtrade/cookie_jar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

net::Response reply_with(std::vector<std::string> set_cookies) {
    net::Headers headers = {{"Content-Type", "text/html"}};
    // The header name is written as set-COOKIE next to an unrelated Content-Type, so the cases
    // also show that the name is matched regardless of case and that other headers are passed
    // over.
    for (auto& value : set_cookies) headers.emplace_back("set-COOKIE", std::move(value));
    return net::Response(200, "http://h/", std::move(headers), "");
}

// Each Set-Cookie line of a reply, what the jar holds after it and the debug
// line a refused one gives (its name and the byte at fault, never its value).
TEST(CookieJar, MergeCases) {
    struct Case {
        std::vector<std::string> set_cookies;
        CookieJar expected;
        std::string refusal = {};
    };
    // An attribute-only line (flag) stores nothing, spaces around name and value are trimmed, and
    // a later value for the same name wins. One refused line does not stop the next, as ODD then
    // OK shows.
    const Case cases[] = {
        {{"SID=abc; Path=/; HttpOnly"}, {{"SID", "abc"}}},
        {{"a=b=c"}, {{"a", "b=c"}}},
        {{"flag; Secure"}, {}},
        {{" k = v "}, {{"k", "v"}}},
        {{"SID=first", "SID=second"}, {{"SID", "second"}}},
        {{"SID=; Max-Age=0"}, {{"SID", ""}}},
        {{"CR=x\ry: z"}, {}, "Set-Cookie CR not stored: byte 0x0D in its value"},
        {{"ODD=a\x01"
          "b",
          "OK=1"},
         {{"OK", "1"}},
         "Set-Cookie ODD not stored: byte 0x01 in its value"},
        {{"UTF=\xc3\xa9\xff"}, {}, "Set-Cookie UTF not stored: byte 0xC3 in its value"},
        {{"DEL=a\x7f"}, {}, "Set-Cookie DEL not stored: byte 0x7F in its value"},
        {{"TAB=a\tb"}, {}, "Set-Cookie TAB not stored: byte 0x09 in its value"},
        {{"=novalue"}, {}, "Set-Cookie with an empty name not stored"},
        {{"=v"}, {}, "Set-Cookie with an empty name not stored"},
        {{"N\x1b[2J=v"}, {}, "Set-Cookie N\\u001b[2J not stored: byte 0x1B in its name"},
        {{"N\xe9=v"}, {}, "Set-Cookie N\\xe9 not stored: byte 0xE9 in its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set_cookies.front());
        RecordingSink log;
        CookieJar jar;
        merge_set_cookies(jar, reply_with(c.set_cookies), log);
        EXPECT_EQ(jar, c.expected);
        if (c.refusal.empty()) {
            EXPECT_THAT(log.lines(), IsEmpty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        const std::string line = log.lines().front();
        EXPECT_THAT(line, EndsWith("] [cookie] " + c.refusal + "\n"));
        const std::string& set_cookie = c.set_cookies.front();
        // The value is everything after the first '='. Values of two bytes or fewer are not
        // checked, since so short a substring could turn up in the line's other text.
        const std::string value = set_cookie.substr(set_cookie.find('=') + 1);
        if (value.size() > 2) {
            EXPECT_THAT(line, Not(HasSubstr(value)));
        }
    }
}

TEST(CookieJar, ExpiredCookieStaysWithItsNewValue) {
    RecordingSink log;
    CookieJar jar = {{"SID", "abc"}, {"other", "1"}};
    // An expiry in the past does not remove the entry. SID stays with an empty value and is still
    // sent in the Cookie header.
    merge_set_cookies(jar, reply_with({"SID=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}), log);
    EXPECT_EQ(jar.at("SID"), "");
    EXPECT_EQ(jar.size(), 2u);
    EXPECT_THAT(cookie_header(jar), HasSubstr("SID="));
}

// A server that sets cookie after cookie cannot grow the jar (and every
// Cookie line) without end; the cookie set longest ago goes first, so one
// the server keeps renewing stays.
TEST(CookieJar, HoldsAtMostTwoHundredAndTheOneSetLongestAgoGoes) {
    CookieJar jar;
    jar.set("SESSION", "s1");
    jar.set("FIRST", "f");
    // Two named cookies plus 198 more make 200 entries, filling the jar to net::kMaxCookies.
    for (int i = 0; i < 198; ++i) jar.set("C" + std::to_string(i), "v");
    ASSERT_EQ(jar.size(), net::kMaxCookies);
    // Setting SESSION again makes it the most recently set, so NEW1 evicts FIRST, the oldest, and
    // NEW2 then evicts C0.
    jar.set("SESSION", "s2");
    jar.set("NEW1", "n");
    EXPECT_EQ(jar.size(), net::kMaxCookies);
    EXPECT_FALSE(jar.contains("FIRST"));
    EXPECT_EQ(jar.at("SESSION"), "s2");
    jar.set("NEW2", "n");
    EXPECT_FALSE(jar.contains("C0"));
    EXPECT_TRUE(jar.contains("NEW1"));
    EXPECT_EQ(jar.size(), net::kMaxCookies);
    // Entries keep the order their names first came in.
    EXPECT_THAT(cookie_header(jar), testing::StartsWith("SESSION=s2; C1=v; "));
}

TEST(CookieJar, HeaderAndNames) {
    EXPECT_EQ(cookie_header({}), "");
    EXPECT_EQ(cookie_header({{"a", "1"}}), "a=1");
    EXPECT_EQ(cookie_header({{"a", "1"}, {"b", "x=y"}}), "a=1; b=x=y");

    // An empty header yields one empty name rather than an empty list. A part without '=' gives
    // its whole text as the name.
    EXPECT_THAT(cookie_names(""), ElementsAre(""));
    EXPECT_THAT(cookie_names("a=1; b=x=y; flag"), ElementsAre("a", "b", "flag"));
}

TEST(CookieJar, LogCookieKeys) {
    RecordingSink log;
    log_cookie_keys({}, log);
    log_cookie_keys({{"SID", "abc"}}, log);
    const std::string err = log.text();
    // len is the byte length of the header built from the jar, so the empty jar gives 0 and
    // SID=abc gives 7.
    EXPECT_THAT(err, HasSubstr("] [sls] Cookie keys: [\"\"] (len=0)\n"));
    EXPECT_THAT(err, HasSubstr("] [sls] Cookie keys: [\"SID\"] (len=7)\n"));
}

}  // namespace
}  // namespace ostrelin::dxtrade
