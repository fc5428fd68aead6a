#pragma once
// The log a broker writes to: every line to standard error, and the stream's
// own lines ("[ws] ...", what it could not read among them) to the debug-log
// file as well, where a trader follows the session while the screen is up.

#include <string_view>

#include "log_sink.hpp"

namespace ostrelin::tui {

class StreamLog final : public LogSink {
public:
    explicit StreamLog(LogSink& out) : out_(out) {}
    void write_line(std::string_view line) override;

private:
    LogSink& out_;
};

// Over the standard-error sink; it lives until the process ends, so reader
// threads still writing at exit find it.
LogSink& stream_log();

}  // namespace ostrelin::tui
