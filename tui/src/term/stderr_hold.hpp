#pragma once
// While the screen is up, whatever reaches descriptor 2 (our lines and any
// library's) would be drawn over the screen and scroll it. When descriptor 2
// is a terminal it is pointed at a pipe that a thread drains into a bounded
// buffer, and what was held is written out once the terminal is given back.
// With descriptor 2 on a file or a pipe nothing is held.

#include <cstddef>

namespace ostrelin::term {

inline constexpr std::size_t kHeldStderrBytes = 4 * 1024 * 1024;

// Starts holding when descriptor 2 is a terminal; does nothing otherwise or
// when already holding.
void hold_stderr();

// Holds descriptor 2 whatever it points at (hold_stderr without the check).
void hold_stderr_always(std::size_t capacity = kHeldStderrBytes);

// Points descriptor 2 back where it was and writes what was held, in order,
// after one line counting the lines dropped (when any were). Does nothing
// when nothing is held.
void release_stderr();

// release_stderr for a fatal-error handler: async-signal-safe, nothing
// allocated or joined; bytes the drain thread is handling just then may be
// lost.
void release_stderr_from_signal() noexcept;

}  // namespace ostrelin::term
