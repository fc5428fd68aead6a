// The stream thread against the fake server: updates in order, Tick in
// silence, pings, the two end lines and a receiver that goes away.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect_support.hpp"
#include "dxtrade/detail/stream_thread.hpp"
#include "dxtrade/detail/ws_connect.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::WsStep;

class StreamThread : public Test {
protected:
    // Reader threads run detached and may outlive a test, so their sink
    // lives as long as the process.
    inline static RecordingSink& log = *new RecordingSink;

    StreamStart start(fake::WsScript script,
                      std::chrono::milliseconds stream_read_timeout = 200ms) {
        // The replay must not swallow the script: it has no ACCOUNTS, so
        // hold the script back until the first window is over.
        script.insert(script.begin(), WsStep::wait(300ms));
        fake.ws_scripts({std::move(script)});
        auto timing = fast_timing();
        timing.first_window = 100ms;
        timing.stream_read_timeout = stream_read_timeout;
        auto conn = connect_ws(fake.base_url(), "", timing);
        EXPECT_TRUE(conn);
        return start_dx_stream(std::move(conn->socket), DxHttpSession{}, timing, log).value();
    }

    // Updates up to the first Tick, or up to the end of the stream.
    static std::vector<BrokerUpdate> until_tick(Receiver<BrokerUpdate>& updates) {
        std::vector<BrokerUpdate> out;
        while (auto update = updates.recv_for(5s)) {
            if (std::holds_alternative<update::Tick>(*update)) break;
            out.push_back(std::move(*update));
        }
        return out;
    }

    // Drops the receiver and waits for the reader thread, so that no thread
    // is still closing its socket while the process exits.
    static void finish(StreamStart& stream) {
        stream.updates.reset();
        EXPECT_TRUE(stream.handle.join_for(10s));
    }

    // Waits until the stream ended (the channel closed).
    static bool ended(Receiver<BrokerUpdate>& updates) {
        for (int i = 0; i < 100 && !updates.closed(); ++i) updates.recv_for(100ms);
        return updates.closed();
    }

    fake::DxTradeSession fake;
};

TEST_F(StreamThread, SendsEveryUpdateInOrderAndTicksInSilence) {
    const auto quotes =
        fake::message_frame("QUOTE", nlohmann::json::array({{{"symbol", "AAPL"}, {"bid", 1.0}},
                                                            {{"symbol", "MSFT"}, {"bid", 2.0}}}));
    const auto acc = fake::account_json("A", "C", true);
    auto stream = start(
        {WsStep::text("1|X"),
         WsStep::text(quotes + "|" + fake::accounts_frame(acc, nlohmann::json::array({acc})))});
    std::vector<BrokerUpdate> updates;
    while (updates.size() < 3) {
        auto update = stream.updates.recv_for(5s);
        ASSERT_TRUE(update);
        if (!std::holds_alternative<update::Tick>(*update)) updates.push_back(std::move(*update));
    }
    EXPECT_EQ(std::get<update::PriceUpdate>(updates[0]).quote.symbol, "AAPL");
    EXPECT_EQ(std::get<update::PriceUpdate>(updates[1]).quote.symbol, "MSFT");
    EXPECT_TRUE(std::holds_alternative<update::Accounts>(updates[2]));
    // Silence: nothing but ticks.
    EXPECT_THAT(until_tick(stream.updates), IsEmpty());
    EXPECT_THAT(until_tick(stream.updates), IsEmpty());
    finish(stream);
}

TEST_F(StreamThread, PingIsAnsweredWithItsPayloadAndSendsNothing) {
    auto stream = start({WsStep::ping("hb-7")});
    EXPECT_THAT(until_tick(stream.updates), IsEmpty());
    // The fake sees control frames once the connection ends.
    stream.updates.reset();
    ASSERT_TRUE(fake.wait_ws_ended(1, 10s));
    const auto received = fake.ws_received().at(0);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].kind, fake::WsEvent::Kind::Pong);
    EXPECT_EQ(received[0].data, "hb-7");
    EXPECT_EQ(std::ranges::count(received, fake::WsEvent::Kind::Pong, &fake::WsEvent::kind), 1);
    finish(stream);
}

// Each end stops the thread at once: no Tick follows the last update, even
// when the server holds the socket open after its Close.
TEST_F(StreamThread, ServerCloseAndResetEndTheStreamAtOnceWithTheirLines) {
    struct Case {
        WsStep end;
        std::string line;
    };
    const std::vector<Case> cases = {
        {WsStep::close(), "[ws] Server sent Close frame — stream ending\n"},
        {WsStep::close_and_hold(), "[ws] Server sent Close frame — stream ending\n"},
        {WsStep::drop(), "[ws] Stream error (closing): "},
    };
    for (const auto& c : cases) {
        const std::size_t seen = log.size();
        // A Tick would come 2 s after the quote if the thread went on reading.
        auto stream = start({WsStep::text(fake::quote_frame("AAPL", 1, 2)), c.end}, 2s);
        std::size_t prices = 0;
        bool ticked_after_quote = false;
        while (auto update = stream.updates.recv_for(5s)) {
            prices += std::holds_alternative<update::PriceUpdate>(*update);
            if (prices > 0 && std::holds_alternative<update::Tick>(*update)) {
                ticked_after_quote = true;
                break;
            }
        }
        const bool stream_ended = ended(stream.updates);
        const std::string err = log.text(seen);
        EXPECT_EQ(prices, 1u);
        EXPECT_FALSE(ticked_after_quote);
        EXPECT_TRUE(stream_ended);
        EXPECT_THAT(err, HasSubstr(c.line));
        finish(stream);
    }
}

TEST_F(StreamThread, DroppedReceiverClosesTheSocket) {
    auto stream = start({});
    stream.updates.reset();
    ASSERT_TRUE(fake.wait_ws_ended(1, 10s));
    const auto received = fake.ws_received().at(0);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().kind, fake::WsEvent::Kind::Close);
    finish(stream);
}

}  // namespace
}  // namespace ostrelin::dxtrade
