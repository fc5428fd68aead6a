#pragma once
// Turns one stream envelope into exactly one decoded event.

#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/events.hpp"
#include "log_sink.hpp"
#include "util/clock.hpp"

namespace ostrelin::dxtrade {

// Never fails: an unknown type or an unreadable body gives Unhandled with the
// type and the body as received. The clock gives short-locate times that the
// server left out. Only MESSAGE rejections write (one line each to the log).
DxWsEvent handle_ws_envelope(WsEnvelope envelope, const UtcClock& clock = system_utc_clock(),
                             LogSink& log = stderr_sink());

}  // namespace ostrelin::dxtrade
