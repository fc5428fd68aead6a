#pragma once
// Turns one stream envelope into exactly one decoded event.

#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/events.hpp"
#include "log_sink.hpp"
#include "util/clock.hpp"

namespace ostrelin::dxtrade {

// Never fails: an unknown type or an unreadable body gives Unhandled with the
// type and the body as received. The clock gives short-locate times that the
// server left out. Writes MESSAGE rejections, list elements skipped and a
// body of a known type that cannot be read, one line each.
DxWsEvent handle_ws_envelope(WsEnvelope envelope, const UtcClock& clock = system_utc_clock(),
                             LogSink& log = stderr_sink());

// "[ws] {type}: not read: {error}", or "[ws] message not read: {error}" when
// no type was read.
void log_unread_message(LogSink& log, std::string_view type, std::string_view error);

}  // namespace ostrelin::dxtrade
