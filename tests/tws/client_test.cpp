/*
 * Tests the TWS client against a fake gateway that answers on its own thread or a scripted one,
 * across server versions 176, 178 and 187. The fixture connects client id 7 and keeps the
 * gateway's end of the socket, so a test can read what the client sent and send replies back. The
 * tests check the handshake and the error texts of failed connects, the layouts of requests, and
 * how replies are routed by request id to subscriptions. They also check that a released
 * subscription sends its cancel, and that closing, a stop, a quit request or a lost socket ends
 * every pending wait.
 */
#include "tws/client.hpp"

#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/tws/demo.hpp"
#include "fakes/tws/frames.hpp"
#include "fakes/tws/gateway.hpp"
#include "fakes/tws/script.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::tws {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;
using fake::Fields;

// Upper bound for each blocking wait; the timing tests check that they finish well inside it.
constexpr auto kWait = 10s;

class ClientTest : public ::testing::Test {
protected:
    // Connects client id 7 to the fake gateway answering at `version`.
    void connect(int version, std::vector<std::string> accounts = {"DU1234567"}) {
        // The gateway side runs on its own thread because `Client::connect` blocks until the
        // handshake replies arrive. The frame read after the hello is kept in `start_api`.
        auto gateway_side = std::async(std::launch::async, [&] {
            auto c = gateway.accept();
            if (c) start_api = c->accept_api(version, accounts, 1000);
            return c;
        });
        auto connected = Client::connect(gateway.address(), 7, kWait);
        // The gateway thread is joined before any assert, so a failed connect cannot leave it
        // running past the test.
        auto accepted = gateway_side.get();
        ASSERT_TRUE(accepted);
        conn.emplace(std::move(*accepted));
        ASSERT_TRUE(connected) << connected.error().message();
        client = std::move(*connected);
    }

    // Runs `gateway_script` on the gateway side against a fresh connect.
    Result<std::shared_ptr<Client>> connect_with(
        std::function<void(fake::GatewayConnection&)> gateway_script,
        std::chrono::milliseconds reply_wait = kWait, ConnectOptions options = {}) {
        // The script is captured by reference, and `get` runs before returning, so the script
        // outlives the thread that uses it.
        auto gateway_side = std::async(std::launch::async, [&] {
            if (auto c = gateway.accept()) gateway_script(*c);
        });
        auto result = Client::connect(gateway.address(), 7, reply_wait, std::move(options));
        gateway_side.get();
        return result;
    }

    // Returns an empty `Fields` when the client sent nothing, with the failure already recorded.
    Fields read() {
        auto frame = conn->read_frame();
        EXPECT_TRUE(frame) << "the client sent nothing";
        return frame.value_or(Fields{});
    }

    fake::FakeGateway gateway;
    std::optional<fake::GatewayConnection> conn;
    std::optional<fake::Fields> start_api;
    std::shared_ptr<Client> client;
};

TEST_F(ClientTest, HandshakeAtEachTestedVersion) {
    // Every version in the handshake is checked the same way. The greeting offers v100..187. The
    // frame after the hello carries client id 7. The farm notice sent mid-handshake does not
    // disturb it. Order ids count up from the 1000 the gateway gave, and request ids differ from
    // one another.
    for (int version : {176, 178, 187}) {
        std::optional<std::string> range;
        auto result = connect_with([&](fake::GatewayConnection& c) {
            range = c.read_greeting();
            c.send(fake::server_hello(version, "20261215 09:30:00 US/Eastern"));
            start_api = c.read_frame();
            c.send(fake::next_valid_id(1000));
            c.send(fake::error_message(-1, 2104, "Market data farm connection is OK:usfarm"));
            c.send(fake::managed_accounts({"DU1", "DU2"}));
        });
        ASSERT_TRUE(result) << result.error().message();
        auto& c = **result;
        EXPECT_EQ(range, "v100..187");
        EXPECT_EQ(start_api, (Fields{"71", "2", "7", ""}));
        EXPECT_EQ(c.server_version(), version);
        EXPECT_EQ(c.connection_time(), "20261215 09:30:00 US/Eastern");
        EXPECT_THAT(c.managed_accounts(), ElementsAre("DU1", "DU2"));
        EXPECT_EQ(c.next_order_id(), 1000);
        EXPECT_EQ(c.next_order_id(), 1001);
        EXPECT_NE(c.next_request_id(), c.next_request_id());
    }
}

