/*
 * Each test connects an IBKR broker to a fake gateway through GatewaySide, with the accounts DU1
 * and DU2, and then plays the gateway by hand. A broker call that waits for replies runs on a
 * std::async thread while the test takes the frame the client sent with expect, given that frame's
 * first field, and answers with conn->send using the fake:: message builders. The tests cover
 * order placement and its field layout, the local account switch, position and order refreshes,
 * cancels and their confirmations, symbol search, contract details, refused calls and no-ops, and
 * what every call returns after the connection is lost or dropped.
 */
#include "ibkr/ibkr_broker.hpp"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gateway_side.hpp"
#include "support/eventually.hpp"

namespace ostrelin::ibkr {
namespace {

using testing::Fields;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// placeOrder field positions.
constexpr std::size_t kOrderId = 1, kSymbol = 3, kSecType = 4, kExchange = 9, kCurrency = 11,
                      kAction = 16, kQuantity = 17, kType = 18, kLimit = 19, kTif = 21,
                      kAccount = 23;

// TearDown disconnects even when the test already did; RefusalsNoOpsAndDisconnect shows that a
// second disconnect only logs that the client is already gone.
class BrokerTest : public ::testing::Test, protected testing::GatewaySide {
protected:
    void SetUp() override {
        // The Connected result is kept for the whole test, and the broker pointer is copied out of
        // it for the calls.
        connected =
            std::make_unique<Connected>(connect(testing::ibkr_config(gateway), {"DU1", "DU2"}));
        broker = connected->broker;
    }
    void TearDown() override {
        if (broker) broker->disconnect();
    }

