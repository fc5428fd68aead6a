#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program the way q does: the
// handler only records the signal, asks long waits to stop and wakes the
// input wait; the run loop does the rest. A terminal that goes away without
// a signal quits the same way, as a hang-up. Once a quit is under way (a
// signal came, or quit_begins), the next quit signal gives the terminal back
// and ends the process at once with 128 + its number: the quit's waits are
// bounded, but the user may not want to sit them out. The SIGHUP that
// follows a terminal found gone is that same hang-up, not a second one.

namespace ostrelin::term {

// Installs the handlers and the wake-up pipe (once; later calls do nothing).
void catch_quit_signals();

// The first quit signal that came (SIGHUP for a terminal that went away), or 0.
int quit_signal() noexcept;

// Quits as on SIGHUP, unless a quit signal came first.
void quit_on_hangup() noexcept;

// The quit has begun (q, a signal or a hang-up).
void quit_begins() noexcept;

// Readable after a quit signal or a continue after a stop, until
// clear_wakeups; -1 before catch_quit_signals.
int wakeup_fd() noexcept;
void clear_wakeups() noexcept;

}  // namespace ostrelin::term
