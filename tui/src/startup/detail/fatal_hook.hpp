#pragma once
// The process-wide fatal-error hook: gives the terminal back before the report.

namespace ostrelin::tui {

// Installs the hook for std::terminate (an escaping exception, a failed
// thread start: report on standard error, exit status 101) and for SIGSEGV,
// SIGABRT, SIGBUS and SIGFPE (the signal's default action after the restore).
// Standard error held while the screen was up is written out first.
void install_restore_terminal_hook();

}  // namespace ostrelin::tui
