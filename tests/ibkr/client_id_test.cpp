#include "ibkr/connect.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/tws/gateway.hpp"
#include "gateway_side.hpp"

namespace ostrelin::ibkr {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ClientId, EveryConnectTakesTheNextOffsetWhateverItsOutcome) {
    // The gateway is destroyed when the block ends, so its address has no listener and both
    // connects fail.
    std::string closed_address;
    {
        fake::FakeGateway closed;
        closed_address = closed.address();
    }
    Config config;
    config.broker.gateway_address = closed_address;
    RecordingSink log;
    // Earlier connects of this process moved the offset; this one starts from where it is.
    const std::int32_t offset = CLIENT_ID_OFFSET.load();
    // Text of the id the n-th connect after this point should use; with offset 3, id(2001, 1) is
    // "2005".
    const auto id = [&](std::int32_t base, std::int32_t n) {
        return std::to_string(base + offset + n);
    };
    auto first = connect_ibkr(config, log);
    auto second = connect_ibkr(config, log);
    const std::string lines = log.text();
    ASSERT_FALSE(first);
    ASSERT_FALSE(second);
    EXPECT_THAT(first.error().message(),
                StartsWith("Failed to connect to TWS/Gateway at " + closed_address +
                           " (client_id=" + id(2001, 0) + "): "));
    EXPECT_THAT(second.error().message(), HasSubstr("(client_id=" + id(2001, 1) + ")"));
    EXPECT_EQ(lines, "[ibkr] connecting to " + closed_address + " with client_id=" + id(2001, 0) +
                         "\n" + "[ibkr] connecting to " + closed_address +
                         " with client_id=" + id(2001, 1) + "\n");

    // A configured base takes the same offset; a successful connect uses it too.
    testing::GatewaySide side;
    Config configured = testing::ibkr_config(side.gateway);
    configured.broker.client_id = 7;
    side.start(configured, {"DU1"});
    // Field 2 of the start API frame is the client id; this is the third connect counted from the
    // offset read above, hence n = 2.
    EXPECT_EQ(side.start_api->at(2), id(7, 2));
    side.serve_connect({"DU1"});
    auto connected = side.result();
    ASSERT_TRUE(connected) << connected.error().display();
    connected->broker->disconnect();

    configured.broker.gateway_address.reset();
    auto defaulted = connect_ibkr(configured);
    ASSERT_FALSE(defaulted) << "something listens on 127.0.0.1:4002";
    EXPECT_THAT(defaulted.error().message(),
                StartsWith("Failed to connect to TWS/Gateway at 127.0.0.1:4002 (client_id=" +
                           id(7, 3) + "): "));
}

}  // namespace
}  // namespace ostrelin::ibkr
