#include "dxtrade/cookie_jar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

net::Response reply_with(std::vector<std::string> set_cookies) {
    net::Headers headers = {{"Content-Type", "text/html"}};
    for (auto& value : set_cookies) headers.emplace_back("set-COOKIE", std::move(value));
    return net::Response(200, "http://h/", std::move(headers), "");
}

TEST(CookieJar, MergeCases) {
    struct Case {
        std::vector<std::string> set_cookies;
        CookieJar expected;
    };
    const Case cases[] = {
        {{"SID=abc; Path=/; HttpOnly"}, {{"SID", "abc"}}},
        {{"a=b=c"}, {{"a", "b=c"}}},
        {{"flag; Secure"}, {}},
        {{"=v"}, {{"", "v"}}},
        {{" k = v "}, {{"k", "v"}}},
        {{"SID=first", "SID=second"}, {{"SID", "second"}}},
        {{"SID=; Max-Age=0"}, {{"SID", ""}}},
    };
    for (const auto& c : cases) {
        CookieJar jar;
        merge_set_cookies(jar, reply_with(c.set_cookies));
        EXPECT_EQ(jar, c.expected) << c.set_cookies.front();
    }
}

TEST(CookieJar, ExpiredCookieStaysWithItsNewValue) {
    CookieJar jar = {{"SID", "abc"}, {"other", "1"}};
    merge_set_cookies(jar, reply_with({"SID=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}));
    EXPECT_EQ(jar.at("SID"), "");
    EXPECT_EQ(jar.size(), 2u);
    EXPECT_THAT(cookie_header(jar), HasSubstr("SID="));
}

TEST(CookieJar, HeaderAndNames) {
    EXPECT_EQ(cookie_header({}), "");
    EXPECT_EQ(cookie_header({{"a", "1"}}), "a=1");
    const std::string two = cookie_header({{"a", "1"}, {"b", "x=y"}});
    EXPECT_TRUE(two == "a=1; b=x=y" || two == "b=x=y; a=1") << two;

    EXPECT_THAT(cookie_names(""), ElementsAre(""));
    EXPECT_THAT(cookie_names("a=1; b=x=y; flag"), ElementsAre("a", "b", "flag"));
}

TEST(CookieJar, LogCookieKeys) {
    RecordingSink log;
    log_cookie_keys({}, log);
    log_cookie_keys({{"SID", "abc"}}, log);
    const std::string err = log.text();
    EXPECT_THAT(err, HasSubstr("] [sls] Cookie keys: [\"\"] (len=0)\n"));
    EXPECT_THAT(err, HasSubstr("] [sls] Cookie keys: [\"SID\"] (len=7)\n"));
}

}  // namespace
}  // namespace ostrelin::dxtrade
