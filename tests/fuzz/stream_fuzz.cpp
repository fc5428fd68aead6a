// Atmosphere frame text through decoding, expansion and the account state.
#include <cstddef>
#include <cstdint>
#include <string_view>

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
    return 0;
}
