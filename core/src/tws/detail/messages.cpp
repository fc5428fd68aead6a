/*
 * Decodes incoming TWS messages. decode_message reads the first field as the message id and looks
 * it up in kMessageKinds. It then runs that row's reader on a FieldReader placed just after the
 * id, passing the server version. Each reader takes fields strictly in wire order; some of its
 * reads depend on the version or on values read earlier. Reader errors are checked only once,
 * after the whole message is read, and surface as an Io error that names the message kind.
 * Trailing fields a reader does not take are ignored.
 */
#include "tws/detail/messages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "tws/detail/fields.hpp"
#include "tws/detail/requests.hpp"

namespace ostrelin::tws {

namespace {

using namespace server_version;

// Parts are trimmed of spaces and empty parts are dropped, so "A, B,,C " gives {"A","B","C"}.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto end = text.find(separator);
        std::string_view part = text.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

// conId, symbol, secType, lastTradeDate, strike, right, multiplier, exchange,
// currency, localSymbol, tradingClass: the contract of position, openOrder and
// execDetails.
Contract read_contract(FieldReader& r) {
    Contract c;
    c.con_id = r.integer();
    c.symbol = r.text();
    c.sec_type = r.text();
    c.last_trade_date_or_contract_month = r.text();
    c.strike = r.number_max();
    c.right = r.text();
    c.multiplier = r.text();
    c.exchange = r.text();
    c.currency = r.text();
    c.local_symbol = r.text();
    c.trading_class = r.text();
    return c;
}

// A count is followed by tag/value pairs. A negative count gives no pairs, and the loop stops as
// soon as the reader fails, so a huge count that runs out of fields ends promptly.
std::vector<std::pair<std::string, std::string>> read_pairs(FieldReader& r) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const int count = r.integer();
    for (int i = 0; i < count && r.ok(); ++i) {
        std::string tag = r.text();
        // The tag is read into its own variable first, because the order in which emplace_back's
        // arguments are evaluated is unspecified.
        pairs.emplace_back(std::move(tag), r.text());
    }
    return pairs;
}

Notice read_error(FieldReader& r) {
    Notice n;
    r.skip(1);  // version
    n.id = r.integer();
    n.code = r.integer();
    n.message = r.text();
    // The reject JSON is read only when the frame still has a field for it.
    if (!r.at_end()) n.advanced_order_reject_json = r.text();
    return n;
}

OrderStatus read_order_status(FieldReader& r) {
    OrderStatus s;
    s.order_id = r.integer();
    s.status = r.text();
    // An absent filled or remaining quantity reads as 0.
    s.filled = r.decimal().value_or(0);
    s.remaining = r.decimal().value_or(0);
    s.avg_fill_price = r.number();
    s.perm_id = r.long_integer();
    s.parent_id = r.integer();
    s.last_fill_price = r.number();
    s.client_id = r.integer();
    s.why_held = r.text();
    s.mkt_cap_price = r.number_max();
    return s;
}

// The unconditional head, then the content-dependent middle up to the order
// state; the fields after the order state are not needed here.
OpenOrder read_open_order(FieldReader& r, int version) {
    OpenOrder o;
    o.order_id = r.integer();
    o.contract = read_contract(r);
    o.action = r.text();
    o.total_quantity = r.decimal();
    o.order_type = r.text();
    o.limit_price = r.number_max();
    o.aux_price = r.number_max();
    o.tif = r.text();
    o.oca_group = r.text();
    o.account = r.text();
    o.open_close = r.text();
    o.origin = r.integer();
    o.order_ref = r.text();
    o.client_id = r.integer();
    o.perm_id = r.long_integer();
    o.outside_rth = r.boolean();
    o.hidden = r.boolean();
    r.skip(1);  // discretionaryAmt
    o.good_after_time = r.text();
    r.skip(1);                                      // sharesAllocation
    // Each skip must match the layout exactly: one field too many or too few shifts every later
    // read onto the wrong field.
    r.skip(version < kFaProfileDesupport ? 4 : 3);  // faGroup, faMethod, faPercentage[, faProfile]
    r.skip(1);                                      // modelCode
    o.good_till_date = r.text();
    r.skip(3);  // rule80A, percentOffset, settlingFirm
    r.skip(3);  // shortSaleSlot, designatedLocation, exemptCode
    r.skip(1);  // auctionStrategy
    r.skip(5);  // startingPrice, stockRefPrice, delta, stockRangeLower, stockRangeUpper
    r.skip(6);  // displaySize, blockOrder, sweepToFill, allOrNone, minQty, ocaType
    r.skip(3);  // eTradeOnly, firmQuoteOnly, nbboPriceCap
    o.parent_id = r.integer();
    r.skip(1);  // triggerMethod
    r.skip(2);  // volatility, volatilityType
    // The type's text decides whether eight more delta-neutral fields follow.
    const std::string delta_neutral_order_type = r.text();
    r.skip(1);  // deltaNeutralAuxPrice
    // conId, settlingFirm, clearingAccount, clearingIntent, openClose,
    // shortSale, shortSaleSlot, designatedLocation
    if (!delta_neutral_order_type.empty()) r.skip(8);
    r.skip(2);  // continuousUpdate, referencePriceType
    r.skip(2);  // trailStopPrice, trailingPercent
    r.skip(2);  // basisPoints, basisPointsType
    r.skip(1);  // comboLegsDescrip
    const int combo_legs = r.integer();
    // Each combo leg takes eight fields and each order combo leg one, and both loops stop on a
    // reader failure.
    for (int i = 0; i < combo_legs && r.ok(); ++i) r.skip(8);
    const int order_combo_legs = r.integer();
    for (int i = 0; i < order_combo_legs && r.ok(); ++i) r.skip(1);
    read_pairs(r);  // smartComboRoutingParams
    r.skip(2);      // scaleInitLevelSize, scaleSubsLevelSize
    // The seven scale fields are present only when this increment is present and positive.
    const auto scale_price_increment = r.number_max();
    // scalePriceAdjustValue, scalePriceAdjustInterval, scaleProfitOffset,
    // scaleAutoReset, scaleInitPosition, scaleInitFillQty, scaleRandomPercent
    if (scale_price_increment && *scale_price_increment > 0) r.skip(7);
    // A non-empty hedgeType means a hedgeParam field follows.
    if (!r.text().empty()) r.skip(1);      // hedgeType, hedgeParam
    r.skip(1);                             // optOutSmartRouting
    r.skip(2);                             // clearingAccount, clearingIntent
    r.skip(1);                             // notHeld
    // A true flag means three delta-neutral contract fields follow.
    if (r.boolean()) r.skip(3);            // deltaNeutralContract: conId, delta, price
    // A non-empty algo strategy is followed by a count of algo parameter pairs.
    if (!r.text().empty()) read_pairs(r);  // algoStrategy, algoParams
    r.skip(1);                             // solicited
    o.what_if = r.boolean();
    o.status = r.text();
    r.skip(9);  // margins before, change and after
    r.skip(4);  // commission, minCommission, maxCommission, commissionCurrency
    // Reading stops here; the rest of the message is left unread.
    o.warning_text = r.text();
    return o;
}

Execution read_execution(FieldReader& r, int version) {
    Execution e;
    e.req_id = r.integer();
    e.order_id = r.integer();
    e.contract = read_contract(r);
    e.exec_id = r.text();
    e.time = r.text();
    e.account = r.text();
    e.exchange = r.text();
    e.side = r.text();
    e.shares = r.decimal();
    e.price = r.number();
    e.perm_id = r.long_integer();
    e.client_id = r.integer();
    e.liquidation = r.integer();
    e.cum_qty = r.decimal();
    e.avg_price = r.number();
    e.order_ref = r.text();
    e.ev_rule = r.text();
    e.ev_multiplier = r.number_max();
    e.model_code = r.text();
    e.last_liquidity = r.integer_max();
    // This field is present only from kPendingPriceRevision on.
    if (version >= kPendingPriceRevision) e.pending_price_revision = r.boolean();
    return e;
}

CommissionReport read_commission(FieldReader& r) {
    CommissionReport c;
    r.skip(1);  // version
    c.exec_id = r.text();
    c.commission = r.number_max();
    c.currency = r.text();
    c.realized_pnl = r.number_max();
    c.yield = r.number_max();
    c.yield_redemption_date = r.integer_max();
    return c;
}

PositionRow read_position(FieldReader& r) {
    PositionRow p;
    r.skip(1);  // version
    p.req_id = r.integer();
    p.account = r.text();
    p.contract = read_contract(r);
    p.position = r.decimal().value_or(0);
    p.avg_cost = r.number();
    r.skip(1);  // modelCode
    return p;
}

AccountSummaryRow read_summary(FieldReader& r) {
    AccountSummaryRow row;
    r.skip(1);  // version
    row.req_id = r.integer();
    row.account = r.text();
    row.tag = r.text();
    row.value = r.text();
    row.currency = r.text();
    return row;
}

Pnl read_pnl(FieldReader& r) {
    Pnl p;
    p.req_id = r.integer();
    p.daily = r.figure();
    // A shorter pnl message leaves unrealized and realized at Pnl's defaults instead of marking
    // the reader failed.
    if (!r.at_end()) p.unrealized = r.figure();
    if (!r.at_end()) p.realized = r.figure();
    return p;
}

msg::SymbolSamples read_symbol_samples(FieldReader& r) {
    msg::SymbolSamples s;
    s.req_id = r.integer();
    const int count = r.integer();
    // Each description carries its own count of derivative security types, so the field layout
    // nests. Both loops stop once the reader has failed.
    for (int i = 0; i < count && r.ok(); ++i) {
        ContractDescription d;
        d.contract.con_id = r.integer();
        d.contract.symbol = r.text();
        d.contract.sec_type = r.text();
        d.contract.primary_exchange = r.text();
        d.contract.currency = r.text();
        const int types = r.integer();
        for (int t = 0; t < types && r.ok(); ++t) d.derivative_sec_types.push_back(r.text());
        d.contract.description = r.text();
        d.contract.issuer_id = r.text();
        s.descriptions.push_back(std::move(d));
    }
    return s;
}

msg::ContractData read_contract_data(FieldReader& r, int version) {
    msg::ContractData m;
    m.req_id = r.integer();
    ContractDetails& d = m.details;
    Contract& c = d.contract;
    c.symbol = r.text();
    c.sec_type = r.text();
    c.last_trade_date_or_contract_month = r.text();
    // The separate last trade date is present only from kLastTradeDate on.
    if (version >= kLastTradeDate) c.last_trade_date = r.text();
    c.strike = r.number_max();
    c.right = r.text();
    c.exchange = r.text();
    c.currency = r.text();
    c.local_symbol = r.text();
    d.market_name = r.text();
    c.trading_class = r.text();
    c.con_id = r.integer();
    d.min_tick = r.number();
    c.multiplier = r.text();
    d.order_types = r.text();
    d.valid_exchanges = r.text();
    d.price_magnifier = r.integer();
    d.under_con_id = r.integer();
    d.long_name = r.text();
    c.primary_exchange = r.text();
    d.contract_month = r.text();
    d.industry = r.text();
    d.category = r.text();
    d.subcategory = r.text();
    d.time_zone_id = r.text();
    // Session lists arrive as one ';'-separated field.
    d.trading_hours = split(r.text(), ';');
    d.liquid_hours = split(r.text(), ';');
    d.ev_rule = r.text();
    d.ev_multiplier = r.number_max();
    d.sec_id_list = read_pairs(r);
    d.agg_group = r.integer();
    d.under_symbol = r.text();
    d.under_sec_type = r.text();
    d.market_rule_ids = r.text();
    d.real_expiration_date = r.text();
    d.stock_type = r.text();
    d.min_size = r.decimal();
    d.size_increment = r.decimal();
    d.suggested_size_increment = r.decimal();
    // Seventeen fund fields are skipped only for FUND contracts at kFundDataFields or later, since
    // other contracts do not send them.
    if (version >= kFundDataFields && c.sec_type == "FUND") r.skip(17);
    // Ineligibility pairs come only from kIneligibilityReasons on.
    if (version >= kIneligibilityReasons) d.ineligibility_reasons = read_pairs(r);
    return m;
}

// The id field as an int: a whole number within range, checked before the
// conversion, which is undefined for a double outside it (NaN included).
std::optional<int> read_message_id(std::string_view text) {
    const auto id = parse_number(text);
    constexpr double kMin = std::numeric_limits<int>::min();
    constexpr double kMax = std::numeric_limits<int>::max();
    // The negated range test also rejects NaN. So "3" and "3.0" give 3, while "3.5", "1e10" and
    // "nan" give nullopt.
    if (!id || !(*id >= kMin && *id <= kMax) || *id != std::trunc(*id)) return std::nullopt;
    return static_cast<int>(*id);
}

msg::NextValidId read_next_valid_id(FieldReader& r) {
    r.skip(1);  // version
    return msg::NextValidId{r.integer()};
}

msg::ManagedAccounts read_managed_accounts(FieldReader& r) {
    r.skip(1);  // version
    // Accounts arrive as one comma-separated field, and empty entries are dropped.
    return msg::ManagedAccounts{split(r.text(), ',')};
}

// The forms of reader the message table holds.
template <auto Read>
Message unversioned(FieldReader& r, int) {
    // Adapts a reader that takes no version to the table's common signature.
    return Read(r);
}
template <auto Read>
Message versioned(FieldReader& r, int version) {
    return Read(r, version);
}
// An end marker naming its request: version, request id.
template <class End>
Message request_end(FieldReader& r, int) {
    // Skips the version field and then reads the request id.
    r.skip(1);
    return End{r.integer()};
}
template <class End>
Message bare_end(FieldReader&, int) {
    // Reads no fields, so any that are sent are ignored.
    return End{};
}

// One row per incoming message this client reads; any other id is skipped.
struct MessageKind {
    int id;
    const char* name;
    Message (*read)(FieldReader& r, int version);
};

// Looked up linearly by id, so the order of rows has no effect. The name is used only in error
// text.
constexpr MessageKind kMessageKinds[] = {
    {3, "orderStatus", unversioned<read_order_status>},
    {4, "error", unversioned<read_error>},
    {5, "openOrder", versioned<read_open_order>},
    {9, "nextValidId", unversioned<read_next_valid_id>},
    {10, "contractData", versioned<read_contract_data>},
    {11, "execDetails", versioned<read_execution>},
    {15, "managedAccounts", unversioned<read_managed_accounts>},
    {52, "contractDataEnd", request_end<msg::ContractDataEnd>},
    {53, "openOrderEnd", bare_end<msg::OpenOrderEnd>},
    {55, "execDetailsEnd", request_end<msg::ExecDetailsEnd>},
    {59, "commissionReport", unversioned<read_commission>},
    {63, "accountSummary", unversioned<read_summary>},
    {64, "accountSummaryEnd", request_end<msg::AccountSummaryEnd>},
    {71, "positionMulti", unversioned<read_position>},
    {72, "positionMultiEnd", request_end<msg::PositionEnd>},
    {79, "symbolSamples", unversioned<read_symbol_samples>},
    {94, "pnl", unversioned<read_pnl>},
};

// Returns nullptr for an id with no row.
const MessageKind* find_kind(int id) {
    const auto* found = std::ranges::find(kMessageKinds, id, &MessageKind::id);
    return found == std::ranges::end(kMessageKinds) ? nullptr : found;
}

}  // namespace

Result<Message> decode_message(const Fields& fields, int server_version) {
    // An empty frame or an id that is not a whole int in range is a protocol error.
    if (fields.empty()) return fail(Error::io("protocol error: empty message"));
    const auto id = read_message_id(fields.front());
    if (!id)
        return fail(Error::io(fmt::format("protocol error: message id \"{}\"", fields.front())));
    const MessageKind* kind = find_kind(*id);
    // An id with no row becomes msg::Unknown without its fields being read.
    if (kind == nullptr) return msg::Unknown{*id};
    // Start at 1, because field 0 is the id that was already read.
    FieldReader reader(fields, 1);
    Message message = kind->read(reader, server_version);
    // Success needs every read to have worked, but not every field to have been read, so longer
    // messages from newer servers still decode.
    if (!reader.ok())
        return fail(Error::io(
            fmt::format("protocol error: malformed {} message: {}", kind->name, reader.error())));
    return message;
}

}  // namespace ostrelin::tws
