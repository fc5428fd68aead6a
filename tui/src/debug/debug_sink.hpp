#pragma once
// The front end's debug-log file: lines written unchanged, without timestamp.

#include <string>
#include <string_view>

namespace ostrelin::tui {

// "~/" at the start becomes $HOME (or "." when HOME is unset or not UTF-8)
// and a slash; any other path is returned unchanged.
std::string expand_debug_log_path(std::string_view path);

// Opens the file for appending (creating it 0600 and its folders 0700) as the debug
// sink, closing the previous one. A failure keeps the old sink, silently.
void set_debug_log(std::string_view path);

// Writes the text as it is to the open debug-log file; dropped without one.
void write_debug_sink(std::string_view text);

// Whether a debug-log file is open, so a line costly to build can be skipped.
bool debug_sink_open();

}  // namespace ostrelin::tui
