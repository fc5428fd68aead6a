// Drawing only what changed: a turn in which nothing the screen shows
// changed builds no frame and asks the terminal nothing, every road that
// changes the screen draws it, and the size is read after a resize or a stop.

#include "startup/detail/screen_turn.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "draw/drawn_view.hpp"
#include "journal/detail/journal_health.hpp"
#include "support/eventually.hpp"
#include "term/diff.hpp"
#include "tui/draw_fixture.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using namespace std::chrono_literals;
using term::KeyKind;

// The size every render uses, and the fake device's starting size.
constexpr std::uint16_t kWidth = 120;
constexpr std::uint16_t kHeight = 30;

// Whether two frames differ anywhere: the bytes that turn one into the other.
bool frames_differ(const term::Buffer& before, const term::Buffer& after) {
    // append_diff writes the bytes that turn one frame into the other. An empty result means the
    // two frames match in every cell.
    std::string bytes;
    term::append_diff(before, after, bytes);
    return !bytes.empty();
}

// A connected App with an account, a position and an order, fed turn by turn.
struct ShownTurns : Turns {
    // Shared with the journal entry given to the App, so the test can mark failures and writes
    // from outside.
    std::shared_ptr<tui::JournalHealth> health = std::make_shared<tui::JournalHealth>();
    // This promise is never fulfilled, so the future the App holds stays unready for the fixture's
    // whole life.
    std::promise<void> journal_running;
    // Keeps the receiving end of the journal channel that the disconnect road installs.
    Receiver<tui::OrderLogMessage> journal;

    ShownTurns() {
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        f.inside.journals().emplace_back(journal_running.get_future().share(), health,
                                         std::make_shared<std::atomic<bool>>(false));
        // Two accounts, so the switch road has A2 to pick.
        updates.send(
            update::Accounts{{account("A1", true), account("A2", true)}, account("A1", true)});
        updates.send(update::PriceUpdate{Quote{.bid = 189.9, .ask = 190.0, .symbol = "AAPL"}});
        positions({position("AAPL", 5), position("MSFT", 2)});
        orders({order("O1", "WORKING", "2024-01-02T10:00:00")});
        full_turn();
        f.inside.positions_table().select(0);
        full_turn();
    }

    // The turn's steps before the drawing, in the run loop's order.
    void full_turn() {
        // Connect result, drain and draw, disconnect wait, then journal error: the same steps as a
        // run-loop turn, since each of them can change the view.
        f.app.poll_connect();
        turn();
        f.app.poll_disconnect();
        f.app.report_journal_error();
    }
};

struct Road {
    const char* name;
    // Brings the App to where the road starts.
    std::function<void(ShownTurns&)> before = [](ShownTurns&) {};
    // The road, taken after the frame was drawn.
    std::function<void(ShownTurns&)> take;
};

