#pragma once
// A quit the user asked for (a quit signal, a terminal that went away). Long
// waits in core code look at it so that the quit path runs at once; it is
// set from a signal handler, so setting it is async-signal-safe.

namespace ostrelin {

void request_quit() noexcept;
bool quit_requested() noexcept;
// Tests share one process; production never takes a quit back.
void clear_quit_request() noexcept;

// A descriptor that turns readable when a quit is requested and stays so
// until the request is cleared, so that a wait on descriptors wakes for the
// quit without polling the flag; -1 when the system gave none. Made at the
// first call; a quit requested before it is still seen by quit_requested().
int quit_wake_fd() noexcept;

}  // namespace ostrelin