// Each failed connect must give the expected error kind and all the listed substrings. Version 175
// is under the floor of 176 and counts as Config. Error 326 followed by a close becomes an Io
// reset that names client id 7 and the code. A frame cut to 7 bytes and then closed is a reset. A
// first reply of -1 with an address is reported as a redirect under Config.
TEST_F(ClientTest, ConnectFailuresCarryTextsTheHintsMatch) {
    const auto server_then = [](int version, std::function<void(fake::GatewayConnection&)> then) {
        return [=](fake::GatewayConnection& c) {
            c.read_greeting();
            c.send(fake::server_hello(version));
            then(c);
        };
    };
    struct Case {
        const char* name;
        std::function<void(fake::GatewayConnection&)> script;
        ErrorKind kind;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"below the floor",
         server_then(175, [](auto&) {}),
         ErrorKind::Config,
         {"server version 175 is too old", "176"}},
        {"duplicate client id",
         server_then(187,
                     [](fake::GatewayConnection& c) {
                         c.read_frame();
                         c.send(fake::error_message(
                             -1, 326,
                             "Unable to connect as the client id is already in use. "
                             "Retry with a unique client id."));
                         c.close();
                     }),
         ErrorKind::Io,
         {"connection reset", "client id 7", "326", "already in use"}},
        {"closed before the version",
         [](fake::GatewayConnection& c) {
             c.read_greeting();
             c.close();
         },
         ErrorKind::Io,
         {"connection reset", "before reporting its server version"}},
        {"closed after startApi",
         server_then(187,
                     [](fake::GatewayConnection& c) {
                         c.read_frame();
                         c.send(fake::error_message(
                             -1, 503, "The TWS is out of date and must be upgraded."));
                         c.close();
                     }),
         ErrorKind::Io,
         {"connection reset", "error 503: The TWS is out of date"}},
        {"short frame then close",
         [](fake::GatewayConnection& c) {
             c.read_greeting();
             c.send_raw(fake::frame({"187", "20261215"}).substr(0, 7));
             c.close();
         },
         ErrorKind::Io,
         {"connection reset"}},
        {"redirect",
         [](fake::GatewayConnection& c) {
             c.read_greeting();
             c.send({"-1", "10.0.0.5:4001"});
         },
         ErrorKind::Config,
         {"redirected the connection to 10.0.0.5:4001"}},
    };
    for (const auto& test : cases) {
        auto result = connect_with(test.script);
        ASSERT_FALSE(result) << test.name;
        EXPECT_EQ(result.error().kind(), test.kind) << test.name;
        for (const auto& text : test.texts)
            EXPECT_THAT(result.error().message(), HasSubstr(text)) << test.name;
    }
}

// The gateway reads the greeting and then stays silent. The error names 300 ms, and the run ends
// well inside `kWait`, so `reply_wait` and not the default bounded it.
TEST_F(ClientTest, SilentGatewayTimesOutWithinTheBound) {
    const auto reply_wait = 300ms;
    const auto started = std::chrono::steady_clock::now();
    auto result = connect_with(
        [](fake::GatewayConnection& c) {
            c.read_greeting();
            c.wait_closed();
        },
        reply_wait);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message(), HasSubstr("sent no server version within 300 ms"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, kWait);

    // A hello and the accounts arrive, but no next valid id does, so the bound runs out at the
    // last step of the handshake instead.
    auto silent_after_start = connect_with(
        [](fake::GatewayConnection& c) {
            c.read_greeting();
            c.send(fake::server_hello(187));
            c.read_frame();
            c.send(fake::managed_accounts({"DU1"}));
            c.wait_closed();
        },
        reply_wait);
    ASSERT_FALSE(silent_after_start);
    EXPECT_THAT(silent_after_start.error().message(), HasSubstr("no next valid order id"));
}

// The gateway is destroyed when this block ends, so nothing listens on the address and the connect
// is refused. The system's text passes through into the error.
TEST_F(ClientTest, RefusedConnectionReportsTheSystemText) {
    std::string address;
    {
        fake::FakeGateway closed;
        address = closed.address();
    }
    auto result = Client::connect(address, 7, kWait);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_THAT(result.error().message(), HasSubstr("Connection refused"));
    // An address with no port is rejected with a format message.
    EXPECT_THAT(Client::connect("localhost", 7, kWait).error().message(),
                HasSubstr("expected host:port"));
}

