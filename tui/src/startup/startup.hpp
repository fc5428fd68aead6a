#pragma once
// Process entry: command line, configuration, credentials, debug sink, run.

namespace ostrelin::tui {

// The whole program; the result is the exit status (0, 1 or 2).
int run_main(int argc, char** argv);

}  // namespace ostrelin::tui
