#pragma once
// Atmosphere frames: one WebSocket text message of "|"-separated parts, and
// the reader of a connection's messages, which puts a message split across
// WebSocket messages back together.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/stream/events.hpp"
#include "dxtrade/stream/value_closing.hpp"
#include "log_sink.hpp"
#include "util/clock.hpp"

namespace ostrelin::dxtrade {

struct WsFrame {
    std::optional<std::string> tracking_id;
    std::vector<DxWsEvent> events;
    // A message longer than the reader's limit was announced or held: the
    // reader reads nothing more.
    bool over_limit = false;
};

// Reads one connection's text messages in order. Length prefixes and empty
// parts are skipped, the first 36-character id of a message becomes its
// tracking id, and every readable envelope yields one event in text order.
// A part that looks like JSON ('{' or '[') but does not read, after a length
// prefix announcing more than the part holds, is joined with the text that
// follows, also in later messages, until it reads or the announced length
// (in UTF-16 code units, as the server counts) is reached; one still
// unreadable then is dropped with a "[ws]" line, as is any other part that
// looks like JSON and does not read.
// The clock gives short-locate times the server left out; lines go to `log`.
class WsFrameReader {
public:
    // `limit`: the most bytes of one message held while joining.
    explicit WsFrameReader(std::size_t limit) : limit_(limit) {}

    WsFrame read(std::string_view text, const UtcClock& clock, LogSink& log);
    bool over_limit() const { return over_limit_; }
    // No text follows: a message still being joined is read as it is
    // (dropped with a line when it does not read).
    WsFrame end(const UtcClock& clock, LogSink& log);

private:
    struct Sinks {
        const UtcClock& clock;
        LogSink& log;
    };
    // Joins from `at` on; where the parts go on, or nothing when the text
    // ended inside the message.
    std::optional<std::size_t> join(std::string_view text, std::size_t at, WsFrame& frame,
                                    const Sinks& sinks);
    // Reads the part ending at `bar` (a message, the tracking id, or the
    // start of one cut short); where the parts go on, or nothing to stop.
    std::optional<std::size_t> read_message_part(std::string_view text, std::string_view part,
                                                 std::size_t bar,
                                                 std::optional<std::size_t> length,
                                                 WsFrame& frame, const Sinks& sinks);
    void hold(std::string_view text, std::size_t units);
    // The held text as a message when it reads already.
    bool try_held(WsFrame& frame, const Sinks& sinks);
    void finish_join(WsFrame& frame, const Sinks& sinks);
    void release_held();

    std::size_t limit_;
    bool over_limit_ = false;
    // A length prefix that ended a text, for the part that starts the next;
    // its digits, when they ended it, may go on in the next text.
    std::optional<std::size_t> carried_length_;
    std::string carried_digits_;
    // The message being joined: its text so far, its UTF-16 units so far and
    // its announced length; joining while `announced_` is above 0.
    std::string held_;
    std::size_t held_units_ = 0;
    std::size_t announced_ = 0;
    ValueClosing closing_;
    bool tried_ = false;
};

// One text message on its own, as a fresh reader reads it (a message it
// leaves cut short is dropped with a line).
WsFrame parse_ws_frame(std::string_view text, const UtcClock& clock = system_utc_clock(),
                       LogSink& log = stderr_sink());

}  // namespace ostrelin::dxtrade