TEST_F(ClientTest, PlaceAndCancelOrderAreLaidOutForTheNegotiatedVersion) {
    // `connect` runs again for each version and replaces both `conn` and `client`. The field count
    // of a placed order follows the version. The cancel gains three trailing fields from 187 on.
    for (int version : {176, 178, 187}) {
        connect(version);
        const int id = client->next_order_id();
        ASSERT_TRUE(client->place_order(id, Contract::stock("AAPL"),
                                        {"BUY", 10, "LMT", 150.25, "DAY", "DU1234567"}));
        const Fields placed = read();
        EXPECT_EQ(placed.size(), fake::place_order_field_count(version)) << version;
        EXPECT_THAT(std::vector(placed.begin(), placed.begin() + 4),
                    ElementsAre("3", std::to_string(id), "0", "AAPL"));

        auto cancel = client->cancel_order(id);
        ASSERT_TRUE(cancel);
        const Fields expected_cancel =
            version >= 187 ? Fields{"4", "1", std::to_string(id), "", "", "", "2147483647"}
                           : Fields{"4", "1", std::to_string(id), ""};
        EXPECT_EQ(read(), expected_cancel) << version;

        fake::StockOrder order;
        order.order_id = id;
        order.client_id = 7;
        fake::StockOrder another_clients = order;
        another_clients.client_id = 8;
        // A Filled status for client 8 under the same order id must not reach this cancel. Only
        // the 202 notice and then the Cancelled status do, in that order.
        conn->send(fake::order_status(another_clients, "Filled", "10", "0", "1"));
        conn->send(fake::error_message(id, 202, "Order Canceled - reason:"));
        conn->send(fake::order_status(order, "Cancelled", "0", "10", "0"));
        // Another client's order of the same id is not the one being cancelled.
        auto notice = cancel->next_for(kWait);
        ASSERT_TRUE(notice && std::holds_alternative<Notice>(*notice));
        EXPECT_EQ(std::get<Notice>(*notice).code, 202);
        auto status = cancel->next_for(kWait);
        ASSERT_TRUE(status && std::holds_alternative<OrderStatus>(*status));
        EXPECT_EQ(std::get<OrderStatus>(*status).status, "Cancelled");
    }
}

// A newline in the symbol and a NaN quantity are both refused at `place_order`, which returns
// false.
TEST_F(ClientTest, PlaceOrderRefusesWhatCannotBeSent) {
    connect(187);
    EXPECT_FALSE(
        client->place_order(1, Contract::stock("AAPL\n"), {"BUY", 1, "MKT", {}, "DAY", ""}));
    EXPECT_FALSE(
        client->place_order(1, Contract::stock("AAPL"), {"BUY", NAN, "MKT", {}, "DAY", ""}));
}

// The request id of a positions request as the client sent it.
int positions_id(const Fields& request) {
    EXPECT_EQ(request.size(), 5u);
    EXPECT_EQ(request.at(0), "74");
    return request.size() > 2 ? std::stoi(request[2]) : 0;
}

TEST_F(ClientTest, PositionsEndAtTheMarkerAndAreCancelledOnRelease) {
    connect(187);
    auto positions = client->positions("DU1");
    ASSERT_TRUE(positions);
    const Fields request = read();
    const int id = positions_id(request);
    EXPECT_EQ(request, (Fields{"74", "1", std::to_string(id), "DU1", ""}));
    conn->send(fake::position(id, "DU1", 265598, "AAPL", "100", "150.5"));
    conn->send(fake::position(id, "DU1", 272093, "MSFT", "-20", "410.25"));
    conn->send(fake::position_end(id));
    std::vector<std::string> symbols;
    while (auto row = positions->next()) symbols.push_back(row->contract.symbol);
    EXPECT_THAT(symbols, ElementsAre("AAPL", "MSFT"));
    EXPECT_EQ(positions->end(), SubscriptionEnd::Finished);
    // Assigning a failed Result destroys the subscription, and that release sends the cancel for
    // the same id.
    positions = Result<Subscription<PositionRow>>(fail(Error::io("released")));
    // TWS streams changes after the end marker until told to stop.
    EXPECT_EQ(read(), (Fields{"75", "1", std::to_string(id)}));
}

TEST_F(ClientTest, EachPositionsRequestGetsItsOwnReplyWhateverCameOfTheOthers) {
    connect(187);
    auto gave_up = client->positions("DU1");
    // Three positions requests are made, each under its own id. The two released ones are then
    // cancelled.
    const int gave_up_id = positions_id(read());
    auto never_answered = client->positions("DU1");
    positions_id(read());
    auto asked_later = client->positions("DU1");
    const int later_id = positions_id(read());
    gave_up = Result<Subscription<PositionRow>>(fail(Error::io("released")));
    never_answered = Result<Subscription<PositionRow>>(fail(Error::io("released")));
    EXPECT_EQ(read(), (Fields{"75", "1", std::to_string(gave_up_id)}));
    // Consumes the cancel sent by the second release without checking it.
    read();

    // The late reply of one that gave up goes to nobody, even when it comes
    // first; the one left unanswered holds nothing back.
    conn->send(fake::position(gave_up_id, "DU1", 1, "LATE", "1", "1"));
    conn->send(fake::position_end(gave_up_id));
    conn->send(fake::position(later_id, "DU1", 2, "OWN", "1", "1"));
    conn->send(fake::position_end(later_id));
    auto row = asked_later->next_for(kWait);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->contract.symbol, "OWN");
    EXPECT_FALSE(asked_later->next_for(kWait));
    EXPECT_EQ(asked_later->end(), SubscriptionEnd::Finished);
}

