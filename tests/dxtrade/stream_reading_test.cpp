// What the stream makes of messages that do not come whole: a list with an
// element it cannot read, a message cut between the replay and the stream,
// and one over the message limit, which ends the stream with a notice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect.hpp"
#include "dxtrade/connect_support.hpp"
#include "dxtrade/detail/stream_thread.hpp"
#include "dxtrade/detail/ws_connect.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::WsStep;
using nlohmann::json;

// Reader threads may outlive a test (they are joined by the test's end), so
// their sink lives as long as the process.
RecordingSink& sink() {
    // The object is never deleted, so no destructor runs at exit while a reader thread may still
    // be writing to it.
    static auto* const instance = new RecordingSink;
    return *instance;
}

std::string accounts() {
    // ACC1 is a paper account, named both as the current account and as the only available one.
    const auto acc = fake::account_json("ACC1", "P1", true);
    return fake::accounts_frame(acc, json::array({acc}));
}

// Updates until the channel closes or `count` arrived; Ticks left out.
std::vector<BrokerUpdate> updates_of(Receiver<BrokerUpdate>& updates, std::size_t count) {
    std::vector<BrokerUpdate> out;
    // An empty recv_for, after 10s without an update or on a closed channel, ends the loop early,
    // so callers detect a missing update by the size. Ticks are dropped and do not count toward
    // count.
    while (out.size() < count) {
        auto update = updates.recv_for(10s);
        if (!update) break;
        if (!std::holds_alternative<update::Tick>(*update)) out.push_back(std::move(*update));
    }
    return out;
}

std::vector<std::string> order_ids(const BrokerUpdate& update) {
    std::vector<std::string> ids;
    // An order without an orderId shows as "-".
    for (const Order& order : std::get<update::Orders>(update).orders)
        ids.push_back(order.orderId.value_or("-"));
    return ids;
}

// ORDERS loses W1, whose status is an integer, and W2, whose 1e400 is beyond a double's range, but
// keeps F1. POSITIONS loses P1, whose quantity is a string, and keeps P2. Only the positions add a
// Notice counting the element that was not read.
TEST(StreamReading, ListsWithAnUnreadableElementKeepTheRestAndPositionsSaySo) {
    fake::DxTradeSession fake;
    // No JSON writer writes 1e400: the messages are written by hand.
    const std::string orders_text =
        R"({"type":"ORDERS","accountId":"ACC1","body":[{"orderId":"W1","status":5},)"
        R"({"orderId":"F1","status":"FILLED"},{"orderId":"W2","x":1e400}]})";
    const std::string positions_text =
        R"({"type":"POSITIONS","accountId":"ACC1","body":[{"uid":"P1","quantity":"10"},)"
        R"({"uid":"P2","quantity":5}]})";
    fake.ws_scripts({{WsStep::text(accounts()), WsStep::wait(500ms),
                      WsStep::text(fake::atmosphere_frame(orders_text)),
                      WsStep::text(fake::atmosphere_frame(positions_text)), WsStep::await_client()}});
    auto timing = fast_timing();
    // With a 100ms second window, the script's 500ms wait puts both lists after the connect's
    // reading, so they arrive through the stream.
    timing.second_window = 100ms;
    auto conn = connect_ws(fake.base_url(), "", timing, sink());
    ASSERT_TRUE(conn);
    // The sink size before the stream starts, so text(seen) covers only the stream's lines.
    const std::size_t seen = sink().size();
    // The socket and the frames the connect had not used are handed on to the stream.
    auto stream = start_dx_stream(std::move(conn->socket), DxHttpSession{}, timing, sink(),
                                  std::make_shared<StreamControl>(), std::move(conn->frames))
                      .value();

    const auto got = updates_of(stream.updates, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_THAT(order_ids(got[0]), ElementsAre("F1"));
    const auto& positions = std::get<update::Positions>(got[1]).positions;
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].uid, "P2");
    EXPECT_EQ(std::get<update::Notice>(got[2]).text,
              "Positions incomplete: 1 not read — press r");
    EXPECT_THAT(sink().text(seen),
                AllOf(HasSubstr("[ws] ORDERS: element 0 not read: invalid type: integer `5`"),
                      HasSubstr("[ws] ORDERS: element 2 not read: number out of range"),
                      HasSubstr("[ws] POSITIONS: element 0 not read: invalid type: string")));
    // The update channel is released before waiting at most 10s for the stream thread to end.
    stream.updates.reset();
    EXPECT_TRUE(stream.handle.join_for(10s));
}

