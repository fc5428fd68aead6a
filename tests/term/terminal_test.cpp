/*
 * Drives a Terminal through a fake device that records every byte written and reports a size the
 * test can change. Screen lives outside the device, so the bytes stay readable after the terminal
 * takes ownership of the device and after the terminal is destroyed.
 */
#include "term/terminal.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace ostrelin::term {
namespace {

// What the terminal saw; outlives the device the terminal owns.
struct Screen {
    Rect size_now{0, 0, 4, 2};
    std::string written;
    // When set, every write returns an IO error and records nothing.
    bool fail_writes = false;
};

struct FakeDevice : TerminalDevice {
    Screen& screen;
    explicit FakeDevice(Screen& s) : screen(s) {}

    Result<Rect> size() override { return screen.size_now; }
    Result<void> write(std::string_view bytes) override {
        if (screen.fail_writes) return fail(Error::io("broken pipe"));
        screen.written += bytes;
        return {};
    }
};

TEST(Terminal, WritesOnlyChangesAndRedrawsWholeAtANewSize) {
    Screen device;
    auto terminal = Terminal::create(std::make_unique<FakeDevice>(device));
    ASSERT_TRUE(terminal);
    EXPECT_EQ(device.written, "\x1b[?25l");
    ASSERT_TRUE(terminal->clear());
    device.written.clear();

    auto draw_hi = [](Buffer& b) { b.set_string(0, 0, "hi", Style{}, 4); };
    ASSERT_TRUE(terminal->draw(draw_hi));
    // The first frame after a clear moves to row 1, column 1, resets the style, then writes the
    // text.
    EXPECT_EQ(device.written, "\x1b[1;1H\x1b[0mhi");
    device.written.clear();
    ASSERT_TRUE(terminal->draw(draw_hi));
    // An identical frame differs from the held one in no cell, so nothing is written.
    EXPECT_EQ(device.written, "");

    EXPECT_TRUE(terminal->holds_frame());

    // The size is read when asked to follow it, not at every frame.
    device.size_now = {0, 0, 3, 1};
    ASSERT_TRUE(terminal->draw(draw_hi));
    EXPECT_EQ(device.written, "");
    ASSERT_TRUE(terminal->follow_size());
    // follow_size saw 3×1 instead of 4×2, so the held frame is dropped and the next draw clears
    // the whole screen before writing.
    EXPECT_FALSE(terminal->holds_frame());
    ASSERT_TRUE(terminal->draw(draw_hi));
    EXPECT_EQ(device.written, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0mhi");
    device.written.clear();
    // The size is unchanged this time, so the frame is kept and nothing is written.
    ASSERT_TRUE(terminal->follow_size());
    EXPECT_TRUE(terminal->holds_frame());
    EXPECT_EQ(device.written, "");

    device.fail_writes = true;
    auto failed = terminal->draw([](Buffer& b) { b.set_string(0, 0, "x", Style{}, 1); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "IO error: broken pipe");
    device.fail_writes = false;
    device.written.clear();
    { Terminal gone = std::move(*terminal); }
    EXPECT_EQ(device.written, "\x1b[0m\x1b[?25h");
}

}  // namespace
}  // namespace ostrelin::term