TEST_F(ClientTest, AnOpenOrdersFetchThatGaveUpHoldsNoLaterOneBack) {
    connect(187);
    auto updates = client->order_updates();
    auto unanswered = client->all_open_orders();
    auto later = client->all_open_orders();
    ASSERT_TRUE(updates && unanswered && later);
    read();
    read();
    // The first fetch is released with no reply, so the next open-order reply and end marker
    // belong to `later`. `later` gets one order and finishes.
    unanswered = Result<Subscription<OpenOrdersEvent>>(fail(Error::io("released")));
    fake::StockOrder order{.order_id = 5, .client_id = 7};
    conn->send(fake::open_order(187, order));
    conn->send(fake::open_order_end());
    auto open = later->next_for(kWait);
    ASSERT_TRUE(open && std::holds_alternative<OpenOrder>(*open));
    EXPECT_FALSE(later->next_for(kWait));
    EXPECT_EQ(later->end(), SubscriptionEnd::Finished);

    // A reply nobody waits for any more reaches only the order updates; the
    // notice after it tells when it has been read.
    conn->send(fake::open_order(187, order));
    conn->send(fake::open_order_end());
    conn->send(fake::error_message(-1, 2104, "Market data farm connection is OK:usfarm"));
    // The 2104 notice marks where to stop reading. Two open orders counted means that both
    // replies, the one `later` took and the one nobody waited for, also reached the order updates.
    int open_orders = 0;
    while (auto event = updates->next_for(kWait)) {
        if (std::holds_alternative<Notice>(*event)) break;
        open_orders += std::holds_alternative<OpenOrder>(*event);
    }
    EXPECT_EQ(open_orders, 2);
    // A new fetch is not held back by the earlier replies. An end marker alone finishes it with no
    // rows.
    auto again = client->all_open_orders();
    read();
    conn->send(fake::open_order_end());
    EXPECT_FALSE(again->next_for(kWait));
    EXPECT_EQ(again->end(), SubscriptionEnd::Finished);
}

// At version 176 a single `all_open_orders` request goes out. The fetch takes the status and the
// open order, then stops at the end marker. The order updates receive every event, including the
// execution, the commission and the 1100 notice that come after the marker.
TEST_F(ClientTest, OpenOrdersReachTheFetchAndTheOrderUpdates) {
    connect(176);
    auto updates = client->order_updates();
    auto fetch = client->all_open_orders();
    ASSERT_TRUE(updates && fetch);
    EXPECT_EQ(read(), (Fields{"16", "1"}));
    fake::StockOrder order;
    order.order_id = 90;
    conn->send(fake::order_status(order, "Submitted", "0", "100", "0"));
    conn->send(fake::open_order(176, order));
    conn->send(fake::open_order_end());
    conn->send(fake::exec_details(176, order, "e1", "100", "150"));
    conn->send(fake::commission_report("e1", "1"));
    conn->send(fake::error_message(-1, 1100, "Connectivity between IB and TWS has been lost."));

    auto status = fetch->next();
    ASSERT_TRUE(status && std::holds_alternative<OrderStatus>(*status));
    auto open = fetch->next();
    ASSERT_TRUE(open && std::holds_alternative<OpenOrder>(*open));
    EXPECT_EQ(std::get<OpenOrder>(*open).order_id, 90);
    EXPECT_FALSE(fetch->next());
    EXPECT_EQ(fetch->end(), SubscriptionEnd::Finished);

    std::vector<std::size_t> kinds;
    while (kinds.size() < 5)
        if (auto event = updates->next_for(kWait)) kinds.push_back(event->index());
        else break;
    EXPECT_THAT(kinds, ElementsAre(0u, 1u, 2u, 3u,
                                   4u));  // status, open order, execution, commission, notice
    // The update stream stays Open after the fetch's end marker; it does not finish with it.
    EXPECT_FALSE(updates->try_next());
    EXPECT_EQ(updates->end(), SubscriptionEnd::Open);
}

