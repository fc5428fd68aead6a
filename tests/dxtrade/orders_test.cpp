/*
 * Tests order placement in the dxtrade broker, from the pure pieces up to full requests against a
 * fake server. The payload writer, the signed quantity, instrument id parsing, the request number
 * drawn from UUID bytes and the reading of the order reply are each checked on their own.
 * PlaceOrderTest then drives place_order through the broker fixture, which sends a pre-check to
 * the prospective metrics path ahead of the order with the same body and headers, and logs each
 * step. The tests compare those log lines, the requests the server saw, and the errors for
 * failures, quits, rejections and live accounts. Cancel, close and the operations that send
 * nothing follow.
 */
#include "dxtrade/order_payload.hpp"

#include <cmath>
#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

#include "broker_fixture.hpp"
#include "dxtrade/detail/request_id.hpp"
#include "dxtrade/order_reply.hpp"
#include "json/value_text.hpp"
#include "support/eventually.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Path of the pre-check that precedes each sent order; several tests count the requests made to
// it.
constexpr std::string_view kPreCheck = "/api/prospectiveMetrics/orders/single";

TEST(OrderPayload, SignedQuantity) {
    // Only the exact text SELL negates, and the sign comes from the side alone, so BUY with -100
    // still gives 100. Whole values are written without a fraction and saturate at the int64
    // limits, so 1e20 becomes 9223372036854775807 or the negative bound. Zero keeps its fraction
    // and sign, giving 0.0 and -0.0.
    const std::tuple<const char*, double, const char*> cases[] = {
        {"SELL", 100, "-100"},
        {"BUY", -100, "100"},
        {"sell", 100, "100"},
        {"BUY", 0.5, "0.5"},
        {"SELL", 0.5, "-0.5"},
        {"BUY", 0, "0.0"},
        {"SELL", 0, "-0.0"},
        {"BUY", 100.0, "100"},
        {"BUY", 1e20, "9223372036854775807"},
        {"SELL", 1e20, "-9223372036854775808"},
    };
    for (const auto& [side, quantity, text] : cases)
        EXPECT_EQ(json::compact_json_text(signed_quantity(side, quantity)), text)
            << side << " " << quantity;
}

TEST(OrderPayload, InstrumentId) {
    // Accepts one optional sign followed by decimal digits only, and the value must fit int64.
    // Blanks, a lone sign, two signs or a 20-digit number give no id.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"123", 123},
        {"+7", 7},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-7", std::nullopt},
        {" 7", std::nullopt},
        {"12345678901234567890", std::nullopt},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(parse_instrument_id(text), id) << text;
}

TEST(OrderPayload, GoldenTexts) {
    // Keys come out in sorted order and positionEffect defaults to OPENING. A MARKET order drops
    // both prices even though both are set.
    const WireOrder market{"AAPL", "BUY", "MARKET",     100,         10.5,
                           9.0,    "DAY", std::nullopt, std::nullopt};
    EXPECT_EQ(
        order_payload(market, "A1", "gwt-uid-1234-T", std::nullopt),
        R"({"accountId":"A1","legs":[{"positionEffect":"OPENING","ratioQuantity":1,"symbol":"AAPL"}],)"
        R"("orderSide":"BUY","orderType":"MARKET","quantity":100,"requestId":"gwt-uid-1234-T","timeInForce":"DAY"})");

    // The route adds additionalParameters and the +42 instrument id is written as the number 42. A
    // whole limit price stays as 12.0, while the SELL quantity becomes -12.
    const WireOrder stop_limit{"MSFT", "SELL", "STOP_LIMIT", 12,   12.0,
                               11.25,  "GTC",  "CLOSING",    "+42"};
    EXPECT_EQ(
        order_payload(stop_limit, "", "gwt-uid-1000-", "SMART"),
        R"({"accountId":"","additionalParameters":{"DXBRO_ROUTING":"SMART"},)"
        R"("legs":[{"instrumentId":42,"positionEffect":"CLOSING","ratioQuantity":1,"symbol":"MSFT"}],)"
        R"("limitPrice":12.0,"orderSide":"SELL","orderType":"STOP_LIMIT","quantity":-12,)"
        R"("requestId":"gwt-uid-1000-","stopPrice":11.25,"timeInForce":"GTC"})");
}

