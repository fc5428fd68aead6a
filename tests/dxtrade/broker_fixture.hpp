/*
 * Builds DxTradeBroker instances against a fake::Server. The broker shares a cookie jar, a current
 * account id and paper flags with the test, so both sides see each other's changes. SetUp puts
 * JSESSIONID=j1 in the jar, makes A1 current and records A1 as paper money. make_broker reads
 * allow_live and timeout at the moment it is called, so a test sets them before calling it.
 * new_log_text returns only what was logged since its previous call.
 */
#pragma once
// A DxTradeBroker wired to the recording fake server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "dxtrade/dxtrade_broker.hpp"
#include "fakes/dxtrade/server.hpp"
#include "log_sink.hpp"

namespace ostrelin::dxtrade {

inline constexpr const char* kTrackingId = "0123abcd-0123-4567-89ab-0123456789ab";

class BrokerTest : public ::testing::Test {
protected:
    fake::Server server;
    std::shared_ptr<SharedCookieJar> cookies = std::make_shared<SharedCookieJar>();
    std::shared_ptr<SharedAccountId> account = std::make_shared<SharedAccountId>();
    RecordingSink log;
    std::shared_ptr<SharedPaperFlags> paper_flags = std::make_shared<SharedPaperFlags>();
    // What the next make_broker gives its broker.
    bool allow_live = false;
    std::chrono::milliseconds timeout = std::chrono::seconds(20);

    // An empty base_url targets the fake server; a test passes another one to reach an address
    // with no listener.
    std::unique_ptr<DxTradeBroker> make_broker(std::string tracking_id = kTrackingId,
                                               std::string base_url = "") {
        net::AgentOptions options;
        options.user_agent = std::string(BROWSER_USER_AGENT);
        options.timeout = timeout;
        options.log = &log;
        auto agent = net::Agent::create(options);
        // A failed agent creation is reported as a test failure.
        EXPECT_TRUE(agent.has_value());
        return std::make_unique<DxTradeBroker>(
            DxTradeBrokerParts{.base_url = base_url.empty() ? server.base_url() : base_url,
                               .csrf_token = "csrf-1",
                               .tracking_id = std::move(tracking_id),
                               .agent = std::move(*agent),
                               .cookies = cookies,
                               .account_id = account,
                               .allow_live = allow_live,
                               .log = &log,
                               .paper_flags = paper_flags});
    }

    void SetUp() override {
        cookies->jar.set("JSESSIONID", "j1");
        account->id = "A1";
        record_paper_flags(*paper_flags, Account{.id = "A1", .paper_money = true}, {});
    }

    // The lines the brokers wrote since the last call.
    std::string new_log_text() {
        const std::size_t first = std::exchange(log_seen_, log.size());
        return log.text(first);
    }

    std::string url(std::string_view path) const { return server.base_url() + std::string(path); }

private:
    std::size_t log_seen_ = 0;
};

// A base URL where nothing listens.
inline std::string dead_base_url() {
    // The server exists only to take an address from, and it is destroyed on return.
    fake::Server gone;
    return gone.base_url();
}

}  // namespace ostrelin::dxtrade