TEST_F(ClientTest, WhatTwsSaidOfItsLinkSinceTheApiStartReachesTheFirstOrderUpdates) {
    const std::string lost = "Connectivity between IB and Trader Workstation has been lost.";
    const std::string back =
        "Connectivity between IB and Trader Workstation has been restored - data maintained.";
    // The gateway sends a link-lost notice (1100) and a farm notice (2104) after the API start but
    // before the next valid id, so they arrive during the handshake.
    auto gateway_side = std::async(std::launch::async, [&] {
        auto c = gateway.accept();
        if (c && c->read_greeting() && c->send(fake::server_hello(187)) && c->read_frame()) {
            c->send(fake::managed_accounts({"DU1"}));
            c->send(fake::error_message(-1, 1100, lost));
            c->send(fake::error_message(-1, 2104, "Market data farm connection is OK:usfarm"));
            c->send(fake::next_valid_id(1));
        }
        return c;
    });
    auto connected = Client::connect(gateway.address(), 7, kWait);
    auto accepted = gateway_side.get();
    ASSERT_TRUE(connected && accepted);
    client = std::move(*connected);
    conn.emplace(std::move(*accepted));
    // Said after the API start while nobody listens; the reply that follows
    // tells when it has been read.
    auto asked =
        std::async(std::launch::async, [&] { return client->request_managed_accounts(kWait); });
    // Consumes the managed-accounts request the async call sent.
    read();
    conn->send(fake::error_message(-1, 1102, back));
    conn->send(fake::managed_accounts({"DU1"}));
    ASSERT_TRUE(asked.get());

    auto first = client->order_updates();
    auto second = client->order_updates();
    ASSERT_TRUE(first && second);
    std::vector<int> codes;
    while (auto event = first->try_next()) codes.push_back(std::get<Notice>(*event).code);
    EXPECT_THAT(codes, ElementsAre(1100, 1102)) << "a farm notice is not kept";
    EXPECT_FALSE(second->try_next()) << "told once";
}

// The gateway reads the greeting and never answers, so the connect is still waiting at 200 ms.
// Only `request_stop` ends it. The end comes within 1 s, well before `kWait`, and the gateway sees
// the socket closed.
TEST_F(ClientTest, AStopEndsTheConnectsWaitAtOnceAndClosesTheSocket) {
    std::stop_source stop;
    auto connecting = std::async(std::launch::async, [&] {
        return Client::connect(gateway.address(), 7, kWait, {.stop = stop.get_token()});
    });
    auto accepted = gateway.accept();
    ASSERT_TRUE(accepted && accepted->read_greeting());
    ASSERT_EQ(connecting.wait_for(200ms), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(connecting.wait_for(1s), std::future_status::ready);
    auto stopped = connecting.get();
    ASSERT_FALSE(stopped);
    EXPECT_THAT(stopped.error().message(), HasSubstr("stopped"));
    EXPECT_TRUE(accepted->wait_closed(1s));
}

// The summary's request id is field 2 and the PnL's is field 1. The two ids differ, which is what
// lets replies be routed by id.
TEST_F(ClientTest, AccountSummaryAndPnlAreRoutedByRequestIdAndCancelledOnRelease) {
    connect(187);
    auto summary = client->account_summary("All", "NetLiquidation,$LEDGER:ALL");
    ASSERT_TRUE(summary);
    const Fields request = read();
    ASSERT_EQ(request.size(), 5u);
    EXPECT_THAT(request, ElementsAre("62", "1", ::testing::_, "All", "NetLiquidation,$LEDGER:ALL"));
    const int summary_id = std::stoi(request[2]);

    auto pnl = client->pnl("DU1234567");
    ASSERT_TRUE(pnl);
    const Fields pnl_request = read();
    EXPECT_THAT(pnl_request, ElementsAre("92", ::testing::_, "DU1234567", ""));
    const int pnl_id = std::stoi(pnl_request[1]);
    EXPECT_NE(pnl_id, summary_id);

    // The unset double in the PnL reply arrives as `nullopt`. A summary row under `summary_id +
    // 1000` reaches neither subscription, so the summary yields only its own row before the end
    // marker.
    conn->send(fake::pnl(pnl_id, "10", fake::kUnsetDouble, "0"));
    conn->send(fake::account_summary(summary_id + 1000, "DU1", "NetLiquidation", "1"));
    conn->send(fake::account_summary(summary_id, "DU1234567", "NetLiquidation", "100250.75"));
    conn->send(fake::account_summary_end(summary_id));

    auto row = summary->next();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value, "100250.75");
    EXPECT_FALSE(summary->next());
    EXPECT_EQ(summary->end(), SubscriptionEnd::Finished);
    EXPECT_EQ(pnl->next_for(kWait), (Pnl{pnl_id, 10.0, std::nullopt, 0.0}));

    summary = Result<Subscription<AccountSummaryRow>>(fail(Error::io("released")));
    EXPECT_EQ(read(), (Fields{"63", "1", std::to_string(summary_id)}));
    pnl = Result<Subscription<Pnl>>(fail(Error::io("released")));
    EXPECT_EQ(read(), (Fields{"93", std::to_string(pnl_id)}));
}

