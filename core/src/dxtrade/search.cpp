// Symbol search and instrument information.

#include <fmt/format.h>

#include "dxtrade/dxtrade_broker.hpp"
#include "dxtrade/wire/suggest.hpp"
#include "json/value_text.hpp"
#include "net/url.hpp"

namespace ostrelin::dxtrade {

namespace {

// The reply body handed to a reader as it came, without the text limit.
template <class Read>
auto read_reply(const net::HttpResult& reply, Read read)
    -> Result<typename decltype(read(""))::value_type> {
    // A transport failure keeps its own error, while a body that could not be received and a body
    // that does not parse both become I/O errors.
    if (!reply) return fail(reply.error().to_error());
    if (const std::optional<std::string>& error = reply->body_error())
        return fail(Error::io(*error));
    // The reader's result type sets this function's return type, so the search and instrument
    // replies share one path.
    auto value = read(reply->body());
    if (!value) return fail(Error::io(fmt::format("Failed to read JSON: {}", value.error())));
    return std::move(*value);
}

}  // namespace

Result<std::vector<SymbolMatch>> DxTradeBroker::search_symbols(std::string_view query) {
    const std::string path = fmt::format(
        "/api/suggest/multiasset?text={}&instrumentTypes=STOCK&instrumentTypes=ETF&groupBy=NONE",
        net::percent_encode_component(query));
    auto response = read_reply(send(net::Method::Get, path, std::nullopt),
                               [](std::string_view text) { return read_suggest_reply(text); });
    if (!response) return fail(std::move(response.error()));
    std::vector<SymbolMatch> matches;
    matches.reserve(response->root.suggests.size());
    for (auto& suggest : response->root.suggests) {
        SymbolMatch match;
        // The id is kept as text whatever JSON type it arrived as, and a suggestion without one
        // leaves the match's id at its default.
        if (suggest.id) match.id = json::json_value_to_string(*suggest.id);
        match.symbol = std::move(suggest.name);
        match.description = std::move(suggest.description);
        match.instrument_type = std::move(suggest.type);
        match.exchange = std::move(suggest.exchange);
        match.tick_size = suggest.tickSize;
        matches.push_back(std::move(match));
    }
    return matches;
}

Result<Instrument> DxTradeBroker::get_instrument(std::string_view symbol) {
    const std::string path =
        fmt::format("/api/instruments/info?symbol={}&timezoneOffset=-300&withExDividends=true",
                    net::percent_encode_component(symbol));
    // Unlike search_symbols, the reply is returned as read, with no reshaping.
    return read_reply(send(net::Method::Get, path, std::nullopt),
                      [](std::string_view text) { return read_instrument_reply(text); });
}

}  // namespace ostrelin::dxtrade
