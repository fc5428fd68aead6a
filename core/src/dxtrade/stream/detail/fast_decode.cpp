#include "dxtrade/stream/detail/fast_decode.hpp"

#include <string>
#include <variant>
#include <vector>

#include "dxtrade/stream/detail/complete_order.hpp"
#include "dxtrade/stream/detail/fast_bodies.hpp"
#include "dxtrade/stream/detail/fast_value.hpp"
#include "json/value_text.hpp"

namespace ostrelin::dxtrade {

namespace {

namespace od = fast::od;

using Body = std::variant<std::vector<QuoteWire>, std::vector<TradeWire>, ReadElements<Order>,
                          ReadElements<Position>>;

// simdjson reads past the end of its input; each part is copied into a
// padded buffer kept, with the parser, for the thread's life (up to a size).
struct Scratch {
    od::parser parser;
    std::string buffer;
};

constexpr std::size_t kKeptPartBytes = 256 * 1024;

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

bool is_fast_type(std::string_view type) {
    return type == "QUOTE" || type == "TRADE" || type == "ORDERS" || type == "POSITIONS";
}

bool starts_with_brace(std::string_view part) {
    for (const char c : part) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c == '{';
    }
    return false;
}

std::optional<Body> read_body(std::string_view type, od::value& value,
                              const fast::PartText& text) {
    constexpr int depth = 1;  // inside the envelope
    if (type == "QUOTE") {
        if (auto read = fast::read_quote_wires(value, depth)) return Body(std::move(*read));
    } else if (type == "TRADE") {
        if (auto read = fast::read_trade_wires(value, depth)) return Body(std::move(*read));
    } else if (type == "ORDERS") {
        if (auto read = fast::read_orders(value, depth, text)) return Body(std::move(*read));
    } else if (type == "POSITIONS") {
        if (auto read = fast::read_positions(value, depth, text)) return Body(std::move(*read));
    }
    return std::nullopt;
}

// json_value_to_string of the envelope's accountId, for the scalars it can be.
std::optional<std::string> account_text(od::value& value) {
    const auto read = fast::scalar(value);
    if (!read) return std::nullopt;
    if (read->kind == fast::Scalar::Kind::String) return std::string(read->text);
    return json::json_value_to_string(read->to_json());
}

// The elements not read are said only now: the exact reader takes over
// whatever the fast path gives up on, and says them itself.
DxWsEvent to_event(Body body, std::string account_id, std::string_view type, LogSink& log) {
    if (auto* quotes = std::get_if<std::vector<QuoteWire>>(&body)) {
        return dx_event::Quotes{quotes_from_wire(std::move(*quotes))};
    }
    if (auto* trades = std::get_if<std::vector<TradeWire>>(&body)) {
        return dx_event::Trades{quotes_from_trades(std::move(*trades))};
    }
    if (auto* orders = std::get_if<ReadElements<Order>>(&body)) {
        log_unread_elements(log, type, orders->unread);
        for (Order& order : orders->records) complete_order(order, account_id);
        return dx_event::Orders{std::move(account_id), std::move(orders->records)};
    }
    auto& positions = std::get<ReadElements<Position>>(body);
    log_unread_elements(log, type, positions.unread);
    return dx_event::Positions{std::move(account_id), std::move(positions.records),
                               positions.unread.size()};
}

std::optional<DxWsEvent> decode_envelope(Scratch& s, std::string_view part, LogSink& log) {
    // Sized once: assigning first and then appending the padding would
    // double a big part's storage.
    s.buffer.reserve(part.size() + simdjson::SIMDJSON_PADDING);
    s.buffer.assign(part);
    s.buffer.append(simdjson::SIMDJSON_PADDING, ' ');
    od::document document;
    if (s.parser
            .iterate(simdjson::padded_string_view(s.buffer.data(), part.size(), s.buffer.size()))
            .get(document)) {
        return std::nullopt;
    }
    od::object envelope;
    if (document.get_object().get(envelope)) return std::nullopt;

    std::optional<std::string_view> type;
    std::optional<std::string> account_id;
    std::optional<Body> body;
    for (auto member : envelope) {
        od::field field;
        if (std::move(member).get(field)) return std::nullopt;
        const auto key = fast::plain_key(field);
        if (!key) return std::nullopt;
        // A repeated envelope key is the exact reader's error to give.
        if (*key == "type") {
            if (type) return std::nullopt;
            const auto read = fast::scalar(field.value());
            if (!read || read->kind != fast::Scalar::Kind::String || !is_fast_type(read->text)) {
                return std::nullopt;
            }
            type = read->text;
        } else if (*key == "accountId") {
            if (account_id) return std::nullopt;
            account_id = account_text(field.value());
            if (!account_id) return std::nullopt;
        } else if (*key == "body") {
            // The body is read by its type, so the type must come first.
            if (body || !type) return std::nullopt;
            body = read_body(*type, field.value(), {part, s.buffer.data()});
            if (!body) return std::nullopt;
        } else if (!fast::skip_checked(field.value(), 1)) {
            return std::nullopt;
        }
    }
    // Only white space may follow the envelope.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    if (!body) return std::nullopt;
    return to_event(std::move(*body), std::move(account_id).value_or(std::string()), *type, log);
}

}  // namespace

std::optional<DxWsEvent> decode_part_fast(std::string_view part, LogSink& log) {
    // The array form and anything before the value are left to the exact reader.
    if (!starts_with_brace(part)) return std::nullopt;
    Scratch& s = scratch();
    auto event = decode_envelope(s, part, log);
    // A rare large part, such as a busy day's orders at sign-in, does not
    // keep its buffers for the thread's life.
    if (part.size() > kKeptPartBytes) {
        s.parser = od::parser();
        // Swapped, not assigned: assigning a short string keeps the storage.
        std::string().swap(s.buffer);
    }
    return event;
}

}  // namespace ostrelin::dxtrade
