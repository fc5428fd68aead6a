#pragma once
// Terminal modes on standard input/output: raw mode and the alternate screen. Each step remembers
// what it changed so restore_terminal() can undo it from a fatal-error handler.

#include <string_view>

#include "error.hpp"

namespace ostrelin::term {

// Raw mode on standard input (no echo, no line editing, no signal keys); the
// settings before it are kept for disable_raw_mode and restore_terminal.
Result<void> enable_raw_mode();
Result<void> disable_raw_mode();

Result<void> enter_alternate_screen();
Result<void> leave_alternate_screen();
// Flushes the C standard output stream.
Result<void> flush();

// Writes all of `bytes` to standard output with write(2).
Result<void> write_stdout(std::string_view bytes);

// Gives the terminal back as it was: raw mode off, styles reset, cursor
// shown, alternate screen left (only what this layer changed).
// Async-signal-safe: no allocation, no locks, only tcsetattr and write.
void restore_terminal() noexcept;

// For a stop (SIGTSTP): gives the terminal back as restore_terminal does and
// remembers what was on. Async-signal-safe.
void suspend_terminal() noexcept;

// After a continue: takes the terminal again as the program had it (raw
// mode, alternate screen, cursor hidden); a program in the background is
// stopped (SIGTTOU) by the first step until it is in the foreground. True
// when there was anything to take, so the frame must be drawn whole.
// Async-signal-safe.
bool resume_terminal() noexcept;

}  // namespace ostrelin::term
