#pragma once
// Framing of the TWS API socket protocol: the "API\0" greeting and frames of a
// 4-byte big-endian length followed by NUL-terminated ASCII fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace ostrelin::tws {

using Fields = std::vector<std::string>;

inline constexpr int kMinClientVersion = 100;
inline constexpr int kMaxClientVersion = 187;
// Oldest server version whose field layouts this client is tested against.
inline constexpr int kMinServerVersion = 176;
inline constexpr std::size_t kMaxFrameLength = 0xFFFFFF;

// "API\0" followed by the framed version range "v100..187".
std::string greeting();

// One frame holding the fields, each NUL-terminated. Fails when a field holds
// anything but printable ASCII or the frame would be too long.
Result<std::string> encode_frame(const Fields& fields);

// Reassembles frames from reads of any size (split or coalesced).
class FrameReader {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next complete frame's fields, nullopt until one is complete, or an
    // error for a length over kMaxFrameLength.
    Result<std::optional<Fields>> next();
    // Bytes of an incomplete frame are waiting.
    bool partial() const { return start_ < buffer_.size(); }

private:
    std::string buffer_;
    std::size_t start_ = 0;
};

// The NUL-terminated fields of one frame payload; a trailing part without NUL
// counts as a last field.
Fields split_fields(std::string_view payload);

}  // namespace ostrelin::tws
