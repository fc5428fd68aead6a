// The front end over the real DXtrade connect, broker and stream against the
// fake server: a switch the server pushes moves the account orders are
// checked against and the route they carry, the new account's orders are
// listed however late its switch push comes, a close goes out as a close,
// and after the stream ended only cancels and closes go out.

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect.hpp"
#include "dxtrade/connect_support.hpp"
#include "tui/draw_fixture.hpp"

namespace ostrelin::testing {
namespace {

using namespace std::chrono_literals;
using fake::WsStep;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Paper A1 current with one AAPL position, one working order and a quote;
// live L2 available.
fake::WsScript replay() {
    const json paper = fake::account_json("A1", "ACC-PAPER-1", true);
    const json live = fake::account_json("L2", "ACC-LIVE-2", false);
    const json order = {{"orderId", "ORD-1"},   {"orderChainId", "ORD-1"}, {"account", "A1"},
                        {"instrument", "AAPL"}, {"side", "BUY"},           {"type", "LIMIT"},
                        {"status", "WORKING"},  {"quantity", 10},          {"limitPrice", 185.0}};
    return {
        WsStep::text(fake::tracking_frame("0123abcd-0123-4567-89ab-0123456789AB")),
        WsStep::text(fake::accounts_frame(paper, json::array({paper, live}))),
        WsStep::text(fake::positions_frame(
            "A1", json::array({{{"uid", "P1"}, {"symbol", "AAPL"}, {"quantity", 10}}}))),
        WsStep::text(fake::orders_frame("A1", json::array({order}))),
        WsStep::text(fake::quote_frame("AAPL", 190.10, 190.12)),
    };
}

class DxtradeFrontEnd : public ::testing::Test {
protected:
    std::filesystem::path home = std::filesystem::path(::testing::TempDir()) /
                                 ("dxtrade_front_end_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fake::DxTradeSession fake;
    // Stream threads may outlive a test, so their sink lives as long as the process.
    inline static RecordingSink& log = *new RecordingSink;
    tui::App app{Config{}, tui::ConfigForm{}};
    const tui::AppTestAccess inside{app};

    void SetUp() override {
        std::filesystem::remove_all(home);
        ::setenv("HOME", home.c_str(), 1);
        dxtrade::fixture::store_credentials("demo", "demo-pass");
    }
    void TearDown() override {
        app.disconnect();
        app.wait_for_journal(10s);
        std::filesystem::remove_all(home);
    }

    // Connects through the c key and takes the turns until the AAPL row is shown.
    void connect(fake::WsScript script) {
        fake.ws_scripts({std::move(script)});
        inside.config() = dxtrade::fixture::config_for(fake.base_url());
        inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt},
                            {"C", "close_half", {}, {}},
                            {"X", "close_position", {}, {}}});
        inside.connectors().dxtrade = [](const Config& config, std::stop_token) {
            return dxtrade::connect_dxtrade(config, dxtrade::fixture::fast_timing(), log);
        };
        press(U'c');
        ASSERT_TRUE(turns_until([&] { return !app.connecting(); })) << app.status();
        ASSERT_TRUE(app.connected()) << app.status();
        ASSERT_TRUE(turns_until([&] { return app.order_map().size() == 1; }));
    }

    void press(char32_t ch, term::Modifiers modifiers = term::kNoModifiers) {
        app.dispatch_key(term::KeyCode::character(ch), modifiers);
    }
    void press(term::KeyKind kind) {
        app.dispatch_key(term::KeyCode::named(kind), term::kNoModifiers);
    }

    // Run-loop turns (without the key wait) until `done` holds, for at most 10 s.
    bool turns_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            app.poll_connect();
            app.drain_updates();
            app.sync_orders();
            app.clamp_selections();
            app.follow_active_symbol();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    std::size_t sent(std::string_view path) { return fake.server().requests_to(path).size(); }
    std::string last_order_body() {
        const auto orders = fake.server().requests_to("/api/orders/single");
        return orders.empty() ? std::string() : orders.back().body;
    }

    // The server makes `account` current, as it does after a switch or by itself.
    void server_switches_to(const std::string& account) {
        fake.push(fake::message_frame("ACCOUNT_SWITCHED", {{"accountId", account}}));
        ASSERT_TRUE(turns_until([&] { return app.state().current_account_id() == account; }))
            << app.status();
    }

    // A limit_buy of AAPL by the g key; the payload the server received.
    std::string buy_aapl() {
        inside.active_symbol() = "AAPL";
        const std::size_t before = sent("/api/orders/single");
        press(U'g');
        EXPECT_EQ(sent("/api/orders/single"), before + 1) << app.status();
        return last_order_body();
    }

    std::string header() { return row_text(render(app, 120, 30), 0); }
};