// The payload is written as text; the JSON writer over the same object is
// the reference, with odd texts and numbers in every field.
TEST(OrderPayload, IsWhatTheJsonWriterGivesForTheSameObject) {
    // Mirrors the payload rules with nlohmann::json, whose object keys sort the same way, so any
    // difference in escaping, in numbers or in which keys appear breaks equality.
    const auto reference = [](const WireOrder& o, std::string_view account,
                              std::string_view request_id,
                              const std::optional<std::string>& route) {
        nlohmann::json leg = {{"positionEffect", o.position_effect.value_or("OPENING")},
                              {"ratioQuantity", 1},
                              {"symbol", o.symbol}};
        // An id that does not parse is left out rather than sent as text.
        if (o.instrument_id)
            if (const auto id = parse_instrument_id(*o.instrument_id)) leg["instrumentId"] = *id;
        nlohmann::json body = {{"accountId", std::string(account)},
                               {"legs", nlohmann::json::array({leg})},
                               {"orderSide", o.side},
                               {"orderType", o.order_type},
                               {"quantity", signed_quantity(o.side, o.quantity)},
                               {"requestId", std::string(request_id)},
                               {"timeInForce", o.time_in_force}};
        if (route) body["additionalParameters"] = {{"DXBRO_ROUTING", *route}};
        if ((o.order_type == "LIMIT" || o.order_type == "STOP_LIMIT") && o.limit_price)
            body["limitPrice"] = *o.limit_price;
        if ((o.order_type == "STOP_MARKET" || o.order_type == "STOP_LIMIT") && o.stop_price)
            body["stopPrice"] = *o.stop_price;
        return json::compact_json_text(body);
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The cases cover escapes and control bytes in the symbol, invalid UTF-8, infinite and NaN
    // prices, empty texts, a saturating quantity, an empty position effect that is kept as given,
    // and an id at the int64 limit.
    const WireOrder orders[] = {
        {"A\"B\\C\n\x01\x7f", "SELL", "STOP_LIMIT", 0.5, 1e300, -0.0, "GTC", "CLOSING", "-9"},
        {"\xc3\xa9\xe2\x80\xae\xff", "BUY", "LIMIT", -3, inf, std::nan(""), "DAY", "", "+"},
        {"", "", "", 1e20, 0.1, 2.5, "", std::nullopt, "9223372036854775807"},
        {"MSFT", "SELL", "STOP_MARKET", 7, 1.0, std::nan(""), "IOC", std::nullopt, std::nullopt},
    };
    for (const WireOrder& o : orders) {
        // Each order is written twice: once with texts that need escaping and no route, and once
        // with a route that holds a quote.
        EXPECT_EQ(order_payload(o, "A\t1", "gwt-uid-1000-\"x\"", std::nullopt),
                  reference(o, "A\t1", "gwt-uid-1000-\"x\"", std::nullopt));
        EXPECT_EQ(order_payload(o, "", "r", "R\"1"), reference(o, "", "r", "R\"1"));
    }
}

TEST(OrderPayload, PricesByOrderType) {
    struct Case {
        const char* type;
        std::optional<double> limit;
        std::optional<double> stop;
        bool has_limit;
        bool has_stop;
    };
    // A price appears only when the order type uses it and the value is present. A limit price
    // goes with LIMIT and STOP_LIMIT, a stop price with STOP_MARKET and STOP_LIMIT.
    const Case cases[] = {
        {"LIMIT", std::nullopt, 5.0, false, false},
        {"LIMIT", 5.0, 4.0, true, false},
        {"MARKET", 5.0, 4.0, false, false},
        {"STOP_LIMIT", 5.0, 4.0, true, true},
        {"STOP_MARKET", 5.0, std::nullopt, false, false},
        {"STOP_MARKET", 5.0, 4.0, false, true},
    };
    for (const auto& c : cases) {
        const std::string text =
            order_payload({"X", "BUY", c.type, 1, c.limit, c.stop, "DAY", {}, {}}, "A", "r", {});
        EXPECT_EQ(text.find("\"limitPrice\"") != std::string::npos, c.has_limit) << c.type << text;
        EXPECT_EQ(text.find("\"stopPrice\"") != std::string::npos, c.has_stop) << c.type << text;
    }
}

TEST(RequestNumber, FromUuidBytes) {
    // The number is 1000 plus the big-endian value of the 16 bytes modulo 9000. All-zero bytes
    // give 1000, a final byte of 1 gives 1001, and the result always has four digits.
    EXPECT_EQ(request_number(UuidBytes{}), 1000);
    UuidBytes one{};
    one[15] = 1;
    EXPECT_EQ(request_number(one), 1001);
    UuidBytes big{};
    big[14] = 0x23;  // 9000 = 0x2328
    big[15] = 0x28;
    EXPECT_EQ(request_number(big), 1000);
    UuidBytes max;
    max.fill(0xFF);  // (2^128 - 1) mod 9000 = 7455
    EXPECT_EQ(request_number(max), 8455);
    // The UUID text must be lower-case hex with version 4 and a variant nibble of 8 to b.
    EXPECT_THAT(
        uuid_text(random_uuid()),
        MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

class PlaceOrderTest : public BrokerTest {
protected:
    // Clears the quit flag so that a quit requested inside one test cannot stop the orders of the
    // next.
    void TearDown() override { clear_quit_request(); }

    // A SELL limit order for 100 AAPL at 187.5 with instrument id 17; only the account and the
    // route vary between tests.
    static Result<PlacedOrder> place(DxTradeBroker& broker, std::string account = "A1",
                                     std::optional<std::string> route = std::nullopt) {
        return broker.place_order({.account_id = std::move(account),
                                   .symbol = "AAPL",
                                   .side = OrderSide::Sell,
                                   .quantity = 100,
                                   .limit_price = 187.5,
                                   .instrument_id = "17",
                                   .route = std::move(route)});
    }
};

TEST_F(PlaceOrderTest, PreCheckThenOrderWithTheSamePayloadAndHeaders) {
    server.on(
        "POST", "/api/prospectiveMetrics/orders/single",
        fake::Reply::with(
            200,
            R"({"resultingBP":1234.5,"estimatedBPEffect":-10.12345,"metrics":{"potentialDayTrader":true}})"));
    server.on("POST", "/api/orders/single", fake::Reply::with(200, R"({"orderId":"9"})"));
    auto broker = make_broker();

    // The NSDQ route must reach the body as additionalParameters.
    const auto result = place(*broker, "A1", "NSDQ");
    const std::string err = new_log_text();
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->reply, R"({"orderId":"9"})");
    EXPECT_EQ(result->order_id, "9");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/prospectiveMetrics/orders/single");
    EXPECT_EQ(requests[1].path, "/api/orders/single");
    // Pre-check and order share one payload and one header set, so the server sees the same
    // request id twice.
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[0].headers, requests[1].headers);
    // The UUID part of the request id is fixed in the expected text, while the number only has to
    // be four digits from 1000 up.
    EXPECT_THAT(
        requests[1].body,
        MatchesRegex(
            R"(\{"accountId":"A1","additionalParameters":\{"DXBRO_ROUTING":"NSDQ"\},)"
            R"("legs":\[\{"instrumentId":17,"positionEffect":"OPENING","ratioQuantity":1,"symbol":"AAPL"\}\],)"
            R"("limitPrice":187.5,"orderSide":"SELL","orderType":"LIMIT","quantity":-100,)"
            R"("requestId":"gwt-uid-[1-9][0-9]{3}-0123abcd-0123-4567-89ab-0123456789ab","timeInForce":"DAY"\})"));

    const std::string pre_check_url = url("/api/prospectiveMetrics/orders/single");
    // The summary rounds resultingBP to two places and estimatedBPEffect to four, so -10.12345
    // becomes -10.1235, and it prints the day-trader flag.
    EXPECT_EQ(err,
              "[order] payload: " + requests[0].body + "\n" + "[order] POST " + pre_check_url +
                  " (pre-check)\n" +
                  "[order] pre-check: resultingBP=1234.50, estimatedBPEffect=-10.1235, PDT=true\n" +
                  "[order] POST " + url("/api/orders/single") + " (order)\n");
}

// The number in a request id is drawn ahead of the order, and anew once the
// server has seen it: an order stopped after its pre-check included.
TEST_F(PlaceOrderTest, EveryOrderHasARequestNumberOfItsOwn) {
    // Every other pre-check is followed by a quit, which stops its order.
    auto pre_checks = std::make_shared<int>(0);
    // The counter is shared so every copy of the handler sees one count. Pre-checks 1, 3, 5 and 7,
    // counting from 0, request a quit, which stops their orders.
    server.on("POST", std::string(kPreCheck), [pre_checks](const fake::Request&) {
        if ((*pre_checks)++ % 2 == 1) request_quit();
        return fake::Reply::with(200, "{}");
    });
    server.on("POST", "/api/orders/single", fake::Reply::with(200, "ok"));
    auto broker = make_broker();
    for (int i = 0; i < 8; ++i) {
        (void)place(*broker);
        // The quit is cleared after each attempt, so it stops only the one order whose pre-check
        // raised it.
        clear_quit_request();
    }
    const auto request_id = [](const fake::Request& request) {
        return nlohmann::json::parse(request.body).at("requestId").get<std::string>();
    };
    const auto pre_check_requests = server.requests_to(kPreCheck);
    const auto orders = server.requests_to("/api/orders/single");
    // Eight pre-checks go out, but only the four at even positions lead to an order.
    ASSERT_EQ(pre_check_requests.size(), 8u);
    ASSERT_EQ(orders.size(), 4u);
    int alike = 0;
    for (std::size_t i = 0; i < pre_check_requests.size(); ++i) {
        const std::string id = request_id(pre_check_requests[i]);
        if (i % 2 == 0) {
            // Each order carries the id of its own pre-check, which is the one at twice its index.
            EXPECT_EQ(request_id(orders[i / 2]), id);
        }
        // Counts neighbours that share an id; if a stopped order's number were reused for the next
        // order, each such pair would match.
        if (i > 0 && id == request_id(pre_check_requests[i - 1])) ++alike;
    }
    // Two random draws of 9,000 numbers are alike once in 9,000; a number
    // kept for the next order makes at least three pairs alike.
    EXPECT_LE(alike, 1);
}

// A server that holds a request has its lines meanwhile, in their order: a
// user reading standard error in a file sees what the program waits for.
TEST_F(PlaceOrderTest, ASlowServerHasTheOrdersLinesWhileItHoldsTheRequest) {
    // The handler waits up to ten seconds for a given log line before answering. If the line never
    // appears it answers "not written", so the reply checks fail.
    const auto held_until = [this](std::string text, const char* reply) {
        return [this, text, reply](const fake::Request&) {
            const bool written = ostrelin::testing::eventually(
                [&] { return log.text().find(text) != std::string::npos; },
                std::chrono::seconds(10));
            return fake::Reply::with(200, written ? reply : "not written");
        };
    };
    server.on("POST", std::string(kPreCheck), held_until("(pre-check)\n", "{}"));
    server.on("POST", "/api/orders/single", held_until("(order)\n", "ok"));
    auto broker = make_broker();

    const auto placed = place(*broker);
    ASSERT_TRUE(placed.has_value()) << placed.error().display();
    EXPECT_EQ(placed->reply, "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // A {} reply has no numeric resultingBP, so the raw response is logged instead of the summary.
    EXPECT_EQ(new_log_text(), "[order] payload: " + requests[0].body + "\n[order] POST " +
                                  url(kPreCheck) +
                                  " (pre-check)\n[order] pre-check response: {}\n[order] POST " +
                                  url("/api/orders/single") + " (order)\n");
}

TEST_F(PlaceOrderTest, PayloadLineEscapesC1AndBidiControlsAndStillReadsAsThePayload) {
    server.on("POST", "/api/prospectiveMetrics/orders/single", fake::Reply::with(200, "{}"));
    server.on("POST", "/api/orders/single", fake::Reply::with(200, "ok"));
    auto broker = make_broker();
    // A symbol taken from the server: C1 CSI and a right-to-left override.
    ASSERT_TRUE(broker->place_order({.account_id = "A1",
                                     .symbol = "\xc2\x9b"
                                               "2J\u202eLPAA",
                                     .quantity = 1,
                                     .limit_price = 10.0}));
    const std::string err = new_log_text();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The body carries the raw bytes of the symbol; only the log line is escaped.
    EXPECT_THAT(requests[0].body, HasSubstr("\"symbol\":\"\xc2\x9b"
                                            "2J\u202eLPAA\""));

    const std::string prefix = "[order] payload: ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    const std::string line = err.substr(prefix.size(), err.find('\n') - prefix.size());
    EXPECT_THAT(line, HasSubstr(R"("symbol":"\u009b2J\u202eLPAA")"));
    EXPECT_EQ(nlohmann::json::parse(line), nlohmann::json::parse(requests[0].body));
}

TEST_F(PlaceOrderTest, FailedOrUnreadablePreCheckStillSendsTheOrder) {
    struct Case {
        fake::Reply pre_check;
        std::string line;
    };
    // The cases are a failing status, a long non-JSON reply, a string resultingBP, terminal
    // control bytes, and a non-boolean day-trader flag. The long reply of "<html>" plus 600 x is
    // cut to 500 characters. The non-boolean flag reads as false, and the missing estimate shows
    // as 0.0000.
    const Case cases[] = {
        {fake::Reply::with(500, "down"),
         "[order] pre-check failed (continuing): " + url("/api/prospectiveMetrics/orders/single") +
             ": status code 500\n"},
        {fake::Reply::with(200, "<html>" + std::string(600, 'x')),
         "[order] pre-check response: <html>" + std::string(494, 'x') + "\n"},
        {fake::Reply::with(200, R"({"resultingBP":"12"})"),
         "[order] pre-check response: {\"resultingBP\":\"12\"}\n"},
        {fake::Reply::with(200, "\x1b]2;x\x07\x1b[2J"),
         "[order] pre-check response: \\u001b]2;x\\u0007\\u001b[2J\n"},
        {fake::Reply::with(200, R"({"resultingBP":7,"metrics":{"potentialDayTrader":"yes"}})"),
         "[order] pre-check: resultingBP=7.00, estimatedBPEffect=0.0000, PDT=false\n"},
    };
    for (const auto& c : cases) {
        fake::Server local;
        local.on("POST", "/api/prospectiveMetrics/orders/single", c.pre_check);
        local.on("POST", "/api/orders/single", fake::Reply::with(200, "ok"));
        // Each case gets its own server so its request count starts at zero, and the broker is
        // pointed at that server.
        auto broker = make_broker(kTrackingId, local.base_url());
        const auto result = place(*broker);
        const std::string err = new_log_text();
        // A plain ok reply is not JSON, so the order succeeds without an order id.
        EXPECT_EQ(result,
                  Result<PlacedOrder>(PlacedOrder{.reply = "ok", .order_id = std::nullopt}));
        // The expected lines were built with the fixture server's URL. Its dots are escaped so the
        // address matches literally, and it is then swapped for the local one.
        const std::string expected_line = std::regex_replace(
            c.line,
            std::regex(std::regex_replace(server.base_url(), std::regex(R"([.])"), R"(\.)")),
            local.base_url());
        EXPECT_THAT(err, HasSubstr(expected_line));
        const auto requests = local.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].body, requests[1].body);
    }
}

