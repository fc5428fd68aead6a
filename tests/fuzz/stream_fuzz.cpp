// Atmosphere frame text through decoding, expansion and the account state;
// the fast path against the exact reader; and the same text as one message
// cut in two WebSocket messages against it whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "../dxstream/event_text.hpp"
#include "dxtrade/stream/detail/dispatch.hpp"
#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/detail/fast_decode.hpp"
#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"
#include "log_sink.hpp"
#include "state.hpp"

namespace {

namespace dx = ostrelin::dxtrade;
using ostrelin::dxtrade::testing::event_text;

class DiscardSink final : public ostrelin::LogSink {
public:
    void write_line(std::string_view) override {}
};

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::vector<std::string> texts_of(const std::vector<dx::DxWsEvent>& events) {
    std::vector<std::string> texts;
    for (const auto& event : events) texts.push_back(event_text(event));
    return texts;
}

// The events of `texts` read in order by one reader.
std::vector<std::string> read_in_order(const std::vector<std::string_view>& texts) {
    static DiscardSink log;
    dx::WsFrameReader reader(std::numeric_limits<std::size_t>::max());
    std::vector<std::string> out;
    for (const std::string_view text : texts) {
        for (auto& event : texts_of(reader.read(text, ostrelin::system_utc_clock(), log).events))
            out.push_back(std::move(event));
    }
    for (auto& event : texts_of(reader.end(ostrelin::system_utc_clock(), log).events))
        out.push_back(std::move(event));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static DiscardSink discard;
    ostrelin::State state;
    for (auto& event : dx::parse_ws_frame(text, ostrelin::system_utc_clock(), discard).events) {
        for (auto& update : dx::expand_dx_event(std::move(event))) state.apply(std::move(update));
    }
    // The fast path gives and says exactly what the exact reader gives and
    // says, or leaves the part to it without a word.
    ostrelin::RecordingSink fast_log;
    if (auto fast = dx::decode_part_fast(text, fast_log)) {
        ostrelin::RecordingSink exact_log;
        auto envelope = dx::read_ws_envelope(text);
        if (!envelope || event_text(*fast) != event_text(dx::handle_ws_envelope(
                                                  std::move(*envelope),
                                                  ostrelin::system_utc_clock(), exact_log)) ||
            fast_log.lines() != exact_log.lines()) {
            std::abort();
        }
    } else if (fast_log.size() != 0) {
        std::abort();
    }
    // A message with its length, cut anywhere in two, reads as it does whole.
    if (dx::read_ws_envelope(text)) {
        const std::string framed = std::to_string(utf16_length(text)) + "|" + std::string(text);
        const std::size_t cut = size == 0 ? 0 : data[0] % (framed.size() + 1);
        const std::string_view whole(framed);
        if (read_in_order({whole}) != read_in_order({whole.substr(0, cut), whole.substr(cut)}))
            std::abort();
    }
    return 0;
}