TEST_F(DxtradeFrontEnd, APushedSwitchToALiveAccountBlocksTheNextOrder) {
    fake::WsScript script = replay();
    script.push_back(WsStep::live(50ms));
    // Something in silence, so the server sees the connection end once we go.
    fake.on_tick([] { return fake::quote_frame("ZZZ", 1.0, 2.0); });
    connect(std::move(script));
    inside.positions_table().select(0);
    ASSERT_TRUE(turns_until([&] { return app.active_symbol() == "AAPL"; }));
    press(U'g');
    ASSERT_EQ(sent("/api/orders/single"), 1u) << app.status();
    EXPECT_THAT(fake.server().requests_to("/api/orders/single")[0].body,
                HasSubstr(R"("accountId":"A1")"));

    fake.push(fake::message_frame("ACCOUNT_SWITCHED", {{"accountId", "L2"}}));
    ASSERT_TRUE(turns_until([&] { return app.state().current_account_id() == "L2"; }));
    EXPECT_THAT(header(), HasSubstr("ACC-LIVE-2  LIVE"));
    EXPECT_TRUE(app.order_map().empty()) << "A1's order is not L2's";
    EXPECT_EQ(app.active_symbol(), std::nullopt);

    inside.active_symbol() = "AAPL";
    press(U'g');
    EXPECT_EQ(app.status(), "Blocked: L2 is a live account (enable allow_live to trade live)");
    press(U'b');
    ASSERT_EQ(app.order_form().symbol, "AAPL");
    press(U'1');
    press(term::KeyKind::Enter);
    EXPECT_EQ(app.order_form().message,
              "Blocked: L2 is a live account (enable allow_live to trade live)");
    EXPECT_EQ(sent("/api/orders/single"), 1u);
    EXPECT_EQ(sent("/api/prospectiveMetrics/orders/single"), 1u);
}

TEST_F(DxtradeFrontEnd, AfterTheStreamEndedOnlyCancelsAndClosesGoOut) {
    fake::WsScript script = replay();
    script.push_back(WsStep::close());
    connect(std::move(script));
    ASSERT_TRUE(turns_until([&] { return app.stream_ended(); }));
    EXPECT_THAT(header(), HasSubstr("STREAM ENDED"));
    inside.positions_table().select(0);
    ASSERT_TRUE(turns_until([&] { return app.active_symbol() == "AAPL"; }));
    const std::size_t switches = sent("/api/accounts/switch");
    const std::size_t histories = sent("/api/orders/historyToOrders");

    for (const char32_t key : {U'b', U'g', U'a', U'r'}) {
        inside.status().clear();
        press(key);
        EXPECT_EQ(app.status(), "Stream ended — press d, then c to connect again")
            << static_cast<char>(key);
        EXPECT_EQ(app.mode(), tui::Mode::Normal);
    }
    EXPECT_EQ(sent("/api/orders/single"), 0u);
    EXPECT_EQ(sent("/api/prospectiveMetrics/orders/single"), 0u);
    EXPECT_EQ(sent("/api/accounts/switch"), switches);
    EXPECT_EQ(sent("/api/orders/historyToOrders"), histories);

    press(U'X', term::kShift);
    EXPECT_EQ(app.status(), "Closing AAPL — the table will not follow until you connect again");
    ASSERT_EQ(sent("/api/positions/close"), 1u);
    EXPECT_THAT(fake.server().requests_to("/api/positions/close")[0].body,
                HasSubstr(R"("accountId":"A1")"));
    press(term::KeyKind::Tab);
    press(U'x');
    EXPECT_EQ(app.status(), "Cancelling ORD-1 — the table will not follow until you connect again");
    ASSERT_EQ(sent("/api/orders/cancel"), 1u);
    EXPECT_EQ(fake.server().requests_to("/api/orders/cancel")[0].target,
              "/api/orders/cancel?accountId=A1&orderChainId=ORD-1");
}

// A1, A2 and A3 paper, with the server's default routes for A1 and A2 only.
fake::WsScript routed_replay() {
    fake::WsScript script = replay();
    const json a1 = fake::account_json("A1", "ACC-PAPER-1", true);
    const json accounts = json::array({a1, fake::account_json("A2", "ACC-PAPER-2", true),
                                       fake::account_json("A3", "ACC-PAPER-3", true)});
    script[1] = WsStep::text(fake::accounts_frame(a1, accounts));
    script.push_back(WsStep::text(fake::message_frame(
        "ZOZE_DEFAULT_BROKERAGE_ROUTING",
        {{"defaultRoutes", {{"A1", {{"STOCK", "ROUTE1"}}}, {"A2", {{"STOCK", "ROUTE9"}}}}}})));
    script.push_back(WsStep::live(50ms));
    return script;
}

