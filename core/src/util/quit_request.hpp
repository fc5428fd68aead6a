#pragma once
// A quit the user asked for (a quit signal, a terminal that went away). Long
// waits in core code look at it so that the quit path runs at once; it is
// set from a signal handler, so setting it is async-signal-safe.

namespace ostrelin {

void request_quit() noexcept;
bool quit_requested() noexcept;
// Tests share one process; production never takes a quit back.
void clear_quit_request() noexcept;

}  // namespace ostrelin
