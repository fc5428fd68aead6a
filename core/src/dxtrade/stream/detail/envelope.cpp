#include "dxtrade/stream/detail/envelope.hpp"

#include "json/text_reader.hpp"

namespace ostrelin::dxtrade {

namespace {

using json::TextError;
using json::TextReader;
using json::TextResult;

constexpr std::string_view kExpecting = "struct WsEnvelope";

TextResult<std::string> read_type(TextReader& reader) {
    const auto next = reader.parse_whitespace();
    if (next != '"') return std::unexpected(reader.peek_invalid_type("a string"));
    reader.eat();
    return reader.parse_string();
}

TextResult<WsEnvelope> read_by_position(TextReader& reader) {
    WsEnvelope envelope;
    bool first = true;
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::unexpected(TextError{"invalid length 0, expected struct WsEnvelope"});
    auto type = read_type(reader);
    if (!type) return std::unexpected(type.error());
    envelope.type = std::move(*type);
    for (nlohmann::json* field : {&envelope.accountId, &envelope.body}) {
        more = reader.next_element(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto value = reader.parse_value();
        if (!value) return std::unexpected(value.error());
        *field = std::move(*value);
    }
    return envelope;
}

TextResult<WsEnvelope> read_by_key(TextReader& reader) {
    WsEnvelope envelope;
    bool has_type = false;
    bool has_account = false;
    bool has_body = false;
    const auto mark = [&](bool& seen, const std::string& name) -> TextResult<void> {
        if (seen) return std::unexpected(reader.error("duplicate field `" + name + "`"));
        seen = true;
        return {};
    };
    bool first = true;
    while (true) {
        auto key = reader.next_key(first);
        if (!key) return std::unexpected(key.error());
        const std::optional<std::string>& next = *key;
        if (!next) break;
        if (auto colon = reader.parse_object_colon(); !colon) return std::unexpected(colon.error());
        const std::string& name = *next;
        if (name == "type") {
            if (auto fresh = mark(has_type, name); !fresh) return std::unexpected(fresh.error());
            auto type = read_type(reader);
            if (!type) return std::unexpected(type.error());
            envelope.type = std::move(*type);
        } else if (name == "accountId" || name == "body") {
            const bool is_body = name == "body";
            if (auto fresh = mark(is_body ? has_body : has_account, name); !fresh) {
                return std::unexpected(fresh.error());
            }
            auto value = reader.parse_value();
            if (!value) return std::unexpected(value.error());
            (is_body ? envelope.body : envelope.accountId) = std::move(*value);
        } else if (auto skipped = reader.ignore_value(); !skipped) {
            return std::unexpected(skipped.error());
        }
    }
    if (!has_type) return std::unexpected(TextError{"missing field `type`"});
    return envelope;
}

}  // namespace

std::optional<WsEnvelope> read_ws_envelope(std::string_view text) {
    TextReader reader(text);
    auto envelope = reader.seq_or_map<WsEnvelope>(
        kExpecting, [&] { return read_by_position(reader); }, [&] { return read_by_key(reader); });
    if (!envelope || !reader.end()) return std::nullopt;
    return std::move(*envelope);
}

}  // namespace ostrelin::dxtrade
