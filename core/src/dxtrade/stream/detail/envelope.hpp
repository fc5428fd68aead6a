#pragma once
// One JSON message of an Atmosphere frame: its type, account id and body.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrelin::dxtrade {

struct WsEnvelope {
    std::string type;
    nlohmann::json accountId;
    nlohmann::json body;

    bool operator==(const WsEnvelope&) const = default;
};

// Reads exactly one envelope from the text of one part: an object with the
// keys type / accountId / body (others skipped, a repeated one refused), or
// an array [type, accountId, body] with the last two optional. White space
// may surround it; anything else makes the part unreadable.
std::optional<WsEnvelope> read_ws_envelope(std::string_view text);

}  // namespace ostrelin::dxtrade
