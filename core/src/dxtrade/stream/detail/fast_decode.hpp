#pragma once
// The common stream messages (QUOTE, TRADE, ORDERS, POSITIONS) read straight
// from the text of one frame part into their event, without building the
// envelope's dynamic body first.

#include <optional>
#include <string_view>

#include "dxtrade/stream/events.hpp"
#include "log_sink.hpp"

namespace ostrelin::dxtrade {

// The event that read_ws_envelope + handle_ws_envelope give for the part, with
// the same lines for the ORDERS and POSITIONS elements not read, or nothing
// (and no line) when the part is of another type or holds anything the fast
// path does not accept: the caller then reads it with the exact reader, which
// alone decides every error, duplicate key and limit. An ORDERS or POSITIONS
// element the fast path does not accept is read the exact way on its own.
std::optional<DxWsEvent> decode_part_fast(std::string_view part, LogSink& log = stderr_sink());

}  // namespace ostrelin::dxtrade
