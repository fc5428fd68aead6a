// Feeds arbitrary bytes to every DXtrade record reader: as reply text to the
// text readers, and, when the bytes parse as JSON, as a stream body to each
// body reader and its converter. Nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dxtrade/wire/accounts.hpp"
#include "dxtrade/wire/ladder.hpp"
#include "dxtrade/wire/orders.hpp"
#include "dxtrade/wire/quotes.hpp"
#include "dxtrade/wire/settings.hpp"
#include "dxtrade/wire/suggest.hpp"
#include "json/lenient.hpp"
#include "json/text_reader.hpp"
#include "json/value_text.hpp"

namespace {

using namespace ostrelin;
using namespace ostrelin::dxtrade;

// As the stream reads a message's body.
std::optional<nlohmann::json> parse_body(std::string_view text) {
    json::TextReader reader(text);
    auto value = reader.parse_value();
    // A value followed by leftover text counts as no body, so only text that is one whole JSON
    // value reaches the body readers.
    if (!value || !reader.end()) return std::nullopt;
    return std::move(*value);
}

// Every result is thrown away; only surviving each reader on whatever JSON shape arrives is being
// tested.
void read_bodies(const nlohmann::json& body) {
    static_cast<void>(json::json_value_to_string(body));
    static_cast<void>(json::deserialize_opt_string_lenient(body));
    static_cast<void>(json::deserialize_opt_f64_lenient(body));
    static_cast<void>(json::deserialize_opt_amount_lenient(body));
    static_cast<void>(read_account_switched_id(body));
    static_cast<void>(read_orders(body));
    static_cast<void>(read_order_legs(body));
    static_cast<void>(read_accounts_body(body));
    static_cast<void>(read_account_metrics_body(body));
    static_cast<void>(read_positions(body));
    static_cast<void>(read_instruments(body));
    static_cast<void>(read_short_locate_orders(body));
    static_cast<void>(read_short_locate_update(body));
    static_cast<void>(read_short_locate_destinations(body));
    static_cast<void>(read_user_settings(body));
    static_cast<void>(read_default_routes(body));
    // A converter runs only on what its reader accepted, so converters see wire records, never raw
    // JSON.
    if (auto quotes = read_quote_wires(body))
        static_cast<void>(quotes_from_wire(std::move(*quotes)));
    if (auto trades = read_trade_wires(body))
        static_cast<void>(quotes_from_trades(std::move(*trades)));
    if (auto summaries = read_summary_wires(body))
        static_cast<void>(quotes_from_summaries(*summaries));
    if (auto books = read_ladder_books(body)) {
        // find_order_model_entry is called on the span until it yields nothing, so every entry it
        // finds is drawn out.
        std::span<LadderBookWire> rest(*books);
        while (find_order_model_entry(rest)) {}
    }
    if (auto symbols = read_time_and_sale_symbols(body)) {
        auto updates = time_and_sale_updates(std::move(*symbols));
        // Pulling every update makes the per-update work run, not only the building of the
        // sequence.
        while (updates.next()) {}
    }
}

}  // namespace

// The raw text goes first to the readers that take any text, and only then, if it parses, to the
// body readers; always returns 0, so a broken reader shows only as a crash or a leak.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static_cast<void>(read_suggest_reply(text));
    static_cast<void>(read_instrument_reply(text));
    static_cast<void>(json::deserialize_opt_string_lenient_text(text));
    static_cast<void>(json::parse_float_text(text));
    if (const auto body = parse_body(text)) read_bodies(*body);
    return 0;
}
