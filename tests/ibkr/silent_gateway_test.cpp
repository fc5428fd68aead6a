// A gateway that stops answering position requests must not hang the screen,
// and disconnect must leave no connection or thread behind.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/tws/demo.hpp"
#include "fakes/tws/gateway.hpp"
#include "ibkr/connect.hpp"
#include "support/eventually.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::ibkr {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Demo sessions, one connection after another, each answering only its
// first `answered` position requests (by default the connect's).
class SilentGateway {
public:
    // The server thread serves one connection at a time. Accept gives up after 100 ms so the loop
    // rechecks stop_. Each session answers only the first `answered` position requests, so 0
    // leaves even the connect's request unanswered.
    explicit SilentGateway(int answered = 1)
        : server_([this, answered] {
              while (!stop_.load())
                  if (auto connection = gateway_.accept(100ms))
                      fake::serve_demo(*connection, 187, {.answered_positions = answered});
          }) {}
    // Setting stop_ before the join lets the loop end once the current accept times out or the
    // current session returns; without it the join would never return.
    ~SilentGateway() {
        stop_.store(true);
        server_.join();
    }

    int port() const { return gateway_.port(); }
    // A config that points an IBKR broker at the fake gateway's address, with everything else at
    // its defaults.
    Config config() const {
        Config config;
        config.broker.broker_type = BrokerType::Ibkr;
        config.broker.gateway_address = gateway_.address();
        return config;
    }

private:
    // Declared before server_, so the gateway and stop_ are built before the thread that uses them
    // starts, since members are built in declaration order.
    fake::FakeGateway gateway_;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

// On Linux each thread of the process has one entry under /proc/self/task, so the entry count is
// the thread count.
std::size_t thread_count() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Established TCP connections from or to the port (either end may be ours).
int established(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Skips the header line of the table.
    std::getline(table, line);
    // The table writes ports as four upper-case hex digits after a colon; port 4002, for example,
    // appears as ":0FA2".
    const std::string hex_port = fmt::format(":{:04X}", port);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // In this table the state "01" marks an established connection. Matching either end counts
        // the gateway's accepted side as well as the adapter's.
        if (state == "01" && (local.ends_with(hex_port) || remote.ends_with(hex_port))) ++count;
    }
    return count;
}

using ostrelin::testing::eventually;

// The ten-minute poll period keeps polling out of these tests. The 500 ms reply wait appears in
// the warning text as "0.5 s".
constexpr IbkrTiming kShortWait{.poll_period = std::chrono::minutes(10), .reply_wait = 500ms};

// The gateway answers no position request, so the connect must give up on positions after
// reply_wait (plus 5 s of slack). It must still fetch orders and metrics and report one warning.
TEST(SilentGateway, ConnectGoesOnWithoutPositionsAndSaysSo) {
    SilentGateway gateway(0);
    const auto started = Clock::now();
    auto connected = connect_ibkr(gateway.config(), stderr_sink(), kShortWait);
    ASSERT_TRUE(connected) << connected.error().display();
    EXPECT_LT(Clock::now() - started, kShortWait.reply_wait + 5s);
    EXPECT_TRUE(connected->state.positions.empty());
    EXPECT_EQ(connected->state.orders.size(), 1u) << "the other fetches still ran";
    EXPECT_TRUE(connected->state.metrics);
    EXPECT_THAT(connected->warnings,
                ::testing::ElementsAre("positions not fetched, press r: no reply to the "
                                       "positions request within 0.5 s"));
    connected->broker->disconnect();
}

// The default gateway answers only the connect's position request, so the refresh's request is the
// one left unanswered. The refresh must fail no sooner than reply_wait and no later than 5 s after
// it.
TEST(SilentGateway, RefreshReturnsWithAnErrorWithinTheBound) {
    SilentGateway gateway;
    auto connected = connect_ibkr(gateway.config(), stderr_sink(), kShortWait);
    ASSERT_TRUE(connected) << connected.error().display();
    EXPECT_TRUE(connected->warnings.empty());

    const auto started = Clock::now();
    auto positions = connected->broker->refresh_positions();
    const auto took = Clock::now() - started;
    ASSERT_FALSE(positions) << "silence is not an empty account";
    EXPECT_THAT(positions.error().message(), ::testing::HasSubstr("positions"));
    EXPECT_GE(took, kShortWait.reply_wait);
    EXPECT_LT(took, kShortWait.reply_wait + 5s);
    connected->broker->disconnect();
}

// The connect uses its default timing, so only the quit request can end the wait within the 1 s
// allowed.
TEST(SilentGateway, AQuitRequestEndsABlockedRefreshAtOnce) {
    SilentGateway gateway;
    auto connected = connect_ibkr(gateway.config());
    ASSERT_TRUE(connected) << connected.error().display();
    auto broker = connected->broker;
    auto refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
    ASSERT_EQ(refresh.wait_for(300ms), std::future_status::timeout) << "the gateway answered";
    request_quit();
    const auto status = refresh.wait_for(1s);
    // The quit flag is cleared before any ASSERT, since a failing ASSERT returns early and would
    // leave the flag set for later tests.
    clear_quit_request();
    ASSERT_EQ(status, std::future_status::ready);
    auto positions = refresh.get();
    ASSERT_FALSE(positions);
    EXPECT_EQ(positions.error().message(), "quit requested");
    broker->disconnect();
}

TEST(SilentGateway, DisconnectEndsBlockedWaitsAndLeavesNothingBehind) {
    SilentGateway gateway;
    // The baseline is taken after the gateway's server thread started, so that thread does not
    // count as left behind.
    const std::size_t threads_before = thread_count();
    for (int round = 0; round < 4; ++round) {
        auto connected = connect_ibkr(gateway.config());
        ASSERT_TRUE(connected) << connected.error().display();
        auto stream = connected->start_stream();
        ASSERT_TRUE(stream);
        auto broker = connected->broker;
        auto refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
        ASSERT_EQ(refresh.wait_for(300ms), std::future_status::timeout) << "the gateway answered";

        broker->disconnect();
        ASSERT_EQ(refresh.wait_for(2s), std::future_status::ready) << "round " << round;
        EXPECT_FALSE(refresh.get());
        EXPECT_TRUE(eventually(
            [&] {
                // Pending updates are received first; the channel must then report closed, meaning
                // the stream's threads ended.
                while (stream->updates.recv_for(0ms)) {}
                return stream->updates.closed();
            },
            5s))
            << "round " << round;
    }
    // Both ends are counted, so this also requires the gateway's accepted sockets to be closed
    // after four rounds.
    EXPECT_TRUE(eventually([&] { return established(gateway.port()) == 0; }, 5s))
        << established(gateway.port()) << " connections still established";
    EXPECT_TRUE(eventually([&] { return thread_count() <= threads_before; }, 5s))
        << thread_count() - threads_before << " threads left";
}

}  // namespace
}  // namespace ostrelin::ibkr