TEST(StreamReading, AMessageCutAtTheReplaysEndGoesOnInTheStream) {
    fake::DxTradeSession fake;
    const std::string orders =
        fake::orders_frame("ACC1", json::array({{{"orderId", "O1"}, {"text", "a|b é 😀"}},
                                                {{"orderId", "O2"}}}));
    // The cut is by bytes, so the halves need not be whole JSON, or even whole characters of the
    // text. The stream has to join them.
    const std::size_t cut = orders.size() / 2;
    // The second window ends between the two halves.
    fake.ws_scripts({{WsStep::text(accounts()), WsStep::text(orders.substr(0, cut)),
                      WsStep::wait(600ms), WsStep::text(orders.substr(cut)),
                      WsStep::await_client()}});
    auto timing = fast_timing();
    timing.second_window = 200ms;
    auto conn = connect_ws(fake.base_url(), "", timing, sink());
    ASSERT_TRUE(conn);
    // The connect saw only the first half, so it holds no orders. Both orders must then arrive
    // together as one Orders update.
    EXPECT_THAT(conn->state.orders, IsEmpty());
    auto stream = start_dx_stream(std::move(conn->socket), DxHttpSession{}, timing, sink(),
                                  std::make_shared<StreamControl>(), std::move(conn->frames))
                      .value();
    const auto got = updates_of(stream.updates, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_THAT(order_ids(got[0]), ElementsAre("O1", "O2"));
    stream.updates.reset();
    EXPECT_TRUE(stream.handle.join_for(10s));
}

// The socket and the reader share a short limit here; both are 64 MiB in the program.
TEST(StreamReading, AMessageOverTheLimitEndsTheStreamWithANotice) {
    // 64 KiB here, yet the expected notice still names 64 MiB.
    constexpr std::size_t kLimit = 64 * 1024;
    const std::string notice =
        "Stream ended: a message over the 64 MiB limit — press d, then c to connect again";
    // One orderId of kLimit bytes makes the framed message longer than the limit.
    const std::string big_orders =
        fake::orders_frame("ACC1", json::array({{{"orderId", std::string(kLimit, 'x')}}}));
    const std::string quote = fake::quote_frame("AAPL", 1, 2);
    struct Case {
        std::string name;
        fake::WsScript script;
    };
    // The first case is one oversized WebSocket message. In the second, each half is under the
    // limit and only the joined message exceeds it.
    const Case cases[] = {
        {"one WebSocket message", {WsStep::text(quote), WsStep::text(big_orders)}},
        {"a message joined from several",
         {WsStep::text(quote), WsStep::text(big_orders.substr(0, kLimit / 2)),
          WsStep::text(big_orders.substr(kLimit / 2))}},
    };
    for (const Case& c : cases) {
        fake::DxTradeSession fake;
        fake::WsScript script = c.script;
        // A quote after the oversized message must never reach the channel. That is why exactly
        // two updates are expected.
        script.push_back(WsStep::text(quote));
        script.push_back(WsStep::await_client());
        fake.ws_scripts({script});
        net::WsConnectOptions options;
        options.message_limit = kLimit;
        // The socket is opened directly, with the same limit as the frame reader, instead of
        // through connect_ws.
        auto socket = net::WsClient::connect(connector_url(fake.base_url()), {}, options);
        ASSERT_TRUE(socket) << socket.error().description;
        socket->set_read_timeout(200ms);
        auto [sender, receiver] = make_channel<BrokerUpdate>();
        const std::size_t seen = sink().size();
        dx_ws_reader_thread({std::move(*socket), std::move(sender), std::nullopt, &sink(),
                             WsFrameReader(kLimit)});
        // Asking for up to 10 makes any update after the notice show up in the count.
        const auto got = updates_of(receiver, 10);
        ASSERT_EQ(got.size(), 2u) << c.name;
        EXPECT_TRUE(std::holds_alternative<update::PriceUpdate>(got[0])) << c.name;
        EXPECT_EQ(std::get<update::Notice>(got[1]).text, notice) << c.name;
        // The notice is the last update: the channel is closed after it.
        EXPECT_TRUE(receiver.closed()) << c.name;
        EXPECT_THAT(sink().text(seen),
                    HasSubstr("[ws] Stream error (closing): a message over the 64 MiB limit\n"))
            << c.name;
    }
}

// At connect, a POSITIONS list read only in part does not fail the connect. The Notice text from
// the stream case becomes one of the connect's warnings, and P1, with its out-of-range cost, is
// dropped.
TEST(StreamReading, APositionsListReadInPartAtConnectIsInTheConnectsWarnings) {
    fake::DxTradeSession fake;
    auto script = paper_replay();
    script.push_back(WsStep::text(fake::atmosphere_frame(
        R"({"type":"POSITIONS","accountId":"ACC1","body":[{"uid":"P1","cost":1e400},{"uid":"P2"}]})")));
    script.push_back(WsStep::await_client());
    fake.ws_scripts({script});
    const auto store = store_credentials("trader", "pw");
    auto connected = connect_dxtrade(config_for(fake.base_url()), fast_timing(), sink());
    ASSERT_TRUE(connected) << connected.error().display();
    EXPECT_THAT(connected->warnings, ElementsAre("Positions incomplete: 1 not read — press r"));
    ASSERT_EQ(connected->state.positions.size(), 1u);
    EXPECT_EQ(connected->state.positions[0].uid, "P2");
    connected->broker->disconnect();
}

}  // namespace
}  // namespace ostrelin::dxtrade
