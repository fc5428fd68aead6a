#pragma once
// The wake-up pipe of the run loop's input wait, written from signal handlers.

namespace ostrelin::term {

// Async-signal-safe; does nothing before catch_quit_signals.
void wake_input_wait() noexcept;

}  // namespace ostrelin::term
