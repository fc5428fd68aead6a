/*
 * Checks Error's display text for each kind, and how from_http builds an HTTP error from a status,
 * URL, body and client description.
 */
#include "error.hpp"

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

TEST(ErrorDisplay, EachKindAddsItsPrefix) {
    struct Case {
        Error error;
        const char* text;
    };
    const Case cases[] = {
        {Error::config("x"), "config error: x"},
        {Error::login("bad"), "login failed: bad"},
        {Error::http("down"), "HTTP error: down"},
        {Error::websocket("closed"), "WebSocket error: closed"},
        {Error::json("eof"), "JSON error: eof"},
        {Error::io("disk"), "IO error: disk"},
        {Error::order("rejected: no funds"), "rejected: no funds"},
        {Error::live_account_guard("U1", std::nullopt),
         "live account guard: account U1 is not a paper account (paperMoney=None). Set "
         "allow_live = true to trade on live accounts."},
        {Error::live_account_guard("U1", false),
         "live account guard: account U1 is not a paper account (paperMoney=Some(false)). Set "
         "allow_live = true to trade on live accounts."},
    };
    // Each kind adds its own prefix except order, shown bare; the guard kind builds its sentence
    // from the account, with nullopt shown as None and false as Some(false).
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(ErrorFromHttp, StatusUrlAndBody) {
    // With a status present the message reads "HTTP <status> from <url>: <body>", and the kind is
    // Http.
    auto e = Error::from_http({500, "http://h/api/x", std::string("oops"), ""});
    EXPECT_EQ(e.kind(), ErrorKind::Http);
    EXPECT_EQ(e.display(), "HTTP error: HTTP 500 from http://h/api/x: oops");
}

TEST(ErrorFromHttp, UnreadableOrOversizedBodyLeavesNothingAfterColon) {
    EXPECT_EQ(Error::from_http({404, "http://h/", std::nullopt, ""}).message(),
              "HTTP 404 from http://h/: ");
    // A body one byte over 10 MiB is treated like a missing one, leaving nothing after the colon.
    std::string huge(10 * 1024 * 1024 + 1, 'a');
    EXPECT_EQ(Error::from_http({502, "http://h/", huge, ""}).message(),
              "HTTP 502 from http://h/: ");
}

TEST(ErrorFromHttp, TransportFailureKeepsClientDescription) {
    // With no status the message is the client's description alone, without "HTTP" or the URL.
    auto e =
        Error::from_http({std::nullopt, "http://h/", std::nullopt, "Couldn't connect to server"});
    EXPECT_EQ(e.message(), "Couldn't connect to server");
}

}  // namespace
}  // namespace ostrelin