// Each order carries the route of the account it names, whichever side
// switched: the connect's route belonged to A1 only.
TEST_F(DxtradeFrontEnd, OrdersCarryTheRouteOfTheAccountTheyName) {
    fake.on_tick([] { return fake::quote_frame("ZZZ", 1.0, 2.0); });
    connect(routed_replay());
    EXPECT_THAT(buy_aapl(),
                HasSubstr(R"("accountId":"A1","additionalParameters":{"DXBRO_ROUTING":"ROUTE1"})"));

    press(U'a');
    press(term::KeyKind::Down);
    press(term::KeyKind::Enter);
    ASSERT_EQ(app.status(), "Switching to A2");
    server_switches_to("A2");
    EXPECT_THAT(buy_aapl(),
                HasSubstr(R"("accountId":"A2","additionalParameters":{"DXBRO_ROUTING":"ROUTE9"})"));

    server_switches_to("A3");
    const std::string unrouted = buy_aapl();
    EXPECT_THAT(unrouted, HasSubstr(R"("accountId":"A3")"));
    EXPECT_THAT(unrouted, Not(HasSubstr("additionalParameters")));

    server_switches_to("A1");
    EXPECT_THAT(buy_aapl(), HasSubstr(R"("DXBRO_ROUTING":"ROUTE1")"));
}

// Without routes from the server, the connect's own (the SMART it wrote) is
// the connect account's alone.
TEST_F(DxtradeFrontEnd, TheConnectsRouteGoesOnlyWithTheConnectsAccount) {
    fake::WsScript script = replay();
    const json a1 = fake::account_json("A1", "ACC-PAPER-1", true);
    script[1] = WsStep::text(
        fake::accounts_frame(a1, json::array({a1, fake::account_json("A2", "ACC-PAPER-2", true)})));
    script.push_back(WsStep::live(50ms));
    fake.on_tick([] { return fake::quote_frame("ZZZ", 1.0, 2.0); });
    connect(std::move(script));
    EXPECT_THAT(buy_aapl(), HasSubstr(R"("DXBRO_ROUTING":"SMART")"));
    server_switches_to("A2");
    EXPECT_THAT(buy_aapl(), Not(HasSubstr("additionalParameters")));
}

// The history request makes the server push the new account's orders at
// once; its switch push may trail them. Asked for only once the account is
// current, they are listed, not dropped as another account's.
TEST_F(DxtradeFrontEnd, TheNewAccountsOrdersAreListedHoweverLateItsSwitchPushComes) {
    fake.on_tick([] { return fake::quote_frame("ZZZ", 1.0, 2.0); });
    const json working = {{"orderId", "ORD-A2"}, {"orderChainId", "ORD-A2"},
                          {"account", "A2"},     {"instrument", "MSFT"},
                          {"side", "BUY"},       {"type", "LIMIT"},
                          {"status", "WORKING"}, {"quantity", 3},
                          {"limitPrice", 410.0}};
    fake.server().on(
        "POST", "/api/orders/historyToOrders", fake::Handler([&](const fake::Request&) {
            fake.push(fake::orders_frame("A2", json::array({working})));
            return fake::Reply::with(200, "{}", {{"Content-Type", "application/json"}});
        }));
    connect(routed_replay());
    press(U'a');
    press(term::KeyKind::Down);
    press(term::KeyKind::Enter);
    ASSERT_EQ(app.status(), "Switching to A2");
    ASSERT_TRUE(turns_until([] { return true; }));
    EXPECT_EQ(sent("/api/orders/historyToOrders"), 0u) << "asked for before A2 is current";

    server_switches_to("A2");
    ASSERT_TRUE(turns_until([&] { return app.order_map().contains("ORD-A2"); }))
        << "Orders (" << app.order_map().size() << ")";
    EXPECT_EQ(app.order_map().size(), 1u);
    EXPECT_EQ(sent("/api/orders/historyToOrders"), 1u);
    EXPECT_EQ(app.status(), "Now on A2");
}

// Sent as opening, half a long would open a short beside it and never count
// as realized.
TEST_F(DxtradeFrontEnd, CloseHalfGoesOutAsAClose) {
    fake::WsScript script = replay();
    script.push_back(WsStep::live(50ms));
    fake.on_tick([] { return fake::quote_frame("ZZZ", 1.0, 2.0); });
    connect(std::move(script));
    inside.positions_table().select(0);
    ASSERT_TRUE(turns_until([&] { return app.active_symbol() == "AAPL"; }));
    press(U'C', term::kShift);
    ASSERT_EQ(sent("/api/orders/single"), 1u) << app.status();
    const std::string body = last_order_body();
    EXPECT_THAT(body, HasSubstr(R"("positionEffect":"CLOSING")"));
    EXPECT_THAT(body, HasSubstr(R"("orderSide":"SELL")"));
    EXPECT_THAT(body, HasSubstr(R"("quantity":-5)"));
    EXPECT_THAT(app.status(), HasSubstr("Close ½ AAPL ×5 @ 190.10 → "));
}

}  // namespace
}  // namespace ostrelin::testing