TEST_F(PlaceOrderTest, OrderFailuresAndAccountDefaults) {
    server.on("POST", "/api/prospectiveMetrics/orders/single", fake::Reply::with(200, "{}"));
    server.on("POST", "/api/orders/single", fake::Reply::with(500, "oops"));
    // Live orders are allowed here so the empty account passes the account guard and the order is
    // actually sent.
    allow_live = true;
    auto broker = make_broker("");
    const auto failed = place(*broker, "");
    // A 500 on the order itself is an HTTP error carrying the URL and the body, even though the
    // pre-check succeeded.
    EXPECT_EQ(failed, Result<PlacedOrder>(fail(
                          Error::http("HTTP 500 from " + url("/api/orders/single") + ": oops"))));
    const std::string body = server.requests_to("/api/orders/single").at(0).body;
    EXPECT_THAT(body, HasSubstr(R"("accountId":"")"));
    // Here the request id ends right after the four-digit number, and since no route is given
    // there is no additionalParameters.
    EXPECT_THAT(body, MatchesRegex(R"(.*"requestId":"gwt-uid-[0-9]{4}-",.*)"));
    EXPECT_THAT(body, Not(HasSubstr("additionalParameters")));
}

// A quit once the pre-check went out stops the order; one that ends the
// order's own request says that the server may have placed it.
TEST_F(PlaceOrderTest, QuitAfterThePreCheckStopsTheOrder) {
    struct Case {
        const char* name;
        fake::Handler pre_check;
        fake::Handler order;
        std::string line;
        std::size_t orders_received;
    };
    // Raises a quit while handling the request and then gives the reply, which with hang never
    // arrives.
    const auto quit_then = [](fake::Reply reply) {
        return [reply](const fake::Request&) {
            request_quit();
            return reply;
        };
    };
    const auto answer = [](fake::Reply reply) {
        return [reply](const fake::Request&) { return reply; };
    };
    // hang keeps the request open without replying, so only the quit ends the wait.
    const fake::Reply hang{.status = 200, .headers = {}, .body = {}, .gzip = false, .hang = true};
    // A quit during the pre-check stops the order before anything reaches the order path. A quit
    // while the order hangs means the order's bytes already arrived, so one order is counted and
    // the message warns that it may be placed.
    const Case cases[] = {
        {"quit while the pre-check answers", quit_then(fake::Reply::with(200, "{}")),
         answer(fake::Reply::with(200, "ok")),
         "[order] not sent: quit requested after the pre-check\n", 0},
        {"quit while the pre-check hangs", quit_then(hang), answer(fake::Reply::with(200, "ok")),
         "[order] not sent: quit requested after the pre-check\n", 0},
        {"quit while the order hangs", answer(fake::Reply::with(200, "{}")), quit_then(hang),
         "[order] aborted by quit — the server may have placed it\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Server local;
        local.on("POST", "/api/prospectiveMetrics/orders/single", c.pre_check);
        local.on("POST", "/api/orders/single", c.order);
        auto broker = make_broker(kTrackingId, local.base_url());
        const auto result = place(*broker);
        // Cleared before the next case so its requests are not stopped at once.
        clear_quit_request();
        const std::string err = new_log_text();
        EXPECT_FALSE(result.has_value());
        EXPECT_THAT(err, HasSubstr(c.line));
        EXPECT_EQ(local.requests_to("/api/orders/single").size(), c.orders_received);
    }
}

TEST(OrderReply, RejectionsAndOrderIds) {
    struct Case {
        const char* body;
        Result<PlacedOrder> read;
    };
    // The reply text is kept whole in PlacedOrder whether or not an id is found, so the checks
    // compare it exactly.
    const auto placed = [](const char* body, std::optional<std::string> id) {
        return Result<PlacedOrder>(PlacedOrder{.reply = body, .order_id = std::move(id)});
    };
    const auto rejected = [](const char* reason) {
        return Result<PlacedOrder>(fail(Error::order(std::string("rejected: ") + reason)));
    };
    // Only the status REJECTED in capitals rejects, using rejectReason when it is a non-empty
    // string and "no reason given" otherwise. An orderId is taken from a string or an integer,
    // including negative values and 18446744073709551615. A fraction, empty text, null, a
    // non-object or a non-JSON reply leaves the id empty.
    const Case cases[] = {
        {R"({"status":"REJECTED","rejectReason":"Not enough buying power"})",
         rejected("Not enough buying power")},
        {R"({"orderId":"77","status":"REJECTED","rejectReason":"Market closed"})",
         rejected("Market closed")},
        {R"({"status":"REJECTED"})", rejected("no reason given")},
        {R"({"status":"REJECTED","rejectReason":""})", rejected("no reason given")},
        {R"({"status":"REJECTED","rejectReason":7})", rejected("no reason given")},
        // Only the server's own word, exactly.
        {R"({"status":"rejected","orderId":"5"})",
         placed(R"({"status":"rejected","orderId":"5"})", "5")},
        {R"({"status":"ACCEPTED","orderId":"ORD-9"})",
         placed(R"({"status":"ACCEPTED","orderId":"ORD-9"})", "ORD-9")},
        {R"({"orderId":123456})", placed(R"({"orderId":123456})", "123456")},
        {R"({"orderId":-5})", placed(R"({"orderId":-5})", "-5")},
        {R"({"orderId":18446744073709551615})",
         placed(R"({"orderId":18446744073709551615})", "18446744073709551615")},
        {R"({"orderId":1.5})", placed(R"({"orderId":1.5})", std::nullopt)},
        {R"({"orderId":""})", placed(R"({"orderId":""})", std::nullopt)},
        {R"({"orderId":null})", placed(R"({"orderId":null})", std::nullopt)},
        {R"(["REJECTED"])", placed(R"(["REJECTED"])", std::nullopt)},
        {"ok", placed("ok", std::nullopt)},
        {"", placed("", std::nullopt)},
    };
    for (const Case& c : cases) EXPECT_EQ(read_order_reply(c.body), c.read) << c.body;
}

TEST_F(PlaceOrderTest, RejectedReplyIsAnOrderError) {
    server.on("POST", "/api/prospectiveMetrics/orders/single", fake::Reply::with(200, "{}"));
    server.on(
        "POST", "/api/orders/single",
        fake::Reply::with(200, R"({"status":"REJECTED","rejectReason":"Short sale not allowed"})"));
    auto broker = make_broker();
    const auto result = place(*broker);
    ASSERT_FALSE(result.has_value());
    // A rejection is an Order error whose display is the reason alone after "rejected: ".
    EXPECT_EQ(result.error().kind(), ErrorKind::Order);
    EXPECT_EQ(result.error().display(), "rejected: Short sale not allowed");
}

// Once the order's bytes went out, a reply that does not come back whole
// says the server may have placed it; before any byte, or with an answer
// the agent reads (an error status, a refused redirect), the error stays.
TEST_F(PlaceOrderTest, OrderWhoseReplyNeverCameIsNotCalledFailed) {
    const std::string kNoReply =
        "no reply — the server may have placed it; press r before trying again";
    // A second server that must never be asked. The redirect case points at it, and the agent has
    // to refuse to follow.
    fake::Server stranger;
    const std::string away = stranger.base_url() + "/api/orders/single";
    struct Case {
        const char* name;
        std::optional<fake::Reply> order;  // none: no server listens
        std::string error;
    };
    const Case cases[] = {
        {"never answers", fake::Reply{.hang = true}, kNoReply},
        {"body never ends", fake::Reply{.status = 200, .body = R"({"orderId":)", .stall = true},
         kNoReply},
        {"body without end", fake::Reply{.status = 200, .body = "x", .endless = true}, kNoReply},
        {"nothing listens", std::nullopt, "HTTP error: "},
        {"error status", fake::Reply::with(503, "busy"), "HTTP error: HTTP 503 from "},
        {"redirect elsewhere", fake::Reply::with(307, "", {{"Location", away}}),
         "HTTP error: Redirect to " + away + " refused: not the configured server"},
    };
    // A short timeout lets the hanging and stalling replies end the request quickly.
    timeout = std::chrono::milliseconds(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<fake::Server> local(std::in_place);
        local->on("POST", "/api/prospectiveMetrics/orders/single", fake::Reply::with(200, "{}"));
        if (c.order) local->on("POST", "/api/orders/single", *c.order);
        // The URL is read before the server is dropped, so the "nothing listens" case targets an
        // address where nothing accepts the connection.
        const std::string base_url = local->base_url();
        if (!c.order) local.reset();
        auto broker = make_broker(kTrackingId, base_url);
        const auto result = place(*broker);
        const std::string err = new_log_text();
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error().display(), ::testing::StartsWith(c.error));
        // Only the cases where the order may have gone through are Order errors with the warning
        // in the log; the others keep their HTTP error.
        if (c.error == kNoReply) {
            EXPECT_EQ(result.error().kind(), ErrorKind::Order);
            EXPECT_THAT(err, HasSubstr("— the server may have placed it\n"));
        }
    }
    EXPECT_THAT(stranger.requests(), ::testing::IsEmpty());
}