TEST_F(ClientTest, RequestAgainRenewsPnlUnderAFreshIdAndKeepsTheSubscription) {
    connect(187);
    auto pnl = client->pnl("DU1234567");
    ASSERT_TRUE(pnl);
    const int old_id = std::stoi(read()[1]);
    auto summary = client->account_summary("All", "NetLiquidation");
    ASSERT_TRUE(summary);
    read();

    // The renewal cancels the old PnL id and asks again under a new one. The summary is not asked
    // again, which the empty 100 ms read confirms.
    client->request_again();
    EXPECT_EQ(read(), (Fields{"93", std::to_string(old_id)}));
    const Fields renewed = read();
    ASSERT_THAT(renewed, ElementsAre("92", ::testing::_, "DU1234567", ""));
    const int new_id = std::stoi(renewed[1]);
    EXPECT_NE(new_id, old_id);
    EXPECT_FALSE(conn->read_frame(100ms)) << "only the PnL request is asked again";

    // The reply under the old id is dropped, so the first value seen is the one under `new_id`.
    conn->send(fake::pnl(old_id, "1", "1", "1"));
    conn->send(fake::pnl(new_id, "2", "2", "2"));
    EXPECT_EQ(pnl->next_for(kWait), (Pnl{new_id, 2.0, 2.0, 2.0}));
    // A refusal of the new id ends it like the first one's would.
    conn->send(fake::error_message(new_id, 321, "Error validating request"));
    EXPECT_FALSE(pnl->next_for(kWait));
    EXPECT_EQ(pnl->end(), SubscriptionEnd::Failed);
    pnl = Result<Subscription<Pnl>>(fail(Error::io("released")));
    EXPECT_FALSE(conn->read_frame(100ms)) << "a failed request is not cancelled";

    // After a second renewal, releasing the subscription cancels the fourth id, the one in use,
    // not the third it started with.
    auto again = client->pnl("DU1234567");
    ASSERT_TRUE(again);
    const int third_id = std::stoi(read()[1]);
    client->request_again();
    read();
    const int fourth_id = std::stoi(read()[1]);
    again = Result<Subscription<Pnl>>(fail(Error::io("released")));
    EXPECT_EQ(read(), (Fields{"93", std::to_string(fourth_id)}))
        << "the release cancels the id in use, not " << third_id;
}

TEST_F(ClientTest, AQuitRequestEndsEveryWait) {
    connect(187);
    auto pnl = client->pnl("DU1234567");
    ASSERT_TRUE(pnl);
    // Three waits are started: a PnL `next` with no bound, a bounded managed-accounts request, and
    // a connect to a gateway that reads the greeting but never replies.
    auto blocked = std::async(std::launch::async, [&] { return pnl->next(); });
    auto bounded = std::async(std::launch::async, [&] {
        return client->request_managed_accounts(
            std::chrono::duration_cast<std::chrono::milliseconds>(kWait));
    });
    ASSERT_EQ(blocked.wait_for(200ms), std::future_status::timeout);
    fake::FakeGateway silent;
    auto connecting =
        std::async(std::launch::async, [&] { return Client::connect(silent.address(), 8, kWait); });
    auto accepted = silent.accept();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(accepted->read_greeting());

    const auto started = std::chrono::steady_clock::now();
    request_quit();
    const bool ended = blocked.wait_for(1s) == std::future_status::ready &&
                       bounded.wait_for(1s) == std::future_status::ready &&
                       connecting.wait_for(1s) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - started;
    // The quit flag is cleared before any assert, so a failed check cannot leave it set for later
    // tests.
    clear_quit_request();
    ASSERT_TRUE(ended);
    EXPECT_LT(took, 1s);
    EXPECT_FALSE(blocked.get());
    EXPECT_EQ(pnl->end(), SubscriptionEnd::Disconnected);
    EXPECT_EQ(pnl->error()->message(), "quit requested");
    EXPECT_EQ(bounded.get().error().message(), "quit requested");
    auto refused = connecting.get();
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), HasSubstr("quit requested"));
    EXPECT_TRUE(client->connected()) << "the connection itself stays for the quit path to close";
}

// The details id is field 2 of its request and the symbols id is field 1. A 2104 warning under the
// details id leaves that request open. Error 200 fails it with the TWS text. The symbols request
// is unaffected and finishes with its single reply.
TEST_F(ClientTest, ErrorsForARequestIdFailThatRequestOnly) {
    connect(187);
    auto details = client->contract_details(Contract::stock("NOPE"));
    auto symbols = client->matching_symbols("AAP");
    ASSERT_TRUE(details && symbols);
    const int details_id = std::stoi(read()[2]);
    const Fields symbols_request = read();
    EXPECT_THAT(symbols_request, ElementsAre("81", ::testing::_, "AAP"));
    const int symbols_id = std::stoi(symbols_request[1]);

    conn->send(fake::error_message(details_id, 2104, "farm OK"));  // a warning does not end it
    conn->send(fake::error_message(details_id, 200,
                                   "No security definition has been found for the request"));
    conn->send(fake::symbol_samples(symbols_id,
                                    {{265598, "AAPL", "STK", "NASDAQ", "USD", {}, "APPLE INC"}}));

    EXPECT_FALSE(details->next());
    EXPECT_EQ(details->end(), SubscriptionEnd::Failed);
    EXPECT_EQ(details->error()->message(),
              "TWS error 200: No security definition has been found for the request");
    auto reply = symbols->next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 1u);
    EXPECT_EQ((*reply)[0].contract.symbol, "AAPL");
    EXPECT_FALSE(symbols->next());
    EXPECT_EQ(symbols->end(), SubscriptionEnd::Finished);
}

