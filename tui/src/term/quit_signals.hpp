#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the way q does: the handler only
// records the signal and wakes the input wait; the run loop does the rest.

#include <chrono>

namespace ostrelin::term {

// Installs the handlers (once; later calls do nothing).
void catch_quit_signals();

// The first quit signal that came, or 0.
int quit_signal() noexcept;

// Readable once a quit signal came; -1 before catch_quit_signals.
int quit_wake_fd() noexcept;

// quit_signal, after waiting at most `limit` for one to come: a terminal
// that was closed fails its reads and writes before its SIGHUP arrives.
int quit_signal_within(std::chrono::milliseconds limit);

}  // namespace ostrelin::term