// Each road that can change the screen, whatever thread or clock it comes
// from: the view then differs from the one the frame on screen was drawn from.
TEST(DrawnView, EveryRoadThatChangesTheScreenMakesTheViewDiffer) {
    const Road roads[] = {
        {.name = "a quote of the active symbol",
         .take =
             [](ShownTurns& t) {
                 t.updates.send(
                     update::PriceUpdate{Quote{.bid = 189.8, .ask = 190.0, .symbol = "AAPL"}});
             }},
        {.name = "an order's update",
         .take = [](ShownTurns& t) { t.orders({order("O1", "FILLED", "2024-01-02T10:00:00")}); }},
        {.name = "a key moving the selection",
         .take = [](ShownTurns& t) { t.f.named(KeyKind::Down); }},
        {.name = "a character typed into Order Entry",
         .before = [](ShownTurns& t) { t.f.ch(U'b'); },
         .take = [](ShownTurns& t) { t.f.ch(U'7'); }},
        {.name = "the pending switch's wait running out",
         .before =
             [](ShownTurns& t) {
                 // a opens the account choice, Down moves to A2 and Enter starts a switch that
                 // waits for confirmation. Advancing the fake clock by kSwitchConfirmWait runs
                 // that wait out.
                 t.f.ch(U'a');
                 t.f.named(KeyKind::Down);
                 t.f.named(KeyKind::Enter);
             },
         .take = [](ShownTurns& t) { t.f.clock.advance(tui::kSwitchConfirmWait); }},
        {.name = "the disconnect's wait for an order running out",
         .before =
             [](ShownTurns& t) {
                 // A fresh journal channel, a 20ms bound and a placed order O9 make d wait. The
                 // road is that wait ending in a later turn.
                 auto [tx, rx] = make_channel<tui::OrderLogMessage>();
                 t.f.inside.set_journal(std::move(tx));
                 t.journal = std::move(rx);
                 t.f.inside.order_update_wait() = 20ms;
                 t.f.app.note_placed({.reply = "placed", .order_id = "O9"});
                 t.f.ch(U'd');
             },
         .take =
             [](ShownTurns& t) {
                 EXPECT_TRUE(eventually([&] {
                     t.full_turn();
                     return !t.f.app.disconnecting();
                 }));
             }},
        {.name = "the journal writing again under another status",
         .before =
             [](ShownTurns& t) {
                 // The failure is shown by a turn, and then the status is overwritten. The journal
                 // writing again must still change the view even though the status no longer names
                 // the error.
                 t.health->failed("database is locked");
                 t.full_turn();
                 t.f.inside.status() = "Refreshed";
             },
         .take = [](ShownTurns& t) { t.health->written(); }},
        {.name = "a hotkey binding changed in place",
         .take = [](ShownTurns& t) { t.f.inside.config().hotkeys.front().key = "k"; }},
        {.name = "the stream ending", .take = [](ShownTurns& t) { t.updates = {}; }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road starts from a fresh App, so no road sees what another one left.
        ShownTurns t;
        road.before(t);
        t.full_turn();
        tui::DrawnView drawn;
        EXPECT_FALSE(drawn.same(t.f.app.view())) << "nothing was kept yet";
        // The frame as drawn before the road. The road's effect is measured against it.
        const term::Buffer on_screen = render(t.f.app, kWidth, kHeight);
        drawn.keep(t.f.app.view());
        t.full_turn();
        // A turn with nothing new must leave the kept view the same. Otherwise every turn would
        // draw.
        EXPECT_TRUE(drawn.same(t.f.app.view())) << "an idle turn";

        road.take(t);
        t.full_turn();
        ASSERT_TRUE(frames_differ(on_screen, render(t.f.app, kWidth, kHeight)))
            << "the road shows on the screen";
        EXPECT_FALSE(drawn.same(t.f.app.view()));
        drawn.keep(t.f.app.view());
        EXPECT_TRUE(drawn.same(t.f.app.view()));
    }
}

// What the terminal was asked; outlives the device the terminal owns.
struct Device {
    term::Rect size{0, 0, kWidth, kHeight};
    int size_reads = 0;
    std::string written;
};

// The Terminal owns this device. Its reads and writes land in the fixture's Device, which outlives
// it.
struct FakeDevice final : term::TerminalDevice {
    Device& device;
    explicit FakeDevice(Device& d) : device(d) {}

    Result<term::Rect> size() override {
        ++device.size_reads;
        return device.size;
    }
    Result<void> write(std::string_view bytes) override {
        device.written += bytes;
        return {};
    }
};

// The bytes a whole-frame draw writes. clears counts them to tell a whole redraw from a partial
// one.
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";

std::size_t clears(const std::string& written) {
    std::size_t count = 0;
    // The search restarts one byte past each match, so every occurrence is counted.
    for (auto at = written.find(kClear); at != std::string::npos; at = written.find(kClear, at + 1))
        ++count;
    return count;
}

class Turn : public ::testing::Test {
protected:
    Device device;
    term::Terminal terminal = [this] {
        auto made = term::Terminal::create(std::make_unique<FakeDevice>(device));
        EXPECT_TRUE(made);
        return std::move(*made);
    }();
    // Declared after terminal, so it is built from a terminal that already exists.
    tui::ScreenTurn turn{terminal};
    Screen screen;

    // One turn's drawing; what it wrote.
    std::string draw(tui::ScreenSignals signals = {}) {
        // Both records are reset first, so the return value and size_reads describe this draw
        // only.
        device.written.clear();
        device.size_reads = 0;
        EXPECT_TRUE(turn.draw(screen.view(), signals));
        return device.written;
    }
};

TEST_F(Turn, DrawsWhatChangedAndNothingWhileIdle) {
    screen.status = "Connected to dxtrade";
    EXPECT_NE(draw().find("Connected to dxtrade"), std::string::npos) << "the first frame";
    for (int idle = 0; idle < 2; ++idle) {
        EXPECT_EQ(draw(), "");
        EXPECT_EQ(device.size_reads, 0) << "the size is not asked while nothing happens";
    }
    screen.status = "Refreshed";
    const std::string changed = draw();
    EXPECT_NE(changed, "");
    EXPECT_EQ(clears(changed), 0u) << "only the changed cells";
    // "DISCONNECTED" did not change, so it is not written again: only the status cells are.
    EXPECT_EQ(changed.find("DISCONNECTED"), std::string::npos) << "only the changed cells";
}

TEST_F(Turn, AResizeReadsTheSizeAndANewSizeDrawsTheFrameWhole) {
    draw();
    // A resize that keeps the size reads it once and writes nothing.
    EXPECT_EQ(draw({.resized = true}), "") << "the same size: the frame on screen holds";
    EXPECT_EQ(device.size_reads, 1);

    device.size = {0, 0, 80, 24};
    // A new size is read once and draws the whole frame after a single clear. The next idle turn
    // neither reads the size nor writes.
    const std::string resized = draw({.resized = true});
    EXPECT_EQ(device.size_reads, 1);
    EXPECT_EQ(clears(resized), 1u);
    EXPECT_NE(resized.find("DISCONNECTED"), std::string::npos) << "the whole frame";
    EXPECT_EQ(draw(), "");
    EXPECT_EQ(device.size_reads, 0);
}

TEST_F(Turn, TheTerminalTakenBackAfterAStopGetsTheWholeFrameAtItsSize) {
    draw();
    const struct {
        const char* name;
        term::Rect size;
    } cases[] = {{"at the same size", {0, 0, kWidth, kHeight}},
                 {"resized while stopped", {0, 0, 90, 20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.size = c.size;
        // A terminal taken back after a stop always gets its size read and a whole frame, even
        // when neither the size nor the view changed.
        const std::string whole = draw({.taken_back = true});
        EXPECT_EQ(device.size_reads, 1);
        EXPECT_EQ(clears(whole), 1u);
        EXPECT_NE(whole.find("DISCONNECTED"), std::string::npos) << "the view did not change";
        EXPECT_EQ(draw(), "");
    }
}

}  // namespace
}  // namespace ostrelin::testing
