// The Switch Account popup: wrap-around, the live-account rule and the switch.

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;

// The three accounts carry the flag as true, false and unknown. With `allow_live` off, only P1 may
// be switched to. The popup starts open with one order listed, so a test can check that the order
// survives.
class SwitchAccount : public ::testing::Test {
protected:
    AppFixture f;
    void SetUp() override {
        f.inside.state().accounts = {account("P1", true), account("L1", false),
                                     account("N1", std::nullopt)};
        f.inside.config().account.allow_live = false;
        f.inside.mode() = tui::Mode::SwitchAccount;
        f.inside.order_map() = {{"O1", order("O1")}};
    }
};

// Up from row 0 wraps to row 2, and `j` moves from 2 back to 0. `k` then wraps up to 2, and Down
// returns to 0. The letters move like the arrows.
TEST_F(SwitchAccount, UpAndDownWrap) {
    f.named(KeyKind::Up);
    EXPECT_EQ(f.app.account_index(), 2u);
    f.ch(U'j');
    EXPECT_EQ(f.app.account_index(), 0u);
    f.ch(U'k');
    f.named(KeyKind::Down);
    EXPECT_EQ(f.app.account_index(), 0u);
}

// A false flag (L1) and an unknown flag (N1) are both treated as live. Each refusal keeps the
// popup open and sends nothing. Once allowed, Enter on N1, the index left from the loop, switches.
TEST_F(SwitchAccount, LiveAndUnknownAccountsAreBlockedUntilAllowed) {
    for (std::size_t index : {1u, 2u}) {
        f.inside.account_index() = index;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.status(), "Blocked: " + f.app.state().accounts[index].id +
                                      " is a live account (enable allow_live to trade live)");
        EXPECT_EQ(f.app.mode(), tui::Mode::SwitchAccount);
    }
    EXPECT_TRUE(f.broker->calls.empty());
    f.inside.config().account.allow_live = true;
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"switch_account(N1)"}));
}

// The orders listed change only when the stream reports the switch (the
// account-change tests); the reply alone changes nothing on screen.
TEST_F(SwitchAccount, SuccessAsksForHistoryAndKeepsTheOrdersListed) {
    f.inside.state().current_account = account("P1", true);
    // The failing history reply leaves the success path unchanged: the status, the mode and the
    // orders are the same as after a good reply.
    f.broker->history_reply = fail(Error::http("ignored"));
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.broker->calls,
              (std::vector<std::string>{"switch_account(P1)", "request_order_history"}));
    EXPECT_EQ(f.app.order_map().size(), 1u);
    EXPECT_EQ(f.app.status(), "Switching to P1");
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
}

TEST_F(SwitchAccount, FailureKeepsOrdersAndCloses) {
    f.broker->switch_reply = fail(Error::http("nope"));
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.status(), "Switch error: HTTP error: nope");
    EXPECT_EQ(f.app.order_map().size(), 1u);
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
}

// With no accounts, the arrows keep index 0, Enter neither switches nor closes, and only `q`
// brings the mode back to Normal.
TEST(SwitchAccountEmpty, OnlyEscOrQCloses) {
    AppFixture f;
    f.inside.state().accounts.clear();
    f.inside.mode() = tui::Mode::SwitchAccount;
    f.named(KeyKind::Up);
    f.named(KeyKind::Down);
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.account_index(), 0u);
    EXPECT_EQ(f.app.mode(), tui::Mode::SwitchAccount);
    EXPECT_TRUE(f.broker->calls.empty());
    f.ch(U'q');
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
}

}  // namespace
}  // namespace ostrelin::testing
