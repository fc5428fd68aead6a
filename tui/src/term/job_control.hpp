#pragma once
// Job control: SIGTSTP gives the terminal back and stops the program;
// SIGCONT takes the terminal again, and the run loop draws the frame whole.
// Both happen in the handlers, since the UI thread may be inside a broker
// call for a long while.

namespace ostrelin::term {

// Installs the SIGTSTP and SIGCONT handlers (once; later calls do nothing).
void follow_job_control();

// True once after the terminal was taken again: the screen the frame was
// drawn on is gone.
bool take_redraw_request() noexcept;

}  // namespace ostrelin::term