TEST_F(ClientTest, ContractDetailsCollectUntilTheEndMarker) {
    // At version 178, `contract_data` built from default fields carries the long name APPLE INC,
    // and the end marker finishes the request.
    connect(178);
    auto details = client->contract_details(Contract::stock("AAPL"));
    ASSERT_TRUE(details);
    const Fields request = read();
    EXPECT_EQ(request[4], "AAPL");
    const int id = std::stoi(request[2]);
    conn->send(fake::contract_data(178, id, {}));
    conn->send(fake::contract_data_end(id));
    auto first = details->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->long_name, "APPLE INC");
    EXPECT_FALSE(details->next());
    EXPECT_EQ(details->end(), SubscriptionEnd::Finished);
}

TEST_F(ClientTest, ReadsFramesSplitByteByByteOrCoalescedAndSkipsUnknownIds) {
    connect(187);
    auto positions = client->positions("DU1");
    const int id = positions_id(read());
    // The frames with first fields 1 and 49 are not positions, so the subscription sees only the
    // rows with ids 1, 2 and 3. The first four frames are sent one byte at a time and the last two
    // in a single write, so the reader must join split bytes and split coalesced ones.
    const std::string stream = fake::frame({"1", "6", "5", "1", "150.2", "100", "0"}) +
                               fake::frame(fake::position(id, "DU1", 1, "AAPL", "1", "1")) +
                               fake::frame({"49", "1", "1765790000"}) +
                               fake::frame(fake::position(id, "DU1", 2, "MSFT", "2", "1"));
    for (char c : stream) ASSERT_TRUE(conn->send_raw(std::string(1, c)));
    conn->send_raw(fake::frame(fake::position(id, "DU1", 3, "NVDA", "3", "1")) +
                   fake::frame(fake::position_end(id)));
    std::vector<int> ids;
    while (auto row = positions->next()) ids.push_back(row->contract.con_id);
    EXPECT_THAT(ids, ElementsAre(1, 2, 3));
    EXPECT_EQ(positions->end(), SubscriptionEnd::Finished);
}

