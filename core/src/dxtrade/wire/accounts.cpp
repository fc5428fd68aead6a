/*
 * Describes the JSON records of account, metrics and position bodies to the shared record reader
 * and wraps that reader in one function per body or nested value. Each Record specialization gives
 * a name, an array name and a field table. DxTradeAccount, AccountsBody, AccountMetrics and
 * AccountMetricsBody list their fields here, while PositionKey and Position take theirs from
 * field_lists.hpp through listed_fields, so their field order is the one the fast path uses. Only
 * read_account_switched_id looks into the JSON itself; the rest are single calls into read_record,
 * read_record_list or an Opt<Rec<...>> reader.
 */
#include "dxtrade/wire/accounts.hpp"

#include "dxtrade/wire/field_lists.hpp"
#include "json/record_reader.hpp"

namespace ostrelin::json {

using dxtrade::AccountMetricsBody;
using dxtrade::AccountsBody;
using dxtrade::DxTradeAccount;

// id is read as AnyJson into an nlohmann::json member, so a string or a numeric id is kept as it
// came, and it is the only field marked Required. The count in array_name, 6, matches the number
// of field rows, as it does in every array_name that carries a count.
template <>
struct Record<DxTradeAccount> {
    static constexpr std::string_view name = "struct DxTradeAccount";
    static constexpr std::string_view array_name = "struct DxTradeAccount with 6 elements";
    static constexpr FieldDef<DxTradeAccount> fields[] = {
        field<&DxTradeAccount::id, AnyJson>("id", Need::Required),
        field<&DxTradeAccount::accountCode, Opt<Text>>("accountCode"),
        field<&DxTradeAccount::paperMoney, Opt<Bool>>("paperMoney"),
        field<&DxTradeAccount::cashType, Opt<Text>>("cashType"),
        field<&DxTradeAccount::tradeAssetTypes, Opt<List<Text>>>("tradeAssetTypes"),
        field<&DxTradeAccount::currency, Opt<Text>>("currency"),
    };
};

// availableAccounts is a plain List, unlike currentAccount, which is wrapped in Opt.
template <>
struct Record<AccountsBody> {
    static constexpr std::string_view name = "struct AccountsBody";
    static constexpr std::string_view array_name = "struct AccountsBody with 2 elements";
    static constexpr FieldDef<AccountsBody> fields[] = {
        field<&AccountsBody::currentAccount, Opt<Rec<DxTradeAccount>>>("currentAccount",
                                                                       Need::ArrayPosition),
        field<&AccountsBody::availableAccounts, List<Rec<DxTradeAccount>>>("availableAccounts"),
    };
};

// All twelve metrics are Opt<Float>, so any subset of them may be absent from a body.
template <>
struct Record<AccountMetrics> {
    static constexpr std::string_view name = "struct AccountMetrics";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<AccountMetrics> fields[] = {
        field<&AccountMetrics::availableFunds, Opt<Float>>("availableFunds"),
        field<&AccountMetrics::openPl, Opt<Float>>("openPl"),
        field<&AccountMetrics::equity, Opt<Float>>("equity"),
        field<&AccountMetrics::initialMargin, Opt<Float>>("initialMargin"),
        field<&AccountMetrics::maintenanceMargin, Opt<Float>>("maintenanceMargin"),
        field<&AccountMetrics::netLiquidation, Opt<Float>>("netLiquidation"),
        field<&AccountMetrics::cashWithoutLoan, Opt<Float>>("cashWithoutLoan"),
        field<&AccountMetrics::stockBuyingPower, Opt<Float>>("stockBuyingPower"),
        field<&AccountMetrics::settledFunds, Opt<Float>>("settledFunds"),
        field<&AccountMetrics::dayClosedPl, Opt<Float>>("dayClosedPl"),
        field<&AccountMetrics::dayNetPl, Opt<Float>>("dayNetPl"),
        field<&AccountMetrics::dayOpenPl, Opt<Float>>("dayOpenPl"),
    };
};

// read_account_metrics reads this same Opt<Rec<AccountMetrics>> kind when given the allMetrics
// value on its own.
template <>
struct Record<AccountMetricsBody> {
    static constexpr std::string_view name = "struct AccountMetricsBody";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<AccountMetricsBody> fields[] = {
        field<&AccountMetricsBody::allMetrics, Opt<Rec<AccountMetrics>>>("allMetrics"),
    };
};

// Fields come from FieldList<PositionKey>, so a change there changes both the exact reader and the
// fast path.
template <>
struct Record<PositionKey> {
    static constexpr std::string_view name = "struct PositionKey";
    static constexpr std::string_view array_name = "";
    static constexpr auto fields = listed_fields<PositionKey>();
};

template <>
struct Record<Position> {
    static constexpr std::string_view name = "struct Position";
    static constexpr std::string_view array_name = "";
    static constexpr auto fields = listed_fields<Position>();
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

json::ReadResult<DxTradeAccount> DxTradeAccount::from_value(nlohmann::json value) {
    return json::read_record<DxTradeAccount>(value);
}

json::ReadResult<AccountsBody> read_accounts_body(nlohmann::json body) {
    return json::read_record<AccountsBody>(body);
}

// {"accountId": 42} gives "" because the member is not a string, and an array body gives ""
// through the is_object check.
std::string read_account_switched_id(const nlohmann::json& body) {
    if (!body.is_object()) return {};
    const auto member = body.find("accountId");
    if (member == body.end() || !member->is_string()) return {};
    return member->get<std::string>();
}

json::ReadResult<AccountMetricsBody> read_account_metrics_body(nlohmann::json body) {
    return json::read_record<AccountMetricsBody>(body);
}

// Uses the same kind as the allMetrics field, so a value read alone and one read inside the body
// give the same result.
json::ReadResult<std::optional<AccountMetrics>> read_account_metrics(nlohmann::json value) {
    return json::Opt<json::Rec<AccountMetrics>>::from_value(value);
}

// The same Opt<Rec<PositionKey>> kind that the positionKey row of Position uses.
json::ReadResult<std::optional<PositionKey>> read_position_key(nlohmann::json value) {
    return json::Opt<json::Rec<PositionKey>>::from_value(value);
}

json::ReadResult<std::vector<Position>> read_positions(nlohmann::json body) {
    return json::read_record_list<Position>(body);
}

// Takes the element by non-const reference, unlike the by-value readers above.
json::ReadResult<Position> read_position(nlohmann::json& element) {
    return json::read_record<Position>(element);
}

}  // namespace ostrelin::dxtrade
