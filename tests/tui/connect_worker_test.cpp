// The connect worker is told to stop by disconnect, so that no connect runs on
// past it, and its thread is then joined.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/thread_starts_fail.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using namespace std::chrono_literals;

// The connect blocks until stopped. "c" starts it, and join_for(0ms) returning false shows it is
// still running. "d" requests the stop, and the thread must then end within the timeout; its late
// result must not overwrite the "Disconnected" status.
TEST(ConnectWorker, DisconnectStopsTheRunningConnect) {
    AppFixture f{false};
    std::atomic<bool> saw_stop{false};
    // A connect that waits for nothing but its stop.
    f.inside.connectors().dxtrade = [&](const Config&, std::stop_token stop) -> Result<Connected> {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // The predicate is always false, so the wait returns false when a stop is requested; the
        // extra stop_requested check records that the stop, not a spurious wake, ended it.
        saw_stop = never.wait(lock, stop, [] { return false; }) || stop.stop_requested();
        return fail(Error::io("stopped"));
    };
    f.ch(U'c');
    EXPECT_FALSE(f.inside.connect_worker().join_for(0ms));
    f.ch(U'd');
    EXPECT_EQ(f.app.status(), "Disconnected");
    EXPECT_TRUE(f.inside.connect_worker().join_for(60s));
    EXPECT_TRUE(saw_stop);
    f.app.poll_connect();
    EXPECT_EQ(f.app.status(), "Disconnected") << "the stopped connect's result is dropped";
}

// The config picks IBKR, so the second connector runs and its "b" error is the single result sent
// on the channel before the worker ends.
TEST(ConnectWorker, SendsTheResultAndEnds) {
    auto [tx, rx] = make_channel<tui::ConnectResult>();
    tui::Connectors connectors{
        [](const Config&, std::stop_token) -> Result<Connected> { return fail(Error::io("a")); },
        [](const Config&, std::stop_token) -> Result<Connected> { return fail(Error::io("b")); }};
    Config config;
    config.broker.broker_type = BrokerType::Ibkr;
    const tui::ConnectWorker worker =
        tui::spawn_connect_worker(std::move(tx), std::move(config), connectors).value();
    EXPECT_TRUE(worker.join_for(60s));
    tui::ConnectResult result = fail(Error::io("none"));
    ASSERT_EQ(rx.try_recv(result), TryRecv::Value);
    EXPECT_EQ(result.error(), Error::io("b"));
}

TEST(ConnectWorker, AThreadThatCannotStartIsAFailedConnect) {
    AppFixture f{false};
    {
        // Thread starts fail only inside this scope, so the later "d" runs normally.
        const ThreadStartsFail no_threads;
        f.ch(U'c');
    }
    EXPECT_TRUE(f.app.status().starts_with("Connection failed: could not start a thread: "))
        << f.app.status();
    // A failed start leaves no connect pending and no result channel, so "d" reports nothing to
    // disconnect.
    EXPECT_FALSE(f.app.connecting());
    EXPECT_FALSE(f.inside.has_connect_channel());
    f.ch(U'd');
    EXPECT_EQ(f.app.status(), "Not connected");
}

}  // namespace
}  // namespace ostrelin::testing
