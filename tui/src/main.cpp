/*
 * Program entry: passes the arguments to run_main and returns its result as the exit status.
 */
#include "startup/startup.hpp"

int main(int argc, char** argv) { return ostrelin::tui::run_main(argc, argv); }
