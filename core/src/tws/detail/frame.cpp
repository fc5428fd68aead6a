/*
 * Builds the opening greeting and length-prefixed frames for sending. FrameReader buffers the
 * received bytes and cuts them back into frames. Lengths are 4-byte big-endian values. Oversized
 * or non-ASCII frames are refused when sending, and an oversized length is refused when read.
 */
#include "tws/detail/frame.hpp"

#include <fmt/format.h>

namespace ostrelin::tws {

namespace {

void append_length(std::string& out, std::size_t length) {
    out.push_back(static_cast<char>((length >> 24) & 0xFF));
    out.push_back(static_cast<char>((length >> 16) & 0xFF));
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
}

// The range excludes NUL, so a field can never split itself into two on the other side.
bool printable_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

std::string greeting() {
    const std::string range = fmt::format("v{}..{}", kMinClientVersion, kMaxClientVersion);
    // The explicit length is needed because a plain literal constructor would stop at the embedded
    // NUL.
    std::string out("API\0", 4);
    append_length(out, range.size());
    out += range;
    return out;
}

// Validates every field and totals the length before building anything. Each field counts its size
// plus its NUL, so {"71","2"} gives length 5 and the frame 00 00 00 05 "71\0" "2\0".
Result<std::string> encode_frame(const Fields& fields) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!printable_ascii(fields[i]))
            return fail(Error::config(fmt::format(
                "field {} of the request holds characters other than printable ASCII", i)));
        length += fields[i].size() + 1;
    }
    if (length > kMaxFrameLength)
        return fail(Error::config(fmt::format("message of {} bytes is too long", length)));
    std::string out;
    out.reserve(length + 4);
    append_length(out, length);
    for (const auto& field : fields) {
        out += field;
        out.push_back('\0');
    }
    return out;
}

Result<std::optional<Fields>> FrameReader::next() {
    if (buffer_.size() - start_ < 4) return std::optional<Fields>{};
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
    const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) |
                               (std::size_t{p[2]} << 8) | std::size_t{p[3]};
    // The limit is checked before waiting for the payload, so a bogus header fails at once instead
    // of buffering indefinitely.
    if (length > kMaxFrameLength)
        return fail(Error::io(fmt::format(
            "protocol error: message length {} exceeds the limit of {}", length, kMaxFrameLength)));
    if (buffer_.size() - start_ - 4 < length) return std::optional<Fields>{};
    Fields fields = split_fields(std::string_view(buffer_).substr(start_ + 4, length));
    start_ += 4 + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return std::optional<Fields>(std::move(fields));
}

// "a\0\0" gives {"a",""}, "a\0b" gives {"a","b"}, and an empty payload gives no fields.
Fields split_fields(std::string_view payload) {
    Fields fields;
    while (!payload.empty()) {
        const auto end = payload.find('\0');
        fields.emplace_back(payload.substr(0, end));
        if (end == std::string_view::npos) break;
        payload.remove_prefix(end + 1);
    }
    return fields;
}

}  // namespace ostrelin::tws
