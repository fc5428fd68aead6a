/*
 * Keeps two buffers: current_ holds what is on screen, next_ the frame being drawn; end_frame
 * writes the difference and swaps them, so next_ holds the older frame until draw resets it. A
 * size change resizes both and clears the screen.
 */
#include "term/terminal.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/ioctl.h>
#include <unistd.h>

#include "term/control.hpp"
#include "term/diff.hpp"
#include "term/resize_signal.hpp"

namespace ostrelin::term {

StdoutDevice::StdoutDevice() { follow_resizes(); }

Result<Rect> StdoutDevice::size() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
        return fail(
            Error::io(std::string("reading the terminal size failed: ") + std::strerror(errno)));
    }
    return Rect{0, 0, ws.ws_col, ws.ws_row};
}

Result<void> StdoutDevice::write(std::string_view bytes) { return write_stdout(bytes); }

Result<Terminal> Terminal::create(std::unique_ptr<TerminalDevice> device) {
    auto size = device->size();
    if (!size) return fail(size.error());
    // The size is read before anything is written, so a failed read leaves the cursor shown.
    if (auto r = device->write("\x1b[?25l"); !r) return fail(r.error());
    return Terminal(std::move(device), *size);
}

Terminal::Terminal(std::unique_ptr<TerminalDevice> device, Rect size)
    : device_(std::move(device)), current_(size), next_(size) {}

Terminal::~Terminal() {
    // A moved-from Terminal has a null device and writes nothing; otherwise attributes are reset
    // and the cursor shown.
    if (device_) (void)device_->write("\x1b[0m\x1b[?25h");
}

Result<void> Terminal::clear() {
    if (auto r = device_->write("\x1b[0m\x1b[2J"); !r) return r;
    // The screen is now blank, so current_ is reset to match it.
    current_.reset();
    holds_frame_ = false;
    return {};
}

Result<void> Terminal::follow_size() {
    auto size = device_->size();
    if (!size) return fail(size.error());
    if (*size == current_.area()) return {};
    current_.resize(*size);
    next_.resize(*size);
    return clear();
}

Result<void> Terminal::end_frame() {
    out_.clear();
    append_diff(current_, next_, out_);
    if (!out_.empty()) {
        if (auto r = device_->write(out_); !r) return r;
    }
    // Not reached when the write fails: the buffers are not swapped and holds_frame_ keeps its
    // value.
    std::swap(current_, next_);
    holds_frame_ = true;
    return {};
}

}  // namespace ostrelin::term
