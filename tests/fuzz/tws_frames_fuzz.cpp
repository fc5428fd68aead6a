// Bytes from a TWS socket: reassembled into frames and decoded at the lowest
// and highest negotiated server versions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tws/detail/frame.hpp"
#include "tws/detail/messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrelin::tws::FrameReader reader;
    reader.feed(std::string_view(reinterpret_cast<const char*>(data), size));
    while (true) {
        auto frame = reader.next();
        if (!frame || !*frame) break;
        for (int version : {ostrelin::tws::kMinServerVersion, ostrelin::tws::kMaxClientVersion})
            (void)ostrelin::tws::decode_message(**frame, version);
    }
    return 0;
}
