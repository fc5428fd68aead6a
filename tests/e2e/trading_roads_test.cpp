// The real program in tmux against a scripted DXtrade server in this process,
// so the test decides when the server pushes: the close hotkeys on two
// positions of one symbol, and keys pressed while a switch waits for its push.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/dxtrade/atmosphere.hpp"
#include "fakes/dxtrade/session.hpp"
#include "pane_run.hpp"

namespace {

using e2e::eventually;
using fake_json = nlohmann::json;
using ostrelin::fake::WsStep;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fake = ostrelin::fake;

// Builds one position as the positions frame lists it, with the uid doubling as its position code,
// which is the value a close request must name, so the test can tell "U-S" from "U-L" in the
// request body.
fake_json held(const char* uid, const char* symbol, double quantity) {
    return {{"uid", uid},
            {"accountId", "A1"},
            {"positionKey", {{"positionCode", uid}}},
            {"symbol", symbol},
            {"quantity", quantity}};
}

// A1 and A2 paper, A1 current with a long and a short AAPL side by side and a
// TSLA short, both quoted.
fake::WsScript two_sides_of_aapl() {
    // Both accounts are paper; A1 is the current account and also first in the available list, and
    // A2 is the target of the switch test.
    const fake_json a1 = fake::account_json("A1", "PAPER-ONE", true);
    const fake_json a2 = fake::account_json("A2", "PAPER-TWO", true);
    // Played in order once the program connects, then live with a 100 ms tick so the on_tick
    // quotes keep arriving.
    return {
        WsStep::text(fake::tracking_frame("0123abcd-0123-4567-89ab-0123456789AB")),
        WsStep::text(fake::accounts_frame(a1, fake_json::array({a1, a2}))),
        WsStep::text(fake::positions_frame(
            "A1", fake_json::array({held("U-L", "AAPL", 100), held("U-S", "AAPL", -20),
                                    held("U-T", "TSLA", -50)}))),
        WsStep::text(fake::orders_frame("A1", fake_json::array())),
        WsStep::text(fake::quote_frame("AAPL", 190.10, 190.12)),
        WsStep::text(fake::quote_frame("TSLA", 250.00, 250.50)),
        WsStep::live(std::chrono::milliseconds(100)),
    };
}

// The fake server runs in this process, so a test can push a frame such as ACCOUNT_SWITCHED
// exactly when it chooses and count the HTTP requests the program made.
class TradingRoads : public e2e::PaneRun {
protected:
    fake::DxTradeSession server;

    void SetUp() override {
        PaneRun::SetUp();
        // A skipped base setup, or one without a folder, leaves nothing to run; returning here
        // keeps the server unscripted and the program unstarted.
        if (IsSkipped() || dir_.empty()) return;
        server.ws_scripts({two_sides_of_aapl()});
        server.on_tick([] { return fake::quote_frame("AAPL", 190.10, 190.12); });
        // The program is pointed at the fake server's port, so port_ has to be set before
        // start_program.
        port_ = server.server().port();
        // Standard error goes to a file, so a failing assertion can print it through
        // stderr_file().
        start_program({.stderr_to = "2>" + (dir_ / "stderr.log").string()});
        ASSERT_TRUE(screen_shows("press c to connect")) << screen();
        keys("c");
        ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << stderr_file();
    }

    // How many requests the fake server received on `path`, for example "/api/orders/single".
    std::size_t sent(const char* path) { return server.server().requests_to(path).size(); }
};

TEST_F(TradingRoads, TheCloseHotkeysActOnTheHighlightedPositionOnly) {
    ASSERT_TRUE(screen_shows("Positions (3)")) << screen();
    // Down with nothing selected highlights the second row: the AAPL short.
    keys("Down");
    ASSERT_TRUE(screen_shows("Ask ")) << screen();
    // C closes by symbol; with two AAPL positions it has to refuse, and the zero count on
    // /api/orders/single shows nothing was sent.
    keys("C");
    ASSERT_TRUE(screen_shows("AAPL has 2 positions — use x to close one by its code")) << screen();
    EXPECT_EQ(sent("/api/orders/single"), 0u);

    // X closes the highlighted position by its code: exactly one close request, naming the short
    // U-S and never the long U-L.
    keys("X");
    ASSERT_TRUE(screen_shows("Closing AAPL")) << screen();
    const auto closes = server.server().requests_to("/api/positions/close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_THAT(closes[0].body, HasSubstr(R"("positionCode":"U-S")"));
    EXPECT_THAT(closes[0].body, Not(HasSubstr("U-L")));

    keys("q");
    ASSERT_TRUE(exited());
    EXPECT_EQ(exit_status(), "0\n") << stderr_file();
}

TEST_F(TradingRoads, KeysWaitWhileASwitchWaitsForItsPush) {
    keys("Down");
    ASSERT_TRUE(screen_shows("Ask ")) << screen();
    // a opens the account picker, and Down Enter picks A2; the program then waits for the server's
    // ACCOUNT_SWITCHED push.
    keys("a Down Enter");
    ASSERT_TRUE(screen_shows("Switching to A2")) << screen();
    // A key pressed while the switch waits only repeats the wait notice; b must not open order
    // entry, and no order or history request may go out.
    keys("'!'");
    ASSERT_TRUE(screen_shows("Switching to A2 — wait until the header shows it")) << screen();
    keys("b");
    EXPECT_THAT(screen(), Not(HasSubstr("Order Entry")));
    EXPECT_EQ(sent("/api/orders/single"), 0u);
    EXPECT_EQ(sent("/api/orders/historyToOrders"), 0u);

    // The push the switch was waiting for; only after it does the program ask for the new
    // account's order history, exactly once.
    server.push(fake::message_frame("ACCOUNT_SWITCHED", {{"accountId", "A2"}}));
    ASSERT_TRUE(screen_shows("Now on A2")) << screen();
    EXPECT_THAT(screen(), HasSubstr("PAPER-TWO"));
    EXPECT_TRUE(eventually([&] { return sent("/api/orders/historyToOrders") == 1; }));

    keys("q");
    ASSERT_TRUE(exited());
    EXPECT_EQ(exit_status(), "0\n") << stderr_file();
}

}  // namespace
