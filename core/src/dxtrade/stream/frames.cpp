#include "dxtrade/stream/frames.hpp"

#include <algorithm>
#include <expected>
#include <limits>
#include <utility>

#include "dxtrade/stream/detail/dispatch.hpp"
#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/detail/fast_decode.hpp"
#include "dxtrade/stream/value_closing.hpp"

namespace ostrelin::dxtrade {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_length_prefix(std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_tracking_id(std::string_view part) {
    return part.size() == 36 && std::ranges::all_of(part, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                      c == '-';
           });
}

// A length too long to hold counts as the largest.
std::size_t prefix_value(std::string_view digits) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    std::size_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::size_t>(c - '0');
        if (value > (kMax - digit) / 10) return kMax;
        value = value * 10 + digit;
    }
    return value;
}

// The start of a JSON message rather than heartbeat padding or other text.
bool looks_like_json(std::string_view part) {
    const auto first = std::ranges::find_if_not(part, is_blank);
    return first != part.end() && (*first == '{' || *first == '[');
}

// UTF-16 code units of the character a UTF-8 byte starts; none for the
// bytes that continue one.
std::size_t utf16_units_of(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) == 0x80) return 0;
    return b >= 0xF0 ? 2 : 1;
}

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) units += utf16_units_of(c);
    return units;
}

struct Advance {
    std::size_t to = 0;
    std::size_t units = 0;
};

// From `at` toward `end`, up to `room` units, never inside a character.
Advance advance_units(std::string_view text, std::size_t at, std::size_t end, std::size_t room) {
    Advance step{at, 0};
    while (step.to < end && step.units < room) {
        step.units += utf16_units_of(text[step.to++]);
        while (step.to < end && utf16_units_of(text[step.to]) == 0) ++step.to;
    }
    return step;
}

// The part's event, or why it is not a message.
std::expected<DxWsEvent, EnvelopeError> read_part(std::string_view part, const UtcClock& clock,
                                                  LogSink& log) {
    if (auto event = decode_part_fast(part, log)) return std::move(*event);
    auto envelope = read_ws_envelope(part);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    return handle_ws_envelope(std::move(*envelope), clock, log);
}

}  // namespace

WsFrame WsFrameReader::read(std::string_view text, const UtcClock& clock, LogSink& log) {
    const Sinks sinks{clock, log};
    WsFrame frame;
    std::size_t start = 0;
    if (announced_ > 0 && !over_limit_) {
        const auto next = join(text, 0, frame, sinks);
        start = next.value_or(text.size() + 1);
    }
    // A length prefix before the end of the text holds for what follows it,
    // in this text or the next; its digits may go on there too.
    std::optional<std::size_t> announced = std::exchange(carried_length_, std::nullopt);
    std::string digits = std::exchange(carried_digits_, {});
    while (start <= text.size() && !over_limit_) {
        const std::size_t bar = std::min(text.find('|', start), text.size());
        const std::string_view part = text.substr(start, bar - start);
        const bool first_part = start == 0;
        start = bar + 1;
        if (part.empty()) continue;
        if (is_length_prefix(part)) {
            if (!first_part) digits.clear();
            digits += part;
            announced = prefix_value(digits);
            if (bar == text.size()) carried_digits_ = digits;
            continue;
        }
        digits.clear();
        const auto next = read_message_part(text, part, bar,
                                            std::exchange(announced, std::nullopt), frame, sinks);
        if (!next) break;
        start = *next;
    }
    if (announced_ == 0) carried_length_ = announced;
    frame.over_limit = over_limit_;
    return frame;
}

std::optional<std::size_t> WsFrameReader::read_message_part(std::string_view text,
                                                            std::string_view part, std::size_t bar,
                                                            std::optional<std::size_t> length,
                                                            WsFrame& frame, const Sinks& sinks) {
    const std::size_t after = bar + 1;
    if (!frame.tracking_id && is_tracking_id(part)) {
        frame.tracking_id.emplace(part);
        return after;
    }
    auto event = read_part(part, sinks.clock, sinks.log);
    if (event) {
        frame.events.push_back(std::move(*event));
        return after;
    }
    if (!looks_like_json(part)) return after;
    const std::size_t units = utf16_units(part);
    // A part whose value closes in it is whole: what follows is not its.
    if (!length || *length <= units || ValueClosing().feed(part)) {
        log_unread_message(sinks.log, event.error().type, event.error().error);
        return after;
    }
    // Cut short: the rest is in the text that follows.
    announced_ = *length;
    if (announced_ > limit_) {
        over_limit_ = true;
        return std::nullopt;
    }
    hold(part, units);
    return join(text, bar, frame, sinks);
}

std::optional<std::size_t> WsFrameReader::join(std::string_view text, std::size_t at,
                                               WsFrame& frame, const Sinks& sinks) {
    for (;;) {
        if (over_limit_) return std::nullopt;
        const std::size_t bar = std::min(text.find('|', at), text.size());
        const std::size_t units_before = held_units_;
        const Advance step = advance_units(text, at, bar, announced_ - held_units_);
        hold(text.substr(at, step.to - at), step.units);
        at = step.to;
        if (over_limit_) return std::nullopt;
        if (held_units_ >= announced_) {
            finish_join(frame, sinks);
            return at;
        }
        // A boundary ('|' or the end of the text) after new text: it may read
        // already, when the server counts otherwise.
        if (held_units_ > units_before && try_held(frame, sinks)) return at;
        if (at == text.size()) return std::nullopt;
        // The '|' belongs to the message (a string holding one).
        hold("|", 1);
        ++at;
        if (over_limit_) return std::nullopt;
        if (held_units_ >= announced_) {
            finish_join(frame, sinks);
            return at;
        }
    }
}

void WsFrameReader::hold(std::string_view text, std::size_t units) {
    if (held_.size() + text.size() > limit_) {
        over_limit_ = true;
        release_held();
        return;
    }
    held_.append(text);
    held_units_ += units;
    closing_.feed(text);
}

bool WsFrameReader::try_held(WsFrame& frame, const Sinks& sinks) {
    // Once its first value has closed, more text can only spoil it: one try.
    if (tried_ || !closing_.closed()) return false;
    tried_ = true;
    auto event = read_part(held_, sinks.clock, sinks.log);
    if (!event) return false;
    frame.events.push_back(std::move(*event));
    release_held();
    return true;
}

void WsFrameReader::finish_join(WsFrame& frame, const Sinks& sinks) {
    auto event = read_part(held_, sinks.clock, sinks.log);
    if (event) {
        frame.events.push_back(std::move(*event));
    } else {
        log_unread_message(sinks.log, event.error().type, event.error().error);
    }
    release_held();
}

void WsFrameReader::release_held() {
    // Swapped out, not cleared: a big message's storage goes back at once.
    std::string().swap(held_);
    held_units_ = 0;
    announced_ = 0;
    closing_ = {};
    tried_ = false;
}

WsFrame WsFrameReader::end(const UtcClock& clock, LogSink& log) {
    WsFrame frame;
    if (announced_ > 0 && !over_limit_) finish_join(frame, Sinks{clock, log});
    return frame;
}

WsFrame parse_ws_frame(std::string_view text, const UtcClock& clock, LogSink& log) {
    WsFrameReader reader(std::numeric_limits<std::size_t>::max());
    WsFrame frame = reader.read(text, clock, log);
    for (DxWsEvent& event : reader.end(clock, log).events) frame.events.push_back(std::move(event));
    return frame;
}

}  // namespace ostrelin::dxtrade
