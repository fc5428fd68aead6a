#pragma once
// Atmosphere frames: one WebSocket text message of "|"-separated parts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/stream/events.hpp"
#include "log_sink.hpp"
#include "util/clock.hpp"

namespace ostrelin::dxtrade {

struct WsFrame {
    std::optional<std::string> tracking_id;
    std::vector<DxWsEvent> events;
};

// Length prefixes and empty parts are skipped, the first 36-character id
// becomes the tracking id, and every readable envelope yields one event in
// text order. Never fails; what cannot be read is left out silently.
WsFrame parse_ws_frame(std::string_view text, const UtcClock& clock = system_utc_clock(),
                       LogSink& log = stderr_sink());

}  // namespace ostrelin::dxtrade
