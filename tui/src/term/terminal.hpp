#pragma once
// The drawing terminal: keeps the frame on screen and writes only the cells
// that change, at the size last read from the device.

#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"
#include "term/buffer.hpp"

namespace ostrelin::term {

// Where frames go: the real terminal, or a fake in tests.
class TerminalDevice {
public:
    virtual ~TerminalDevice() = default;
    // Current size in cells (x and y are 0).
    virtual Result<Rect> size() = 0;
    virtual Result<void> write(std::string_view bytes) = 0;
};

// Standard output; its size from TIOCGWINSZ. Creating it starts following
// resizes (follow_resizes), before its size is first read.
class StdoutDevice final : public TerminalDevice {
public:
    StdoutDevice();
    Result<Rect> size() override;
    Result<void> write(std::string_view bytes) override;
};

class Terminal {
public:
    // Reads the size and hides the cursor.
    static Result<Terminal> create(std::unique_ptr<TerminalDevice> device);

    Terminal(Terminal&&) noexcept = default;
    Terminal& operator=(Terminal&&) noexcept = default;
    // Shows the cursor again.
    ~Terminal();

    // Clears the screen; the next frame is written whole.
    Result<void> clear();

    // Reads the device's size again (after a resize); at a new size the
    // screen is cleared and the next frame is written whole.
    Result<void> follow_size();

    // A frame was drawn since the screen was last cleared.
    bool holds_frame() const { return holds_frame_; }

    // Draws one frame: `render` fills a blank buffer of the size last read
    // and the cells that differ from the frame on screen are written.
    template <class Render>
    Result<void> draw(Render&& render) {
        next_.reset();
        render(next_);
        return end_frame();
    }

private:
    explicit Terminal(std::unique_ptr<TerminalDevice> device, Rect size);
    Result<void> end_frame();

    std::unique_ptr<TerminalDevice> device_;
    Buffer current_;
    Buffer next_;
    // The bytes of one frame; kept so its capacity is reused.
    std::string out_;
    bool holds_frame_ = false;
};

}  // namespace ostrelin::term