// The broker's own refusal, after the front end's: an account the accounts'
// paper flags do not mark as paper gets nothing while allow_live is false.
TEST_F(PlaceOrderTest, LiveOrUnknownAccountIsRefusedWithNothingSent) {
    server.on("POST", "/api/prospectiveMetrics/orders/single", fake::Reply::with(200, "{}"));
    server.on("POST", "/api/orders/single", fake::Reply::with(200, R"({"orderId":"1"})"));
    // A1 is recorded as paper, L1 as live and U1 without a flag. X9 and the empty account are not
    // recorded at all.
    record_paper_flags(*paper_flags, Account{.id = "A1", .paper_money = true},
                       {Account{.id = "A1", .paper_money = true},
                        Account{.id = "L1", .paper_money = false}, Account{.id = "U1"}});
    struct Case {
        const char* account;
        std::optional<bool> paper;
        bool placed;
    };
    const Case cases[] = {
        {"A1", true, true},          {"L1", false, false},      {"U1", std::nullopt, false},
        {"X9", std::nullopt, false}, {"", std::nullopt, false},
    };
    auto broker = make_broker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        // Counting requests before each attempt shows that a refused order sends nothing, not even
        // its pre-check.
        const std::size_t before = server.requests().size();
        const auto result = place(*broker, c.account);
        if (c.placed) {
            EXPECT_TRUE(result.has_value());
            continue;
        }
        // An empty account is named "unknown" in the refusal.
        const std::string named = *c.account == '\0' ? "unknown" : c.account;
        EXPECT_EQ(result, Result<PlacedOrder>(fail(Error::live_account_guard(named, c.paper))));
        EXPECT_EQ(server.requests().size(), before);
    }
    // The flag is set before a new broker is built, and that broker then places the live account's
    // order.
    allow_live = true;
    auto allowed = make_broker();
    EXPECT_TRUE(place(*allowed, "L1").has_value());
}

