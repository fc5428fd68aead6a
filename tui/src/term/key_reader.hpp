#pragma once
// Reads key presses from the terminal's input with a time-out.

#include <chrono>
#include <optional>

#include "error.hpp"
#include "term/key_decoder.hpp"

namespace ostrelin::term {

class KeyReader {
public:
    // `fd` is the terminal input (standard input by default); `esc_wait` is
    // how long a lone ESC waits for the rest of a sequence; `wake_fd`, when
    // not -1, ends every wait once it is readable (it is never read here).
    explicit KeyReader(int fd = 0,
                       std::chrono::milliseconds esc_wait = std::chrono::milliseconds{50},
                       int wake_fd = -1);

    // The next key press, waiting at most `timeout`; nothing when none came
    // in time, a signal (a resize) interrupted the wait or the wake
    // descriptor is readable. A failed wait or read, or the end of the
    // input, is an error.
    Result<std::optional<KeyEvent>> read_key(std::chrono::milliseconds timeout);

private:
    int fd_;
    int wake_fd_;
    std::chrono::milliseconds esc_wait_;
    KeyDecoder decoder_;
    // When the bytes now pending in the decoder arrived.
    std::chrono::steady_clock::time_point pending_since_;
};

}  // namespace ostrelin::term
