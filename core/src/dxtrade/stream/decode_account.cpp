// ACCOUNTS, ACCOUNT_SWITCHED, ACCOUNT_METRICS, POSITIONS and INSTRUMENTS.
#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/stream/detail/list_elements.hpp"
#include "dxtrade/wire/accounts.hpp"
#include "dxtrade/wire/suggest.hpp"

namespace ostrelin::dxtrade::decode {

Decoded accounts(nlohmann::json& body, const Context&) {
    auto read = read_accounts_body(body);
    // A reader error is returned as text, which the dispatch logs before it passes the body on as
    // Unhandled.
    if (!read) return not_read(std::move(read.error()));
    return dx_event::Accounts{std::move(read->currentAccount), std::move(read->availableAccounts)};
}

Decoded account_switched(nlohmann::json& body, const Context&) {
    // No reader error can come out of this path, so an ACCOUNT_SWITCHED body always gives an
    // event.
    return dx_event::AccountSwitched{read_account_switched_id(body)};
}

Decoded account_metrics(nlohmann::json& body, const Context& context) {
    auto read = read_account_metrics_body(body);
    if (!read) return not_read(std::move(read.error()));
    const std::optional<AccountMetrics>& metrics = read->allMetrics;
    // A metrics body without figures gives no event and no error, so it reaches the dispatch's
    // Unhandled without being logged.
    if (!metrics) return std::nullopt;
    // The figures carry no account of their own, so the envelope's account id is attached.
    return dx_event::AccountMetrics{*metrics, context.account_id};
}

Decoded positions(nlohmann::json& body, const Context& context) {
    auto read = read_elements<Position>(body, context, read_position);
    if (!read) return not_read(std::move(read.error()));
    // The event carries the records that were read and a count of the elements read_elements left
    // unread, not those elements themselves.
    return dx_event::Positions{context.account_id, std::move(read->records), read->unread.size()};
}

Decoded instruments(nlohmann::json& body, const Context&) {
    auto read = read_instruments(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::Instruments{std::move(*read)};
}

}  // namespace ostrelin::dxtrade::decode