TEST_F(ClientTest, ReleasingTheClientEndsBlockedSubscriptionsAndClosesTheSocket) {
    connect(187);
    auto pnl = client->pnl("DU1234567");
    auto updates = client->order_updates();
    ASSERT_TRUE(pnl && updates);
    auto waiter = std::async(std::launch::async, [&] { return pnl->next(); });
    // `client` is the only reference here, so the reset releases the client. That ends the blocked
    // `next` and closes both subscriptions as Disconnected, and the gateway sees the socket close.
    client.reset();
    EXPECT_EQ(waiter.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(pnl->end(), SubscriptionEnd::Disconnected);
    EXPECT_EQ(updates->end(), SubscriptionEnd::Disconnected);
    EXPECT_FALSE(updates->try_next());
    EXPECT_TRUE(conn->wait_closed());
}

TEST_F(ClientTest, CloseEndsTheConnectionWhileOtherReferencesLive) {
    connect(187);
    // A second reference keeps the object alive. `close` still ends the connection, and later
    // requests through that reference fail.
    const auto held_elsewhere = client;
    auto pnl = client->pnl("DU1234567");
    ASSERT_TRUE(pnl);
    auto waiter = std::async(std::launch::async, [&] { return pnl->next(); });
    client->close();
    EXPECT_EQ(waiter.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(pnl->end(), SubscriptionEnd::Disconnected);
    EXPECT_TRUE(conn->wait_closed());
    EXPECT_FALSE(held_elsewhere->connected());
    EXPECT_FALSE(held_elsewhere->positions("DU1"));
}

TEST_F(ClientTest, ClosedConnectionEndsSubscriptionsAndFailsLaterRequests) {
    connect(187);
    auto summary = client->account_summary("All", "NetLiquidation");
    ASSERT_TRUE(summary);
    read();
    // The gateway closing the socket ends the open summary with an Io error. Afterwards
    // `connected` is false, and both a subscription and a bounded request fail at once with Io.
    conn->close();
    EXPECT_FALSE(summary->next());
    EXPECT_EQ(summary->end(), SubscriptionEnd::Disconnected);
    EXPECT_EQ(summary->error()->kind(), ErrorKind::Io);
    EXPECT_FALSE(client->connected());
    auto later = client->positions("DU1");
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind(), ErrorKind::Io);
    auto accounts = client->request_managed_accounts(1s);
    ASSERT_FALSE(accounts);
    EXPECT_EQ(accounts.error().kind(), ErrorKind::Io);
}

TEST_F(ClientTest, OversizedFrameEndsTheConnection) {
    connect(187);
    auto updates = client->order_updates();
    ASSERT_TRUE(updates);
    // This header announces a frame over the client's size limit, as the error text confirms. The
    // client drops the connection rather than reading the frame.
    conn->send_raw(std::string("\x01\x00\x00\x00", 4));
    EXPECT_FALSE(updates->next());
    EXPECT_EQ(updates->end(), SubscriptionEnd::Disconnected);
    EXPECT_THAT(updates->error()->message(), HasSubstr("exceeds the limit"));
    EXPECT_TRUE(conn->wait_closed());
}

TEST_F(ClientTest, ManagedAccountsRequestWaitsForTheReply) {
    connect(187);
    auto asked =
        std::async(std::launch::async, [&] { return client->request_managed_accounts(kWait); });
    // The request goes out as soon as the call starts. The async call blocks until the reply below
    // arrives.
    EXPECT_EQ(read(), (Fields{"17", "1"}));
    conn->send(fake::managed_accounts({"DU9", "U8"}));
    auto accounts = asked.get();
    ASSERT_TRUE(accounts);
    EXPECT_THAT(*accounts, ElementsAre("DU9", "U8"));
}

TEST(FakeGatewayDemo, ServesAPaperAccountAndAnswersOrders) {
    // The demo gateway serves the paper account on a thread. The client lives in an inner scope,
    // so its connection is closed before the thread is joined.
    fake::FakeGateway gateway;
    std::thread server([&] {
        if (auto c = gateway.accept()) fake::serve_demo(*c, 187);
    });
    {
        auto client = Client::connect(gateway.address(), 2001, kWait);
        ASSERT_TRUE(client) << client.error().message();
        auto& c = **client;
        EXPECT_THAT(c.managed_accounts(), ElementsAre(fake::kDemoAccount));

        auto positions = c.positions(fake::kDemoAccount);
        int rows = 0;
        while (positions->next()) ++rows;
        EXPECT_EQ(rows, 2);

        auto updates = c.order_updates();
        const int id = c.next_order_id();
        ASSERT_TRUE(c.place_order(id, Contract::stock("MSFT"), {"BUY", 5, "LMT", 400, "DAY", ""}));
        std::vector<std::string> statuses;
        // The loop stops after two statuses, or when a wait runs out. The demo sends PreSubmitted
        // and then Submitted for a limit buy.
        while (statuses.size() < 2)
            if (auto event = updates->next_for(kWait)) {
                if (auto* s = std::get_if<OrderStatus>(&*event)) statuses.push_back(s->status);
            } else break;
        EXPECT_THAT(statuses, ElementsAre("PreSubmitted", "Submitted"));

        auto cancel = c.cancel_order(id);
        bool cancelled = false;
        while (auto event = cancel->next_for(kWait))
            if (auto* s = std::get_if<OrderStatus>(&*event); s && s->status == "Cancelled") {
                cancelled = true;
                break;
            }
        EXPECT_TRUE(cancelled);
    }
    server.join();
}

TEST(FakeGatewayScript, PlaysAScriptAgainstTheClient) {
    // The script plays the gateway: a handshake at 178 with account DU1 and next id 5, one
    // position row and its end marker, and then the cancel the release must send. The client's
    // scope ends before `played.get`, so the expected close can happen.
    const auto script = fake::parse_script(
        "# positions at 178, under the first request id\n"
        "handshake 178 DU1 5\n"
        "expect 74|1|1073741824|DU1|\n"
        "send 71|1|1073741824|DU1|265598|AAPL|STK||0.0|||NASDAQ|USD|AAPL|NMS|10|150|\n"
        "send 72|1|1073741824\n"
        "expect 75|1|1073741824\n"
        "expect-close\n");
    ASSERT_EQ(script.error, "");
    fake::FakeGateway gateway;
    auto played = std::async(std::launch::async, [&] {
        auto c = gateway.accept();
        return c ? fake::run_script(*c, script) : std::string("no connection");
    });
    {
        auto client = Client::connect(gateway.address(), 1, kWait);
        ASSERT_TRUE(client);
        auto positions = (*client)->positions("DU1");
        auto row = positions->next();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->position, 10);
        EXPECT_FALSE(positions->next());
    }
    EXPECT_EQ(played.get(), "");
    // A handshake line missing its accounts and next id is rejected with the expected form.
    EXPECT_EQ(fake::parse_script("handshake 187\n").error,
              "line 1: handshake <version> <accounts> <next id>");
    // A `*` field matches exactly one field, so the pattern fails against three fields. A `...`
    // field matches all the rest.
    EXPECT_FALSE(fake::matches({"3", "*"}, {"3", "1", "2"}));
    EXPECT_TRUE(fake::matches({"3", "..."}, {"3", "1", "2"}));
}

}  // namespace
}  // namespace ostrelin::tws
