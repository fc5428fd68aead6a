// ACCOUNTS, ACCOUNT_SWITCHED, ACCOUNT_METRICS, POSITIONS and INSTRUMENTS.
#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/wire/accounts.hpp"
#include "dxtrade/wire/suggest.hpp"

namespace ostrelin::dxtrade::decode {

Decoded accounts(const nlohmann::json& body, const Context&) {
    auto read = read_accounts_body(body);
    if (!read) return std::nullopt;
    return dx_event::Accounts{std::move(read->currentAccount), std::move(read->availableAccounts)};
}

Decoded account_switched(const nlohmann::json& body, const Context&) {
    return dx_event::AccountSwitched{read_account_switched_id(body)};
}

Decoded account_metrics(const nlohmann::json& body, const Context& context) {
    auto read = read_account_metrics_body(body);
    if (!read) return std::nullopt;
    const std::optional<AccountMetrics>& metrics = read->allMetrics;
    if (!metrics) return std::nullopt;
    return dx_event::AccountMetrics{*metrics, context.account_id};
}

Decoded positions(const nlohmann::json& body, const Context& context) {
    if (!body.is_array()) return std::nullopt;
    auto read = read_positions(body);
    if (!read) return std::nullopt;
    return dx_event::Positions{context.account_id, std::move(*read)};
}

Decoded instruments(const nlohmann::json& body, const Context&) {
    if (!body.is_array()) return std::nullopt;
    auto read = read_instruments(body);
    if (!read) return std::nullopt;
    return dx_event::Instruments{std::move(*read)};
}

}  // namespace ostrelin::dxtrade::decode
