#pragma once
// The process-wide debug flag (OSTRELIN_DEBUG) and the timestamped debug log.

#include <chrono>
#include <string>
#include <string_view>

#include "log_sink.hpp"

namespace ostrelin {

// True when OSTRELIN_DEBUG exists with a valid UTF-8 value (empty included).
// Read once per process; later changes of the environment have no effect.
bool debug_enabled();

// "[YYYY-MM-DD HH:MM:SS.mmm] message\n" in local time as one line of the
// sink, whatever the debug flag says.
void write_debug_line(LogSink& log, std::string_view message);

// The line write_debug_line writes for a given local time.
std::string debug_line_text(std::chrono::local_time<std::chrono::milliseconds> local_now,
                            std::string_view message);

}  // namespace ostrelin