TEST_F(BrokerTest, CancelUsesTheGivenAccountAndReturnsTheBody) {
    // The replies are given in turn, so the first cancel gets 200 and the second gets 404.
    server.on("DELETE", "/api/orders/cancel",
              std::vector<fake::Reply>{fake::Reply::with(200, "cancelled"),
                                       fake::Reply::with(404, "gone")});
    auto broker = make_broker();
    EXPECT_EQ(broker->cancel_order("B 2", "chain/7"), Result<std::string>("cancelled"));
    const auto request = server.requests().at(0);
    // The account and chain id are percent-encoded in the query, a space as %20 and a slash as
    // %2F.
    EXPECT_EQ(request.target, "/api/orders/cancel?accountId=B%202&orderChainId=chain%2F7");
    EXPECT_EQ(request.body, "");
    // The DELETE goes out with no body and no Content-Length line.
    EXPECT_TRUE(request.values("Content-Length").empty());
    // An empty account still appears as an empty accountId parameter in the failing URL.
    EXPECT_EQ(broker->cancel_order("", "x").error(),
              Error::http("HTTP 404 from " + url("/api/orders/cancel?accountId=&orderChainId=x") +
                          ": gone"));
}

TEST_F(BrokerTest, ClosePositionBody) {
    server.on("POST", "/api/positions/close", fake::Reply::with(200, "closed"));
    auto broker = make_broker();
    EXPECT_EQ(broker->close_position("A1", "P1", "AAPL"), Result<std::string>("closed"));
    EXPECT_EQ(broker->close_position("", "", "MSFT"), Result<std::string>("closed"));
    const auto requests = server.requests();
    const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
    // The request id has the same shape as an order's: gwt-uid, a four-digit number, then a UUID.
    EXPECT_THAT(
        requests[0].body,
        MatchesRegex(R"(\{"positionKey":\{"accountId":"A1","positionCode":"P1","symbol":"AAPL"\},)"
                     R"("requestId":"gwt-uid-[0-9]{4}-)" +
                     uuid + R"("\})"));
    // An empty account leaves accountId out of positionKey, while an empty positionCode is kept.
    EXPECT_THAT(requests[1].body,
                MatchesRegex(
                    R"(\{"positionKey":\{"positionCode":"","symbol":"MSFT"\},"requestId":".*"\})"));
}

TEST_F(BrokerTest, TrivialOperations) {
    auto broker = make_broker();
    EXPECT_EQ(broker->broker_name(), "dxtrade");
    // Positions are not refreshed, so the result holds no list, and refreshing orders gives an
    // empty list.
    EXPECT_EQ(broker->refresh_positions(),
              Result<std::optional<std::vector<Position>>>(std::nullopt));
    EXPECT_TRUE(broker->refresh_orders()->empty());
    broker->disconnect();
    // None of these calls, disconnect included, reaches the server.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace ostrelin::dxtrade
