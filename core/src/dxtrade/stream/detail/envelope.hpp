#pragma once
// One JSON message of an Atmosphere frame: its type, account id and body.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dxtrade/stream/detail/list_element.hpp"

namespace ostrelin::dxtrade {

struct WsEnvelope {
    std::string type;
    nlohmann::json accountId;
    nlohmann::json body;
    // Only for the types whose list is read element by element: the elements
    // that are well-formed text but no value the reader can hold (a number
    // out of range, nesting past the limit), null in their place in the body.
    std::vector<UnreadElement> unread;

    bool operator==(const WsEnvelope&) const = default;
};

// Why a part is not a message: the reader's error text, and the type when it
// was read before the error (else empty).
struct EnvelopeError {
    std::string type;
    std::string error;
};

// ORDERS and POSITIONS: an element that cannot be read leaves the others.
bool reads_list_elements(std::string_view type);

// Reads exactly one envelope from the text of one part: an object with the
// keys type / accountId / body (others skipped, a repeated one refused), or
// an array [type, accountId, body] with the last two optional. White space
// may surround it; anything else makes the part unreadable.
std::expected<WsEnvelope, EnvelopeError> read_ws_envelope(std::string_view text);

}  // namespace ostrelin::dxtrade
