#include "dxtrade/stream/frames.hpp"

#include <algorithm>

#include "dxtrade/stream/detail/dispatch.hpp"
#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/detail/fast_decode.hpp"

namespace ostrelin::dxtrade {

namespace {

bool is_length_prefix(std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_tracking_id(std::string_view part) {
    return part.size() == 36 && std::ranges::all_of(part, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                      c == '-';
           });
}

}  // namespace

WsFrame parse_ws_frame(std::string_view text, const UtcClock& clock, LogSink& log) {
    WsFrame frame;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t bar = std::min(text.find('|', start), text.size());
        const std::string_view part = text.substr(start, bar - start);
        start = bar + 1;
        if (part.empty() || is_length_prefix(part)) continue;
        if (!frame.tracking_id && is_tracking_id(part)) {
            frame.tracking_id.emplace(part);
            continue;
        }
        if (auto event = decode_part_fast(part)) {
            frame.events.push_back(std::move(*event));
        } else if (auto envelope = read_ws_envelope(part)) {
            frame.events.push_back(handle_ws_envelope(std::move(*envelope), clock, log));
        }
    }
    return frame;
}

}  // namespace ostrelin::dxtrade