    std::unique_ptr<Connected> connected;
    std::shared_ptr<Broker> broker;
};

TEST_F(BrokerTest, PlaceOrderSendsTheStockOrderWithConsecutiveIds) {
    struct Case {
        OrderRequest order;
        const char* action;
        const char* tws_type;
        const char* tws_limit;
        const char* tws_tif;
        const char* account;
    };
    // Traced: the first case names DU2 and GTC and goes out as BUY LMT "150.25" GTC to DU2; the
    // second names no account, so DU1 is used, and as a Market order its limit of 99 is sent as an
    // empty field with DAY; the third's limit 7.0 is written "7", and its position effect and
    // instrument id still leave STK, SMART and USD.
    const Case cases[] = {
        {{.account_id = "DU2",
          .quantity = 10,
          .limit_price = 150.25,
          .time_in_force = TimeInForce::Gtc},
         "BUY",
         "LMT",
         "150.25",
         "GTC",
         "DU2"},
        {{.side = OrderSide::Sell, .type = OrderType::Market, .quantity = 5, .limit_price = 99.0},
         "SELL",
         "MKT",
         "",
         "DAY",
         "DU1"},
        {{.account_id = "DU1",
          .side = OrderSide::Sell,
          .quantity = 1.5,
          .limit_price = 7.0,
          .position_effect = "OPEN",
          .instrument_id = "265598"},
         "SELL",
         "LMT",
         "7",
         "DAY",
         "DU1"},
    };
    // Ids start at kFirstOrderId and grow by one for each placed order, and each reply names its
    // id, as in "Order <id> submitted".
    int expected_id = kFirstOrderId;
    for (const auto& c : cases) {
        OrderRequest order = c.order;
        order.symbol = "AAPL";
        // Every order carries a stop price, yet each must still go out as LMT or MKT.
        order.stop_price = 1.0;
        auto placed = broker->place_order(order);
        ASSERT_TRUE(placed) << placed.error().display();
        EXPECT_EQ(*placed, (PlacedOrder{.reply = fmt::format("Order {} submitted", expected_id),
                                        .order_id = std::to_string(expected_id)}));
        const Fields f = expect("3");
        // The frame must have exactly the field count the fake expects for kVersion, so the fixed
        // positions above point at the right fields.
        ASSERT_EQ(f.size(), fake::place_order_field_count(kVersion));
        EXPECT_EQ(f[kOrderId], std::to_string(expected_id));
        EXPECT_EQ(f[kSymbol], "AAPL");
        EXPECT_EQ(f[kSecType], "STK");
        EXPECT_EQ(f[kExchange], "SMART");
        EXPECT_EQ(f[kCurrency], "USD");
        EXPECT_EQ(f[kAction], c.action);
        // Compared as a number, so "1.5" and "1.50" would both pass.
        EXPECT_EQ(std::stod(f[kQuantity]), order.quantity);
        EXPECT_EQ(f[kType], c.tws_type);
        EXPECT_EQ(f[kLimit], c.tws_limit);
        EXPECT_EQ(f[kTif], c.tws_tif);
        EXPECT_EQ(f[kAccount], c.account);
        ++expected_id;
    }
}

// The missing-limit check comes before the connection check: the same config error appears
// connected or not, and only an order that passes it (Market, no price) reaches the
// disconnected-client error.
TEST_F(BrokerTest, PlaceOrderRefusalsComeBeforeTheClient) {
    const OrderRequest no_price{.symbol = "AAPL", .quantity = 1};
    for (bool disconnected : {false, true}) {
        if (disconnected) broker->disconnect();
        EXPECT_EQ(broker->place_order(no_price).error(),
                  Error::config("Limit price required for LIMIT orders"));
    }
    EXPECT_EQ(
        broker->place_order({.symbol = "AAPL", .type = OrderType::Market, .quantity = 1}).error(),
        Error::config("IBKR client disconnected"));
}

TEST_F(BrokerTest, SwitchAccountIsLocalAndUsedByOrdersAndRefreshes) {
    // Any text is accepted, since the switch only changes the broker's own state.
    ASSERT_TRUE(broker->switch_account("ANY-TEXT"));
    // An order without an account of its own goes to the switched-to one.
    ASSERT_TRUE(broker->place_order({.symbol = "MSFT", .type = OrderType::Market, .quantity = 1}));
    const Fields order = expect("3");  // nothing was sent for the switch itself
    EXPECT_EQ(order[kAccount], "ANY-TEXT");

    // refresh_positions blocks until the end marker, so it runs on another thread while the test
    // answers as the gateway.
    auto refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
    const Fields request = expect("74");
    // In a "74" request, field 2 is the request id the replies must carry and field 3 is the
    // account.
    EXPECT_EQ(request.at(3), "ANY-TEXT");
    const int id = std::stoi(request.at(2));
    conn->send(fake::position(id, "DU1", 1, "AAPL", "5", "1"));
    conn->send(fake::position(id, "ANY-TEXT", 2, "MSFT", "7", "2"));
    conn->send(fake::position_end(id));
    auto positions = refresh.get();
    ASSERT_TRUE(positions && *positions);
    // Of the two rows, only the one for the switched-to account is kept: DU1's AAPL is dropped,
    // MSFT stays.
    ASSERT_EQ((*positions)->size(), 1u);
    EXPECT_EQ((**positions)[0].symbol, "MSFT");
}

TEST_F(BrokerTest, RefreshOrdersListsEveryAccount) {
    auto refresh = std::async(std::launch::async, [&] { return broker->refresh_orders(); });
    expect("16");
    conn->send(fake::open_order(kVersion, {.order_id = 1, .account = "DU1"}));
    conn->send(fake::open_order(kVersion, {.order_id = 2, .account = "OTHER"}));
    conn->send(fake::open_order_end());
    auto orders = refresh.get();
    ASSERT_TRUE(orders);
    ASSERT_EQ(orders->size(), 2u);
    // Open orders are not filtered by account: the order for OTHER is still returned.
    EXPECT_EQ((*orders)[1].account, "OTHER");
}

TEST_F(BrokerTest, RefreshesAfterALostConnectionFailAndAreLogged) {
    auto client = std::dynamic_pointer_cast<IbkrBroker>(broker)->client();
    ASSERT_TRUE(client);
    conn->close();
    // Waits up to ten seconds for the client to see the close, so the refreshes below run against
    // a client that is already disconnected.
    ostrelin::testing::eventually([&] { return !(*client)->connected(); },
                                  std::chrono::seconds(10));
    ASSERT_FALSE((*client)->connected());

    // log.text(seen) returns only the lines written after this point.
    const std::size_t seen = log.size();
    auto positions = broker->refresh_positions();
    auto orders = broker->refresh_orders();
    const std::string lines = log.text(seen);
    ASSERT_FALSE(positions) << "a failed fetch is not an empty account";
    ASSERT_FALSE(orders);
    EXPECT_EQ(positions.error().kind(), ErrorKind::Io);
    EXPECT_THAT(lines, ::testing::MatchesRegex("\\[ibkr\\] failed to fetch positions: [^\n]+\n"
                                               "\\[ibkr\\] failed to fetch open orders: [^\n]+\n"));
}

// A row of quantity "0" is dropped, so a complete reply with only such rows is an empty list,
// while a reply cut before its end marker is an error.
TEST_F(BrokerTest, RefreshPositionsTellsAFlatAccountFromACutReply) {
    auto refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
    int id = std::stoi(expect("74").at(2));
    conn->send(fake::position(id, "DU1", 1, "AAPL", "0", "1"));
    conn->send(fake::position_end(id));
    auto flat = refresh.get();
    ASSERT_TRUE(flat && *flat) << (flat ? "" : flat.error().display());
    EXPECT_TRUE((*flat)->empty());
    // After a complete reply the client sends a frame led by "75".
    expect("75");

    refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
    id = std::stoi(expect("74").at(2));
    conn->send(fake::position(id, "DU1", 1, "AAPL", "5", "1"));
    // One row has arrived but no end marker, so the refresh must fail rather than return that
    // partial row.
    conn->close();  // before the end marker
    EXPECT_FALSE(refresh.get()) << "rows before a lost connection are not the account's positions";
}

// The "+" of "+42" is dropped and the account "DU9" does not appear in the frame; warnings 399 and
// 2109 and a PendingCancel status leave the cancel waiting, as the 300 ms timeout shows, and only
// Cancelled ends it.
TEST_F(BrokerTest, CancelWaitsForTheConfirmation) {
    auto cancel =
        std::async(std::launch::async, [&] { return broker->cancel_order("DU9", "+42"); });
    EXPECT_EQ(expect("4"), (Fields{"4", "1", "42", "", "", "", "2147483647"}));
    const fake::StockOrder order{.order_id = 42, .client_id = client_id()};
    conn->send(
        fake::error_message(42, 399, "Order Message: Warning: your order will not be placed"));
    conn->send(fake::error_message(42, 2109, "Order Event Warning"));
    conn->send(fake::order_status(order, "PendingCancel", "0", "100", "0"));
    EXPECT_EQ(cancel.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    conn->send(fake::order_status(order, "Cancelled", "0", "100", "0"));
    EXPECT_EQ(cancel.get(), Result<std::string>("Order 42 cancelled"));
}

// A lost connection ends the wait as a confirmation: the cancel still reports success.
TEST_F(BrokerTest, CancelEndsWithTheConnection) {
    auto cancel = std::async(std::launch::async, [&] { return broker->cancel_order("", "42"); });
    expect("4");
    conn->close();
    EXPECT_EQ(cancel.get(), Result<std::string>("Order 42 cancelled"));
}

TEST_F(BrokerTest, CancelRefusedByTwsIsAnErrorAtOnce) {
    struct Case {
        int code;
        const char* text;
    };
    const Case refusals[] = {
        {10147, "OrderId 42 that needs to be cancelled is not found."},
        {161, "Cancel attempted when order is not in a cancellable state."},
        {10148, "OrderId 42 that needs to be cancelled cannot be cancelled, state: PendingCancel."},
    };
    for (const auto& c : refusals) {
        const auto started = std::chrono::steady_clock::now();
        auto cancel =
            std::async(std::launch::async, [&] { return broker->cancel_order("", "42"); });
        expect("4");
        // A refusal for order 7 must be ignored; only the one for order 42 ends this cancel.
        conn->send(fake::error_message(7, 10147, "another order's refusal"));
        conn->send(fake::error_message(42, c.code, c.text));
        auto result = cancel.get();
        // Finishing well within five seconds shows the refusal ended the wait, not a timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.code;
        ASSERT_FALSE(result) << c.code;
        EXPECT_EQ(result.error(), Error::config(fmt::format(
                                      "Failed to cancel order: TWS error {}: {}", c.code, c.text)));
    }

    // TWS's "Order Canceled" notice confirms like the Cancelled status does.
    auto cancel = std::async(std::launch::async, [&] { return broker->cancel_order("", "42"); });
    expect("4");
    // Code 202 counts as a confirmation, not as a refusal.
    conn->send(fake::error_message(42, 202, "Order Canceled - reason:"));
    EXPECT_EQ(cancel.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(cancel.get(), Result<std::string>("Order 42 cancelled"));
}

TEST_F(BrokerTest, CancelRejectsOrderIdsThatAreNot32BitIntegers) {
    // Signs need digits after them, spaces anywhere are refused, and 2147483648 overflows;
    // -2147483648 is in range and leading zeros are read as in "007" giving 7.
    for (const char* text : {"42x", "", "+", "-", "2147483648", "+-5", " 42", "4 2"})
        EXPECT_EQ(broker->cancel_order("DU1", text).error(),
                  Error::config(fmt::format("Invalid order ID: {}", text)));
    EXPECT_EQ(parse_order_id("-2147483648"), -2147483648);
    EXPECT_EQ(parse_order_id("007"), 7);
}

TEST_F(BrokerTest, CancelOfAnOrderPlacedElsewhereSendsNothingAndSaysWhere) {
    // Ids with a colon or a "perm" prefix are refused without sending anything, and read_frame
    // waiting 200 ms for nothing proves it.
    for (const char* id : {"7:100", "0:-5", "perm 3000000001"}) {
        EXPECT_EQ(broker->cancel_order("DU1", id).error(),
                  Error::order(fmt::format("Order {} was placed elsewhere — cancel it there", id)));
    }
    EXPECT_FALSE(conn->read_frame(std::chrono::milliseconds(200)))
        << "a cancel of another client's order would cancel ours of the same id";
}

TEST_F(BrokerTest, SearchSymbols) {
    auto search = std::async(std::launch::async, [&] { return broker->search_symbols("AAP"); });
    const Fields request = expect("81");
    // A "81" request has three fields: its type, the request id and the pattern.
    ASSERT_EQ(request.size(), 3u);
    EXPECT_EQ(request[2], "AAP");
    conn->send(fake::symbol_samples(std::stoi(request[1]),
                                    {{265598, "AAPL", "STK", "NASDAQ", "USD", {"OPT"}, "APPLE INC"},
                                     {1, "AAPX", "WAR", "", "USD", {}, ""}}));
    auto matches = search.get();
    ASSERT_TRUE(matches) << matches.error().display();
    ASSERT_EQ(matches->size(), 2u);
    // STK becomes "Stock" and WAR "Warrant", the exchange is reported as SMART whatever the
    // primary exchange, and an empty description becomes no description.
    EXPECT_EQ((*matches)[0], (SymbolMatch{"265598", "AAPL", "APPLE INC", "Stock",
                                          "Exchange(\"SMART\")", std::nullopt}));
    EXPECT_EQ((*matches)[1].instrument_type, "Warrant");
    EXPECT_FALSE((*matches)[1].description);

    search = std::async(std::launch::async, [&] { return broker->search_symbols("?"); });
    const Fields refused = expect("81");
    // Error 321 carrying the search's request id fails that search with the gateway's text.
    conn->send(fake::error_message(std::stoi(refused[1]), 321, "Error validating request"));
    auto failed = search.get();
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().message(), StartsWith("Symbol search failed: "));
    EXPECT_THAT(failed.error().message(), HasSubstr("Error validating request"));

    search = std::async(std::launch::async, [&] { return broker->search_symbols("A"); });
    expect("81");
    // Unlike the refreshes, a search cut by a lost connection ends as an empty list, not an error.
    conn->close();
    auto ended = search.get();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->empty());
}

TEST_F(BrokerTest, GetInstrument) {
    auto get = std::async(std::launch::async, [&] { return broker->get_instrument("AAPL"); });
    // A "9" request carries its request id at field 2 and the symbol, type, exchange and currency
    // at 4, 5, 10 and 12.
    Fields request = expect("9");
    EXPECT_EQ(request[4], "AAPL");
    EXPECT_EQ(request[5], "STK");
    EXPECT_EQ(request[10], "SMART");
    EXPECT_EQ(request[12], "USD");
    int id = std::stoi(request[2]);
    conn->send(fake::contract_data(kVersion, id, {.trading_hours = "A;B"}));
    // Only the first row is used: the symbol stays AAPL, and its hours "A;B" come back as "A; B".
    conn->send(fake::contract_data(kVersion, id, {.symbol = "SECOND"}));
    conn->send(fake::contract_data_end(id));
    auto instrument = get.get();
    ASSERT_TRUE(instrument) << instrument.error().display();
    EXPECT_EQ(instrument->id, "265598");
    EXPECT_EQ(instrument->symbol, "AAPL");
    EXPECT_EQ(instrument->description, "APPLE INC");
    EXPECT_EQ(instrument->type, "Stock");
    EXPECT_EQ(instrument->priceIncrement, 0.01);
    EXPECT_EQ(instrument->tradingHours, "A; B");

    get = std::async(std::launch::async, [&] { return broker->get_instrument("ZZZZ"); });
    request = expect("9");
    // An end marker with no rows is a config error naming the symbol.
    conn->send(fake::contract_data_end(std::stoi(request[2])));
    EXPECT_EQ(get.get().error(), Error::config("No contract found for ZZZZ"));

    get = std::async(std::launch::async, [&] { return broker->get_instrument("BAD"); });
    request = expect("9");
    conn->send(fake::error_message(std::stoi(request[2]), 200, "No security definition"));
    auto failed = get.get();
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().message(), StartsWith("Contract details failed: "));
    EXPECT_THAT(failed.error().message(), HasSubstr("No security definition"));
}

TEST_F(BrokerTest, RefusalsNoOpsAndDisconnect) {
    // close_position refuses and points to close_symbol_position; the short-locate calls fail with
    // an http error.
    EXPECT_EQ(broker->close_position("DU1", "265598", "AAPL").error(),
              Error::config("Use close_symbol_position for AAPL instead"));
    const Error no_locates = Error::http("Short locate not supported");
    EXPECT_EQ(broker->request_short_locate("AAPL", 100).error(), no_locates);
    EXPECT_EQ(broker->accept_short_locate("1").error(), no_locates);
    EXPECT_EQ(broker->decline_short_locate("1").error(), no_locates);
    // Subscriptions and history requests succeed without sending anything, as the read_frame check
    // below confirms.
    EXPECT_TRUE(broker->subscribe_quotes({"AAPL"}));
    EXPECT_TRUE(broker->subscribe_depth({"AAPL"}, {}));
    EXPECT_TRUE(broker->subscribe_time_and_sales({"AAPL"}, {}));
    EXPECT_TRUE(broker->request_order_history(0, 1));
    EXPECT_FALSE(conn->read_frame(std::chrono::milliseconds(200))) << "no-ops send nothing";

    const std::size_t seen = log.size();
    broker->disconnect();
    // The second disconnect still sets the shutdown flag but finds the client gone, so repeating
    // it is harmless.
    broker->disconnect();
    const std::string lines = log.text(seen);
    EXPECT_EQ(lines,
              "[ibkr] disconnect: setting shutdown flag\n"
              "[ibkr] disconnect: client dropped, subscriptions will unblock\n"
              "[ibkr] disconnect: setting shutdown flag\n"
              "[ibkr] disconnect: client already gone\n");
    EXPECT_TRUE(conn->wait_closed());
    // After the disconnect, every call that needs the gateway fails with this one config error,
    // while the local account switch and the name still work.
    const Error gone = Error::config("IBKR client disconnected");
    EXPECT_EQ(broker->refresh_positions().error(), gone);
    EXPECT_EQ(broker->refresh_orders().error(), gone);
    EXPECT_EQ(broker->cancel_order("", "1").error(), gone);
    EXPECT_EQ(broker->search_symbols("A").error(), gone);
    EXPECT_EQ(broker->get_instrument("A").error(), gone);
    EXPECT_TRUE(broker->switch_account("DU2"));
    EXPECT_EQ(broker->broker_name(), "ibkr");
}

}  // namespace
}  // namespace ostrelin::ibkr
