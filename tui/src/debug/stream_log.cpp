/*
 * Tees broker log lines: each one goes to the wrapped sink, and those starting "[ws] " go to the
 * debug log as well.
 */
#include "debug/stream_log.hpp"

#include "debug/debug_sink.hpp"

namespace ostrelin::tui {

void StreamLog::write_line(std::string_view line) {
    out_.write_line(line);
    if (line.starts_with("[ws] ")) write_debug_sink(line);
}

LogSink& stream_log() {
    static auto* const instance = new StreamLog(stderr_sink());
    return *instance;
}

}  // namespace ostrelin::tui
