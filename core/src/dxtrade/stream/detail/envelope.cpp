/*
 * Parses the text of one stream message into a WsEnvelope of type, accountId and body, accepting
 * either an array in that order or an object with those keys. A list body is read element by
 * element, so an element that parses but cannot be read becomes null and is noted in the
 * envelope's unread list with its index and error. Only ORDERS and POSITIONS may keep such
 * elements; for any other type the first one turns the whole envelope into an error. An error
 * carries whatever type had been read before it.
 */
#include "dxtrade/stream/detail/envelope.hpp"

#include "dxtrade/stream/detail/list_element.hpp"
#include "json/text_reader.hpp"

namespace ostrelin::dxtrade {

namespace {

using json::TextError;
using json::TextReader;
using json::TextResult;

// Names the target in the errors the reader builds, such as the zero-length message below.
constexpr std::string_view kExpecting = "struct WsEnvelope";

TextResult<std::string> read_type(TextReader& reader) {
    const auto next = reader.parse_whitespace();
    // The type must be a JSON string, and the opening quote is consumed before parse_string reads
    // the rest.
    if (next != '"') return std::unexpected(reader.peek_invalid_type("a string"));
    reader.eat();
    return reader.parse_string();
}

// An array body element by element: an element that is well-formed but does
// not read as a value becomes null, and its error goes to `unread`.
TextResult<nlohmann::json> read_list_body(TextReader& reader, std::vector<UnreadElement>& unread) {
    return reader.seq<nlohmann::json>(
        "any valid JSON value", [&]() -> TextResult<nlohmann::json> {
            auto array = nlohmann::json::array();
            bool first = true;
            while (true) {
                auto more = reader.next_element(first);
                if (!more) return std::unexpected(more.error());
                if (!*more) return array;
                auto element = read_list_element(reader);
                // A malformed element fails the whole envelope, unlike a well-formed one that
                // merely does not read.
                if (!element) return std::unexpected(element.error());
                // That element keeps its slot as null, under the index it takes in the array, so
                // [a, bad, c] gives unread {1, error} and body [a, null, c].
                if (!*element) {
                    unread.push_back({array.size(), std::move(element->error())});
                    element->emplace(nullptr);
                }
                array.push_back(std::move(**element));
            }
        });
}

TextResult<void> read_body(TextReader& reader, WsEnvelope& envelope) {
    // Only an array body goes through the element path; any other value is parsed whole.
    auto body = reader.parse_whitespace() == '[' ? read_list_body(reader, envelope.unread)
                                                 : reader.parse_value();
    if (!body) return std::unexpected(body.error());
    envelope.body = std::move(*body);
    return {};
}

TextResult<void> read_by_position(TextReader& reader, WsEnvelope& envelope) {
    bool first = true;
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(more.error());
    // An empty array has no type and is an error, but the later fields are optional, so both
    // [type] and [type, accountId] read.
    if (!*more) return std::unexpected(TextError{"invalid length 0, expected struct WsEnvelope"});
    auto type = read_type(reader);
    if (!type) return std::unexpected(type.error());
    envelope.type = std::move(*type);
    more = reader.next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    auto account = reader.parse_value();
    if (!account) return std::unexpected(account.error());
    envelope.accountId = std::move(*account);
    more = reader.next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    return read_body(reader, envelope);
}

TextResult<void> read_by_key(TextReader& reader, WsEnvelope& envelope) {
    bool has_type = false;
    bool has_account = false;
    bool has_body = false;
    const auto mark = [&](bool& seen, const std::string& name) -> TextResult<void> {
        // Each of the three fields may appear once, and a repeat is an error rather than an
        // overwrite, which also keeps a second body from adding to unread.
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
        } else if (name == "accountId") {
            if (auto fresh = mark(has_account, name); !fresh) return std::unexpected(fresh.error());
            auto value = reader.parse_value();
            if (!value) return std::unexpected(value.error());
            envelope.accountId = std::move(*value);
        } else if (name == "body") {
            if (auto fresh = mark(has_body, name); !fresh) return std::unexpected(fresh.error());
            if (auto read = read_body(reader, envelope); !read) return read;
        } else if (auto skipped = reader.ignore_value(); !skipped) {
            return std::unexpected(skipped.error());
        }
    }
    // accountId and body may be missing, but type may not.
    if (!has_type) return std::unexpected(TextError{"missing field `type`"});
    return {};
}

}  // namespace

bool reads_list_elements(std::string_view type) { return type == "ORDERS" || type == "POSITIONS"; }

std::expected<WsEnvelope, EnvelopeError> read_ws_envelope(std::string_view text) {
    TextReader reader(text);
    WsEnvelope envelope;
    auto read = reader.seq_or_map<void>(
        kExpecting, [&] { return read_by_position(reader, envelope); },
        [&] { return read_by_key(reader, envelope); });
    // Text left after the envelope is an error too.
    if (read) read = reader.end();
    // The error keeps the type if it was read before the failure, so it can be reported against
    // that type.
    if (!read) return std::unexpected(EnvelopeError{envelope.type, read.error().text()});
    // Any other type reads whole or not at all.
    if (!envelope.unread.empty() && !reads_list_elements(envelope.type)) {
        // Only the first unread element's error is reported.
        return std::unexpected(EnvelopeError{envelope.type, envelope.unread.front().error});
    }
    return envelope;
}

}  // namespace ostrelin::dxtrade
