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

    std::unique_ptr<DxTradeBroker> make_broker(std::string tracking_id = kTrackingId,
                                               std::string base_url = "") {
        net::AgentOptions options;
        options.user_agent = std::string(BROWSER_USER_AGENT);
        options.timeout = std::chrono::seconds(20);
        auto agent = net::Agent::create(options);
        EXPECT_TRUE(agent.has_value());
        return std::make_unique<DxTradeBroker>(DxTradeBrokerParts{
            base_url.empty() ? server.base_url() : base_url, "csrf-1", std::move(tracking_id),
            std::move(*agent), cookies, account, false, &log});
    }

    void SetUp() override {
        cookies->jar["JSESSIONID"] = "j1";
        account->id = "A1";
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
    fake::Server gone;
    return gone.base_url();
}

}  // namespace ostrelin::dxtrade
