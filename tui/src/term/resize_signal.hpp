#pragma once
// Following the terminal's size: a resize (SIGWINCH) is recorded and wakes
// the wait for input, so the size is asked only after one, not every turn.

namespace ostrelin::term {

// Installs the SIGWINCH handler and unblocks the signal on the calling
// thread (threads started later inherit that). Whichever thread the signal
// lands on, the input wait wakes (once catch_quit_signals made its pipe).
void follow_resizes();

// True once after each resize since the last call.
bool take_resize() noexcept;

}  // namespace ostrelin::term
