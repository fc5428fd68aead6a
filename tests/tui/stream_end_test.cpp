// An update channel that closes while the broker is held: the header, the
// status line and the quote-priced keys say so until d.

#include <gtest/gtest.h>

#include "tui/draw_fixture.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::Color;
using term::KeyKind;

class StreamEnd : public ::testing::Test {
protected:
    AppFixture f;
    Sender<BrokerUpdate> updates;

    void SetUp() override {
        f.app.config.hotkeys = {{"g", "limit_buy", 1.0, std::nullopt}};
        f.app.load_hotkeys();
        f.app.active_symbol = "AAPL";
        auto [tx, rx] = make_channel<BrokerUpdate>();
        updates = std::move(tx);
        f.app.stream_rx = std::move(rx);
        Quote quote;
        quote.symbol = "AAPL";
        quote.bid = 190.0;
        quote.ask = 190.11;
        updates.send(update::PriceUpdate{quote});
        f.app.drain_updates();
        ASSERT_TRUE(f.app.state.quotes.contains("AAPL"));
    }

    std::string header() {
        const term::Buffer b = render(f.app, 100, 24);
        return row_text(b, 0);
    }
};

TEST_F(StreamEnd, OpenChannelStaysConnected) {
    f.app.drain_updates();
    EXPECT_FALSE(f.app.stream_ended);
    EXPECT_NE(header().find(" CONNECTED "), std::string::npos) << header();
    f.ch(U'g');
    EXPECT_EQ(f.broker->orders.size(), 1u);
}

TEST_F(StreamEnd, ClosedChannelShowsItOnceDropsQuotesAndKeepsTheBroker) {
    updates.reset();
    f.app.drain_updates();
    EXPECT_EQ(f.app.status, "Stream ended — press d, then c to connect again");
    EXPECT_EQ(f.app.broker, f.broker);
    EXPECT_TRUE(f.app.state.quotes.empty());
    const term::Buffer b = render(f.app, 100, 24);
    EXPECT_EQ(row_text(b, 0).find(" CONNECTED "), std::string::npos) << row_text(b, 0);
    EXPECT_EQ(style_of(b, 0, "STREAM ENDED", -1), term::on(Color::White, Color::Red, true));

    // Quote-priced keys refuse instead of pricing off the last quote seen.
    f.ch(U'g');
    EXPECT_TRUE(f.broker->orders.empty());
    EXPECT_EQ(f.app.status, "No quote for AAPL — press r");
    f.ch(U'b');
    EXPECT_EQ(f.app.order_form.symbol, "AAPL");
    EXPECT_EQ(f.app.order_form.price, "");
    f.named(KeyKind::Esc);

    // Later turns leave the newer status alone; the badge stays.
    f.app.drain_updates();
    EXPECT_EQ(f.app.status, "No quote for AAPL — press r");
    EXPECT_NE(header().find(" STREAM ENDED "), std::string::npos);

    f.ch(U'd');
    EXPECT_FALSE(f.app.stream_ended);
    EXPECT_NE(header().find(" DISCONNECTED "), std::string::npos) << header();
}

TEST_F(StreamEnd, UpdatesQueuedBeforeTheCloseAreStillApplied) {
    Position held;
    held.symbol = "AAPL";
    held.quantity = 5;
    updates.send(update::Positions{"", {held}});
    updates.reset();
    f.app.drain_updates();
    EXPECT_EQ(f.app.state.positions.size(), 1u);
    EXPECT_TRUE(f.app.stream_ended);
}

}  // namespace
}  // namespace ostrelin::testing
