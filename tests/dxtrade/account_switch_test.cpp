/*
 * Tests DxTradeBroker::switch_account against the recording fake server through BrokerTest, whose
 * SetUp leaves JSESSIONID=j1 in the jar and A1 as the current account. The tests check the switch
 * request as sent. They check that Set-Cookie headers are merged into the shared jar both on
 * success and on refusal. They check that a refusal or an unreachable server leaves A1 current.
 * They also check that the jar's mutex stays held while the server handles the request.
 */
#include "dxtrade/detail/account_switch.hpp"

#include <future>

#include "broker_fixture.hpp"

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;

TEST_F(BrokerTest, SwitchSendsTheAccountSwitchSetAndMergesCookies) {
    server.on("POST", "/api/accounts/switch",
              fake::Reply::with(200, "",
                                {{"Set-Cookie", "JSESSIONID=j2; Path=/"}, {"Set-Cookie", "X=1"}}));
    auto broker = make_broker();
    ASSERT_TRUE(broker->switch_account("A1").has_value());  // already current: still sent
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/api/accounts/switch?accountId=A1");
    EXPECT_EQ(request.body, "");
    EXPECT_THAT(request.values("Content-Length"), ElementsAre("0"));
    EXPECT_THAT(request.values("Cookie"), ElementsAre("JSESSIONID=j1"));
    EXPECT_TRUE(request.values("X-Atmosphere-tracking-id").empty());
    EXPECT_EQ(request.headers.size(), 2u + 15u + 1u);  // Host, User-Agent, the set, Content-Length
    // j2 replaces j1 and X is added; the Path attribute is not stored.
    EXPECT_EQ(cookies->jar, (CookieJar{{"JSESSIONID", "j2"}, {"X", "1"}}));
}

TEST_F(BrokerTest, SwitchRefusedByTheServerKeepsTheAccountAndFails) {
    server.on("POST", "/api/accounts/switch",
              fake::Reply::with(403, "not yours", {{"Set-Cookie", "S=after"}}));
    auto broker = make_broker();
    const auto result = broker->switch_account("B 7");
    const std::string err = new_log_text();
    EXPECT_EQ(
        result,
        Result<void>(fail(Error::http("switch to account B 7 refused with HTTP 403: not yours"))));
    EXPECT_EQ(err, "[auth] switch_account got 403 for account B 7: not yours\n");
    // The space in the account id is percent-encoded in the query.
    EXPECT_EQ(server.requests().at(0).target, "/api/accounts/switch?accountId=B%207");
    // Set-Cookie on a refused reply is still merged.
    EXPECT_EQ(cookies->jar.at("S"), "after");
    EXPECT_EQ(broker->current_account_id(), "A1");
}

TEST_F(BrokerTest, SwitchWithoutConnectionFailsAndChangesNothing) {
    auto broker = make_broker(kTrackingId, dead_base_url());
    const auto result = broker->switch_account("B2");
    // No reply arrives, so nothing is logged, yet the error kind is still Http.
    EXPECT_EQ(new_log_text(), "");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Http);
    EXPECT_EQ(broker->current_account_id(), "A1");
    EXPECT_EQ(cookies->jar, (CookieJar{{"JSESSIONID", "j1"}}));
}

TEST_F(BrokerTest, SwitchHoldsTheJarLockForTheWholeRequest) {
    std::promise<bool> lock_was_held;
    server.on("POST", "/api/accounts/switch", fake::Handler([&](const fake::Request&) {
                  // Runs on the server side while the broker waits for the reply. If try_lock
                  // succeeds, the broker was not holding the lock, and it is released at once so
                  // the broker is not blocked.
                  const bool free = cookies->mutex.try_lock();
                  if (free) cookies->mutex.unlock();
                  lock_was_held.set_value(!free);
                  return fake::Reply::with(200, "");
              }));
    auto broker = make_broker();
    ASSERT_TRUE(broker->switch_account("A2").has_value());
    EXPECT_TRUE(lock_was_held.get_future().get());
}

}  // namespace
}  // namespace ostrelin::dxtrade
