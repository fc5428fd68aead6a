/*
 * Exercises handle_ws_envelope, which turns one envelope of wire type, account and parsed body
 * into one DxWsEvent alternative. Each test builds envelopes through the local handle helper and
 * names the results with kind_of, so a body that cannot be read shows up as "Unhandled:TYPE".
 * Besides the type table, the tests pin how the envelope account becomes text, which quote and
 * trade elements are dropped, and how each decoded Order is completed from its other fields:
 * account, instrument, side, tif and the two time texts.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxtrade/stream/detail/dispatch.hpp"

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;
using testing::kind_of;

// Builds the envelope from text so the cases stay short. json::parse throws on text that is not
// JSON, so every body given here must be valid. The default null account stands for an envelope
// that carries none.
DxWsEvent handle(const std::string& type, const std::string& body, json account = nullptr) {
    // One sink serves every call in the test binary, so its lines pile up across tests, and no
    // test in this file reads them.
    static RecordingSink log;
    // The envelope's last member is left value-initialised.
    return handle_ws_envelope(WsEnvelope{type, std::move(account), json::parse(body), {}},
                              system_utc_clock(), log);
}

struct BodyCase {
    const char* type;
    const char* body;
    // Either the alternative's short name or "Unhandled:" followed by the wire type.
    const char* kind;
};

// One readable and one unreadable body per message type; an unreadable one
// must come back as Unhandled carrying the body untouched.
TEST(HandleWsEnvelope, DecodesEachTypeOrKeepsTheBody) {
    // The type must match exactly, so "orders" and "ORDERS " with a trailing space fall through.
    // ACCOUNT_SWITCHED accepts even a bare 7. One wrongly typed field, such as equity "1", fails
    // the whole metrics body. A POSITIONS element with quantity "10" still yields Positions, while
    // a list body that is an object, null or a string is Unhandled. The four SHORT_LOCATE update
    // types share one alternative, and two LADDER books make one Ladder event.
    const BodyCase cases[] = {
        {"ACCOUNTS", R"({"availableAccounts":[{"id":1}]})", "Accounts"},
        {"ACCOUNTS", R"({"availableAccounts":null})", "Unhandled:ACCOUNTS"},
        {"ACCOUNT_SWITCHED", R"({"accountId":"A1"})", "AccountSwitched"},
        {"ACCOUNT_SWITCHED", "7", "AccountSwitched"},
        {"ACCOUNT_METRICS", R"({"allMetrics":{"equity":1}})", "AccountMetrics"},
        {"ACCOUNT_METRICS", R"({"allMetrics":null})", "Unhandled:ACCOUNT_METRICS"},
        {"ACCOUNT_METRICS", R"({})", "Unhandled:ACCOUNT_METRICS"},
        {"ACCOUNT_METRICS", R"({"allMetrics":{"equity":"1"}})", "Unhandled:ACCOUNT_METRICS"},
        {"ORDERS", R"([{"orderId":1}])", "Orders"},
        {"ORDERS", "[]", "Orders"},
        {"ORDERS", "null", "Unhandled:ORDERS"},
        {"ORDERS", "{}", "Unhandled:ORDERS"},
        {"ORDERS", R"("x")", "Unhandled:ORDERS"},
        // A list reads element by element: one bad element leaves the others.
        {"ORDERS", R"([{"orderId":1},{"version":"2"}])", "Orders"},
        {"POSITIONS", R"([{"quantity":10}])", "Positions"},
        {"POSITIONS", R"([{"quantity":"10"}])", "Positions"},
        {"POSITIONS", R"({"quantity":10})", "Unhandled:POSITIONS"},
        {"INSTRUMENTS", R"([{"id":7,"symbol":"AAPL"}])", "Instrument"},
        {"INSTRUMENTS", R"([{"precision":2.0}])", "Unhandled:INSTRUMENTS"},
        {"QUOTE", "[]", "Quotes"},
        {"QUOTE", R"([{"symbol":"A","bid":"1"}])", "Unhandled:QUOTE"},
        {"TRADE", R"([{"symbol":"A","last":1.5}])", "Trades"},
        {"TRADE", R"([{"symbol":"A","time":1.5}])", "Unhandled:TRADE"},
        {"SUMMARY", R"([{"symbol":"A","dayHigh":"NaN"}])", "Summaries"},
        {"SUMMARY", R"({"symbol":"A"})", "Unhandled:SUMMARY"},
        {"SHORT_LOCATE_DESTINATIONS", R"({"destinationCodes":["X"]})", "ShortLocateDestinations"},
        {"SHORT_LOCATE_DESTINATIONS", R"({"destinationCodes":null})",
         "Unhandled:SHORT_LOCATE_DESTINATIONS"},
        {"SHORT_LOCATE_ORDER", R"([{"orderId":7}])", "ShortLocateOrders"},
        {"SHORT_LOCATE_ORDER", R"([{"symbol":"A"}])", "Unhandled:SHORT_LOCATE_ORDER"},
        {"SHORT_LOCATE_UPDATE", R"({"id":"L1"})", "ShortLocateUpdate"},
        {"SHORT_LOCATE_QUOTE", R"({"requestId":"L1"})", "ShortLocateUpdate"},
        {"SHORT_LOCATE_STATUS", R"({"id":"L1","status":"FILLED"})", "ShortLocateUpdate"},
        {"SHORT_LOCATE_REQUEST", R"({"id":"L1"})", "ShortLocateUpdate"},
        {"SHORT_LOCATE_UPDATE", R"({"symbol":"A"})", "Unhandled:SHORT_LOCATE_UPDATE"},
        {"SHORT_LOCATE_UPDATE", R"({"id":5})", "Unhandled:SHORT_LOCATE_UPDATE"},
        {"ZOZE_DEFAULT_BROKERAGE_ROUTING", R"({"defaultRoutes":{"A1":{"STOCK":"R"}}})",
         "DefaultRoutes"},
        {"ZOZE_DEFAULT_BROKERAGE_ROUTING", "{}", "Unhandled:ZOZE_DEFAULT_BROKERAGE_ROUTING"},
        {"USER_SETTINGS", R"({"settings":{}})", "UserSettings"},
        {"USER_SETTINGS", "{}", "Unhandled:USER_SETTINGS"},
        {"LADDER",
         R"([{"orderBookSymbol":{"symbol":"A","modelFilter":"ORDER"}},
             {"orderBookSymbol":{"symbol":"A","modelFilter":"COMPOSITE_REGIONAL"}}])",
         "Ladder"},
        {"LADDER", R"([{"bids":[]}])", "Unhandled:LADDER"},
        {"TIME_AND_SALE", "[]", "TimeAndSale"},
        {"TIME_AND_SALE", R"([{"symbol":"A","list":[{"time":1,"size":1}]}])",
         "Unhandled:TIME_AND_SALE"},
        {"MESSAGE", R"({"messageCategory":"TRADE_LOG"})", "Unhandled:MESSAGE"},
        {"orders", "[]", "Unhandled:orders"},
        {"ORDERS ", "[]", "Unhandled:ORDERS "},
        {"SOMETHING_ELSE", R"({"a":1})", "Unhandled:SOMETHING_ELSE"},
    };
    for (const auto& c : cases) {
        const DxWsEvent event = handle(c.type, c.body);
        EXPECT_EQ(kind_of(event), c.kind) << c.type << " " << c.body;
        // Only unhandled events carry a body. It must equal the parsed input as a JSON value, so
        // key order and spacing in the case text do not matter.
        if (const auto* unhandled = std::get_if<dx_event::Unhandled>(&event)) {
            EXPECT_EQ(unhandled->body, json::parse(c.body)) << c.type << " " << c.body;
        }
    }
}

// The envelope account reaches the event as text: a number in decimal, a string without quotes,
// and null as the empty string. Anything else appears as its compact JSON text, as true and [1,2]
// show.
TEST(HandleWsEnvelope, CarriesTheEnvelopeAccountIdAsText) {
    const std::pair<json, std::string> cases[] = {
        {json(12345), "12345"}, {json(-3), "-3"},     {json("A1"), "A1"},
        {json(nullptr), ""},    {json(true), "true"}, {json::parse("[1,2]"), "[1,2]"},
    };
    for (const auto& [account, text] : cases) {
        const DxWsEvent event = handle("POSITIONS", "[]", account);
        ASSERT_EQ(kind_of(event), "Positions");
        EXPECT_EQ(std::get<dx_event::Positions>(event).account_id, text) << account.dump();
    }
    // The const char* account converts to a JSON string. Equity 5, an integer on the wire, is read
    // as the double 5.0.
    const DxWsEvent metrics = handle("ACCOUNT_METRICS", R"({"allMetrics":{"equity":5}})", "A9");
    EXPECT_EQ(std::get<dx_event::AccountMetrics>(metrics).account_id, "A9");
    EXPECT_EQ(std::get<dx_event::AccountMetrics>(metrics).metrics.equity, 5.0);
}

// ACCOUNT_SWITCHED ignores the envelope account ("ENVELOPE" here) and takes the id from the body,
// and only when it is a string. A number, a missing key or a null body all give the empty string.
TEST(HandleWsEnvelope, AccountSwitchedReadsOnlyATextAccountIdOfTheBody) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"accountId":"A7"})", "A7"},
        {"{}", ""},
        {R"({"accountId":5})", ""},
        {"null", ""},
    };
    for (const auto& [body, id] : cases) {
        const DxWsEvent event = handle("ACCOUNT_SWITCHED", body, "ENVELOPE");
        EXPECT_EQ(std::get<dx_event::AccountSwitched>(event).account_id, id) << body;
    }
}

// A quote-shaped list keeps an element only if it yields a symbol. An array element is read by
// position, so ["C",3] becomes symbol C with bid 3.
TEST(HandleWsEnvelope, QuoteAndTradeListsDropElementsWithoutSymbol) {
    const DxWsEvent quotes =
        handle("QUOTE", R"([{"symbol":"A","bid":1,"markPrice":10.5,"date":42},{"bid":2},["C",3]])");
    const auto& list = std::get<dx_event::Quotes>(quotes).quotes;
    ASSERT_EQ(list.size(), 2u);
    // The expected quote shows where the wire names land: bid 1 as bid, no ask, markPrice 10.5 as
    // last, date 42 as time, no volume, and symbol A.
    EXPECT_EQ(list[0], (Quote{1.0, std::nullopt, 10.5, 42, std::nullopt, "A"}));
    EXPECT_EQ(list[1].symbol, "C");
    EXPECT_EQ(list[1].bid, 3.0);

    // A trade without a symbol is dropped, which leaves an empty list rather than an unhandled
    // event.
    const DxWsEvent trades = handle("TRADE", R"([{"last":1}])");
    EXPECT_TRUE(std::get<dx_event::Trades>(trades).quotes.empty());
    // The summary list is expected to be empty even though this element has a symbol.
    const DxWsEvent summaries = handle("SUMMARY", R"([{"symbol":"A","dayHigh":1}])");
    EXPECT_TRUE(std::get<dx_event::Summaries>(summaries).quotes.empty());
}

// Decodes a one-element ORDERS body and returns that order. The size check records a failure
// without stopping the test. On an empty list the default Order is returned, so front() is never
// called on nothing and the caller's own checks fail too.
Order only_order(const std::string& order, json account = nullptr) {
    const DxWsEvent event = handle("ORDERS", "[" + order + "]", std::move(account));
    const auto& orders = std::get<dx_event::Orders>(event).orders;
    EXPECT_EQ(orders.size(), 1u);
    return orders.empty() ? Order{} : orders.front();
}

// The envelope account, with 42 becoming "42", fills only an order that has no account of its own.
// With no envelope account, the field stays absent.
TEST(OrdersCompletion, FillsAccountFromTheEnvelopeOnlyWhenMissing) {
    EXPECT_EQ(only_order("{}", 42).account, "42");
    EXPECT_EQ(only_order("{}").account, std::nullopt);
    EXPECT_EQ(only_order(R"({"account":"OWN"})", "OTHER").account, "OWN");
}

// instrument comes from the smallest key of an instruments object in byte order: AAPL comes before
// MSFT, and B (0x42) before b (0x62). An empty object or any non-object leaves it absent, and an
// explicit instrument is kept over instruments.
TEST(OrdersCompletion, InstrumentIsTheFirstSortedKeyOfInstruments) {
    EXPECT_EQ(only_order(R"({"instruments":{"MSFT":1,"AAPL":2}})").instrument, "AAPL");
    EXPECT_EQ(only_order(R"({"instruments":{"b":1,"B":2}})").instrument, "B");
    for (const char* instruments : {"{}", "[\"A\"]", "\"A\"", "null"}) {
        EXPECT_EQ(only_order(std::string(R"({"instruments":)") + instruments + "}").instrument,
                  std::nullopt)
            << instruments;
    }
    EXPECT_EQ(only_order(R"({"instrument":"X","instruments":{"A":1}})").instrument, "X");
}

// side is derived only when absent. A negative quantity gives SELL, while zero, -0.0 and positive
// values give BUY. No quantity, or one sent as a string, leaves side absent, and a sent side is
// kept even when it contradicts the sign.
TEST(OrdersCompletion, SideFollowsTheQuantitySign) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"quantity":-5})", "SELL"},
        {R"({"quantity":0})", "BUY"},
        {R"({"quantity":-0.0})", "BUY"},
        {R"({"quantity":10})", "BUY"},
        {R"({})", std::nullopt},
        {R"({"quantity":"-5"})", std::nullopt},  // a string amount is absent
        {R"({"quantity":-5,"side":"BUY"})", "BUY"},
    };
    for (const auto& [order, side] : cases) EXPECT_EQ(only_order(order).side, side) << order;
}

// tif copies timeInForce only when tif itself is absent.
TEST(OrdersCompletion, TifFromTimeInForceWhenAbsent) {
    EXPECT_EQ(only_order(R"({"timeInForce":"GTC"})").tif, "GTC");
    EXPECT_EQ(only_order(R"({"tif":"DAY","timeInForce":"GTC"})").tif, "DAY");
    EXPECT_EQ(only_order("{}").tif, std::nullopt);
}

// issueTime is createdTime, in milliseconds since the epoch, written as UTC text to whole seconds:
// the 123 ms are dropped, and 0 gives the epoch itself. A negative time still sets issueTime, but
// to the empty string, and an issueTime already sent is kept.
TEST(OrdersCompletion, TimesAsTextFromTheWireMilliseconds) {
    const Order created = only_order(R"({"createdTime":1700000000123})");
    EXPECT_EQ(created.issueTime, "2023-11-14T22:13:20Z");
    EXPECT_EQ(created.createdTime, 1700000000123);  // the wire field stays
    EXPECT_EQ(only_order(R"({"createdTime":0})").issueTime, "1970-01-01T00:00:00Z");
    EXPECT_EQ(only_order(R"({"createdTime":-1500})").issueTime, "");  // present, empty
    EXPECT_EQ(only_order(R"({"createdTime":0,"issueTime":"kept"})").issueTime, "kept");

    // transactionTime prefers lastFillTime: 1000 ms gives one second past the epoch even though
    // modifiedTime is 2000. modifiedTime is used only when lastFillTime is missing, and with
    // neither time, both texts stay absent.
    EXPECT_EQ(only_order(R"({"lastFillTime":1000,"modifiedTime":2000})").transactionTime,
              "1970-01-01T00:00:01Z");
    EXPECT_EQ(only_order(R"({"modifiedTime":2000})").transactionTime, "1970-01-01T00:00:02Z");
    EXPECT_EQ(only_order("{}").transactionTime, std::nullopt);
    EXPECT_EQ(only_order("{}").issueTime, std::nullopt);
}

}  // namespace
}  // namespace ostrelin::dxtrade
