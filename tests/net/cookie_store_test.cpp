/*
 * Tests CookieStore through its two calls: store takes a Set-Cookie line with the URL it came from
 * and a time, and header_for builds the Cookie line for a request URL at a given time. Table rows
 * cover domain, path, Secure, expiry and ordering rules. Other tests cover refused names and
 * values, the kMaxCookies cap with eviction of the cookie set longest ago, and lapse over time.
 * Every test uses a fresh store and a fixed instant, so results do not depend on the clock.
 */
#include "net/cookie_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrelin::net {
namespace {

using Clock = CookieStore::Clock;

// value() makes a malformed test URL end the test instead of yielding parts.
UrlParts url(std::string_view text) { return parse_url(text).value(); }

// One table row: the origin that every Set-Cookie line is stored from, those lines in order, the
// request URL, and the exact Cookie line expected. An empty string means no cookie is sent.
struct Case {
    const char* name;
    const char* origin;
    std::vector<const char*> set_cookies;
    const char* request;
    const char* expected;
};

class CookieRules : public ::testing::TestWithParam<Case> {};

TEST_P(CookieRules, HeaderForRequest) {
    const Case& c = GetParam();
    // PastExpiresRemoves needs this instant to lie after its Expires date, and MaxAgeBeatsExpires
    // needs Max-Age=60 to outrank that same past date.
    const auto now = Clock::from_time_t(1'700'000'000);
    CookieStore store;
    for (const char* set : c.set_cookies) store.store(url(c.origin), set, now);
    EXPECT_EQ(store.header_for(url(c.request), now), c.expected);
}

// The lambda turns each row's name into its test name, so names must stay unique identifiers. An
// origin of /api/auth/login gives the default path /api/auth, so /api/orders gets nothing while
// /api/auth/x gets k=v. Storing a=1, b=2, a=3 yields a=3;b=2 because a replacement keeps the first
// one's place. For /api/x, b=2 with Path=/api comes before a=1 with Path=/. Entries are joined by
// ';' with no space.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieRules,
    ::testing::Values(
        Case{"HostOnlyStaysOnItsHost",
             "http://a.example.com/",
             {"k=v"},
             "http://b.a.example.com/",
             ""},
        Case{"DomainCoversSubdomains",
             "http://a.example.com/",
             {"k=v; Domain=.example.com"},
             "http://b.example.com/x",
             "k=v"},
        Case{"ForeignDomainRefused",
             "http://a.example.com/",
             {"k=v; Domain=other.com"},
             "http://other.com/",
             ""},
        Case{"SuffixIsNotSubdomain",
             "http://example.com/",
             {"k=v; Domain=example.com"},
             "http://badexample.com/",
             ""},
        Case{"DefaultPathIsTheDirectory",
             "http://h/api/auth/login",
             {"k=v"},
             "http://h/api/orders",
             ""},
        Case{"DefaultPathMatchesBelowIt",
             "http://h/api/auth/login",
             {"k=v"},
             "http://h/api/auth/x",
             "k=v"},
        Case{"PathPrefixNeedsSlashBoundary", "http://h/", {"k=v; Path=/api"}, "http://h/apix", ""},
        Case{"SecureOnlyOverTls", "https://h/", {"k=v; Secure"}, "http://h/", ""},
        Case{"SecureSentOverTls", "https://h/", {"k=v; Secure; HttpOnly"}, "https://h/", "k=v"},
        Case{"MaxAgeZeroRemoves", "http://h/", {"k=v", "k=; Max-Age=0"}, "http://h/", ""},
        Case{"PastExpiresRemoves",
             "http://h/",
             {"k=v", "k=v; Expires=Wed, 21 Oct 2015 07:28:00 GMT"},
             "http://h/",
             ""},
        Case{"MaxAgeBeatsExpires",
             "http://h/",
             {"k=v; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT"},
             "http://h/",
             "k=v"},
        Case{"ReplacementKeepsPlace", "http://h/", {"a=1", "b=2", "a=3"}, "http://h/", "a=3;b=2"},
        Case{"LongerPathFirst",
             "http://h/",
             {"a=1; Path=/", "b=2; Path=/api"},
             "http://h/api/x",
             "b=2;a=1"},
        Case{"WithoutEqualsIgnored", "http://h/", {"flag; Secure"}, "http://h/", ""},
        // Lifetimes past what a 64-bit nanosecond time holds are kept, not wrapped.
        Case{"MaxAgePastTimeRange", "http://h/", {"a=;max-age=9223372037"}, "http://h/", "a="},
        Case{"MaxAgeTooLargeForItsType",
             "http://h/",
             {"a=v; Max-Age=99999999999999999999"},
             "http://h/",
             "a=v"},
        Case{"ExpiresPastTimeRange", "http://h/", {"a=;expires=1 jan 2263"}, "http://h/", "a="},
        Case{"ExpiresInYear9999",
             "http://h/",
             {"a=v; Expires=Fri, 31 Dec 9999 23:59:59 GMT"},
             "http://h/",
             "a=v"},
        Case{"FarFutureReplacesStored",
             "http://h/",
             {"a=1", "a=2; Max-Age=9223372037"},
             "http://h/",
             "a=2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CookieRefusal, NameOrValueNoRequestMayCarry) {
    using Part = CookieFault::Part;
    // Each row pairs a Set-Cookie line with what store must return: the refused name, the part at
    // fault and the first offending byte, or nullopt when nothing is refused. The UTF row reports
    // 0xC3, the first byte past ASCII, not 0xFF. An empty name, including one left after trimming
    // spaces, carries no byte. A value with spaces and printable punctuation passes, and a line
    // without '=' is ignored rather than refused.
    const std::pair<const char*, std::optional<RefusedCookie>> cases[] = {
        {"CR=x\ry: z", RefusedCookie{"CR", {Part::Value, 0x0D}}},
        {"ODD=a\x01"
         "b",
         RefusedCookie{"ODD", {Part::Value, 0x01}}},
        {"UTF=\xc3\xa9\xff", RefusedCookie{"UTF", {Part::Value, 0xC3}}},
        {"DEL=\x7f", RefusedCookie{"DEL", {Part::Value, 0x7F}}},
        {"N\x02=v", RefusedCookie{"N\x02", {Part::Name, 0x02}}},
        {"=novalue", RefusedCookie{"", {Part::Name, std::nullopt}}},
        {"  =v", RefusedCookie{"", {Part::Name, std::nullopt}}},
        {"SID=; Max-Age=0", std::nullopt},
        {"k=a b!#$%&'()*+-./:<>?@[]^_`{|}~", std::nullopt},
        {"flag", std::nullopt},
    };
    const auto now = Clock::from_time_t(1'700'000'000);
    for (const auto& [set_cookie, refused] : cases) {
        SCOPED_TRACE(set_cookie);
        CookieStore store;
        EXPECT_EQ(store.store(url("http://h/"), set_cookie, now), refused);
        // A refused line must leave nothing stored, so the Cookie line stays empty.
        if (refused) {
            EXPECT_EQ(store.header_for(url("http://h/"), now), "");
        }
    }
}

// A server setting cookie after cookie cannot grow every later Cookie line
// without end; the one set longest ago goes, a renewed one stays.
TEST(CookieLimit, TwoHundredAtMostAndTheOneSetLongestAgoGoes) {
    const auto now = Clock::from_time_t(1'700'000'000);
    CookieStore store;
    // SESSION and FIRST, then C2 up to C(kMaxCookies-1), fill the store to exactly kMaxCookies
    // entries.
    store.store(url("http://h/"), "SESSION=1", now);
    store.store(url("http://h/"), "FIRST=1", now);
    for (std::size_t i = 2; i < kMaxCookies; ++i)
        store.store(url("http://h/"), "C" + std::to_string(i) + "=1", now);
    // Renewing SESSION leaves the count unchanged but makes SESSION the newest set, so FIRST
    // becomes the oldest. NEW then pushes the count past the cap, and FIRST is evicted.
    store.store(url("http://h/"), "SESSION=2", now);
    store.store(url("http://h/"), "NEW=1", now);
    const std::string header = store.header_for(url("http://h/"), now);
    // Entries are ';'-separated, so the number of semicolons plus one counts them.
    EXPECT_EQ(std::ranges::count(header, ';') + 1, static_cast<long>(kMaxCookies));
    // The renewed cookie keeps its first place in the header even though it was set most recently.
    EXPECT_TRUE(header.starts_with("SESSION=2;C2=1;")) << header.substr(0, 40);
    EXPECT_TRUE(header.ends_with(";NEW=1"));
    EXPECT_EQ(header.find("FIRST="), std::string::npos);
}

TEST(CookieExpiry, StoredCookieLapsesWithTime) {
    const auto now = Clock::from_time_t(1'700'000'000);
    CookieStore store;
    store.store(url("http://h/"), "k=v; Max-Age=10", now);
    // Sent at 9 seconds and gone at exactly 10, so the expiry instant itself counts as lapsed.
    EXPECT_EQ(store.header_for(url("http://h/"), now + std::chrono::seconds(9)), "k=v");
    EXPECT_EQ(store.header_for(url("http://h/"), now + std::chrono::seconds(10)), "");
}

}  // namespace
}  // namespace ostrelin::net
