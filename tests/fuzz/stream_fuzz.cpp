// Atmosphere frame text through decoding, expansion and the account state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../dxstream/event_text.hpp"
#include "dxtrade/stream/detail/dispatch.hpp"
#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/detail/fast_decode.hpp"
#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"
#include "state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ostrelin::State state;
    for (auto& event : ostrelin::dxtrade::parse_ws_frame(text).events) {
        for (auto& update : ostrelin::dxtrade::expand_dx_event(std::move(event))) {
            state.apply(std::move(update));
        }
    }
    // The fast path gives exactly what the exact reader gives, or leaves the part to it.
    if (auto fast = ostrelin::dxtrade::decode_part_fast(text)) {
        using ostrelin::dxtrade::testing::event_text;
        auto envelope = ostrelin::dxtrade::read_ws_envelope(text);
        if (!envelope || event_text(*fast) != event_text(ostrelin::dxtrade::handle_ws_envelope(
                                                  std::move(*envelope)))) {
            std::abort();
        }
    }
    return 0;
}
