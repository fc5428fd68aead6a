/*
 * Builds each outgoing request as a list of fields in the exact order the server reads them, ready
 * for the client to frame and send. Every builder starts from message(), which writes the message
 * id first, then chains its own fields and ends with take(). The server reads fields by position,
 * so adding, dropping or reordering one shifts every later field. Builders that take a server
 * version write or leave out fields at the thresholds in server_version, so the same call can
 * produce layouts of different lengths.
 */
#include "tws/detail/requests.hpp"

#include <fmt/format.h>

#include "tws/detail/fields.hpp"

namespace ostrelin::tws {

namespace {

// The id each outgoing message starts with; the server uses it to pick the layout for the rest, so
// these values must not be renumbered.
enum Outgoing {
    kPlaceOrder = 3,
    kCancelOrder = 4,
    kReqContractDetails = 9,
    kReqAllOpenOrders = 16,
    kReqManagedAccounts = 17,
    kReqAccountSummary = 62,
    kCancelAccountSummary = 63,
    kStartApi = 71,
    kReqPositionsMulti = 74,
    kCancelPositionsMulti = 75,
    kReqMatchingSymbols = 81,
    kReqPnl = 92,
    kCancelPnl = 93,
};

// Every builder starts from this writer, so the id is always the first field.
FieldWriter message(Outgoing id) {
    FieldWriter w;
    w.integer(id);
    return w;
}

// For messages whose only body is a version number: versioned(kReqManagedAccounts, 1) yields the
// two fields 17 and 1.
Fields versioned(Outgoing id, int message_version) {
    return message(id).integer(message_version).take();
}

}  // namespace

Fields start_api(int client_id) {
    return message(kStartApi).integer(2).integer(client_id).empty().take();
}

Fields request_managed_accounts() { return versioned(kReqManagedAccounts, 1); }
Fields request_positions(int req_id, std::string_view account) {
    return message(kReqPositionsMulti).integer(1).integer(req_id).text(account).empty().take();
}

Fields cancel_positions(int req_id) {
    return message(kCancelPositionsMulti).integer(1).integer(req_id).take();
}

Fields request_all_open_orders() { return versioned(kReqAllOpenOrders, 1); }

Fields request_account_summary(int req_id, std::string_view group, std::string_view tags) {
    return message(kReqAccountSummary).integer(1).integer(req_id).text(group).text(tags).take();
}

Fields cancel_account_summary(int req_id) {
    return message(kCancelAccountSummary).integer(1).integer(req_id).take();
}

// This is the only builder that can fail. It checks the version before writing anything, so
// version 126 returns a config error while 127 builds the request. Unlike most builders here, it
// writes no number between the id and the request id.
Result<Fields> request_pnl(int version, int req_id, std::string_view account,
                           std::string_view model_code) {
    if (version < server_version::kPnl)
        return fail(
            Error::config(fmt::format("server version {} does not support PnL requests", version)));
    return message(kReqPnl).integer(req_id).text(account).text(model_code).take();
}

Fields cancel_pnl(int req_id) { return message(kCancelPnl).integer(req_id).take(); }

Fields request_matching_symbols(int req_id, std::string_view pattern) {
    return message(kReqMatchingSymbols).integer(req_id).text(pattern).take();
}

// The contract goes out field by field in the server's order, with the optional strike written
// through number_max. The issuer id is appended only from kBondIssuerId (176) on, so at version
// 175 the message is one field shorter.
Fields request_contract_details(int version, int req_id, const Contract& c) {
    FieldWriter w = message(kReqContractDetails);
    w.integer(8).integer(req_id).integer(c.con_id).text(c.symbol).text(c.sec_type);
    w.text(c.last_trade_date_or_contract_month).number_max(c.strike).text(c.right);
    w.text(c.multiplier).text(c.exchange).text(c.primary_exchange).text(c.currency);
    w.text(c.local_symbol).text(c.trading_class).boolean(c.include_expired);
    w.text(c.sec_id_type).text(c.sec_id);
    if (version >= server_version::kBondIssuerId) w.text(c.issuer_id);
    return w.take();
}

// Only the contract and the StockOrder fields carry caller data; every field after them is written
// as a fixed default, one call per protocol field as the trailing notes name them. The version
// only decides the tail: faProfile is written below 177, the customer-account field from 183, the
// professional-customer flag from 184, and the two RFQ fields from 187 up to 189. For example,
// version 185 skips faProfile, writes both of the other two fields and omits the RFQ pair.
Fields place_order(int version, int order_id, const Contract& c, const StockOrder& o) {
    using namespace server_version;
    FieldWriter w = message(kPlaceOrder);
    // No message version follows the id here, unlike cancel_order.
    w.integer(order_id);
    // Contract.
    w.integer(c.con_id).text(c.symbol).text(c.sec_type).text(c.last_trade_date_or_contract_month);
    w.number_max(c.strike).text(c.right).text(c.multiplier).text(c.exchange);
    w.text(c.primary_exchange).text(c.currency).text(c.local_symbol).text(c.trading_class);
    w.text(c.sec_id_type).text(c.sec_id);
    // Main order fields.
    w.text(o.action).number(o.total_quantity).text(o.order_type).number_max(o.limit_price);
    w.empty();                                     // auxPrice
    w.text(o.tif).empty().text(o.account);         // tif, ocaGroup, account
    w.empty().integer(0).empty().boolean(true);    // openClose, origin, orderRef, transmit
    w.integer(0).boolean(false).boolean(false);    // parentId, blockOrder, sweepToFill
    w.integer(0).integer(0);                       // displaySize, triggerMethod
    w.boolean(false).boolean(false);               // outsideRth, hidden
    w.empty();                                     // sharesAllocation
    w.number(0).empty().empty();                   // discretionaryAmt, goodAfterTime, goodTillDate
    w.empty().empty().empty();                     // faGroup, faMethod, faPercentage
    if (version < kFaProfileDesupport) w.empty();  // faProfile
    w.empty();                                     // modelCode
    w.integer(0).empty().integer(-1);              // shortSaleSlot, designatedLocation, exemptCode
    w.integer(0).empty().empty();                  // ocaType, rule80A, settlingFirm
    w.boolean(false).empty().empty();              // allOrNone, minQty, percentOffset
    w.boolean(false).boolean(false).empty();       // eTradeOnly, firmQuoteOnly, nbboPriceCap
    w.integer(0);                                  // auctionStrategy
    w.empty().empty().empty();                     // startingPrice, stockRefPrice, delta
    w.empty().empty();                             // stockRangeLower, stockRangeUpper
    w.boolean(false);                              // overridePercentageConstraints
    w.empty().empty();                             // volatility, volatilityType
    w.empty().empty();                             // deltaNeutralOrderType, deltaNeutralAuxPrice
    w.boolean(false).empty();                      // continuousUpdate, referencePriceType
    w.empty().empty();                             // trailStopPrice, trailingPercent
    w.empty().empty().empty();        // scaleInitLevelSize, scaleSubsLevelSize, scalePriceIncrement
    w.empty().empty().empty();        // scaleTable, activeStartTime, activeStopTime
    w.empty().boolean(false);         // hedgeType, optOutSmartRouting
    w.empty().empty();                // clearingAccount, clearingIntent
    w.boolean(false).boolean(false);  // notHeld, deltaNeutralContract
    w.empty().empty();                // algoStrategy, algoId
    w.boolean(false).empty();         // whatIf, orderMiscOptions
    w.boolean(false);                 // solicited
    w.boolean(false).boolean(false);  // randomizeSize, randomizePrice
    // A count of 0 means no condition entries follow, so the next field is adjustedOrderType.
    w.integer(0);                     // conditions count
    w.empty();                        // adjustedOrderType
    w.empty().empty().empty().empty().empty();  // triggerPrice .. adjustedTrailingAmount
    w.integer(0).empty();                       // adjustableTrailingUnit, extOperator
    w.empty().empty();                          // softDollarTier name, value
    w.empty();                                  // cashQty
    w.empty().empty().empty().empty();          // mifid2 decision maker/algo, execution trader/algo
    w.boolean(false).boolean(false);            // dontUseAutoPriceForHedge, isOmsContainer
    w.boolean(false).empty();                   // discretionaryUpToLimitPrice, usePriceMgmtAlgo
    w.empty().empty();                          // duration, postToAts
    w.boolean(false);                           // autoCancelParent
    w.empty().empty();                          // advancedErrorOverride, manualOrderTime
    if (version >= kCustomerAccount) w.empty();
    if (version >= kProfessionalCustomer) w.boolean(false);
    // The window is half-open: versions 187, 188 and 189 get the pair, and 190 drops it again.
    if (version >= kRfqFields && version < kUndoRfqFields) w.empty().integer(kUnsetInt);
    return w.take();
}

Fields cancel_order(int version, int order_id) {
    using namespace server_version;
    FieldWriter w = message(kCancelOrder);
    w.integer(1).integer(order_id).empty();  // version, orderId, manualOrderCancelTime
    // Uses the same 187..189 window as place_order, with three fields here instead of two.
    if (version >= kRfqFields && version < kUndoRfqFields) w.empty().empty().integer(kUnsetInt);
    return w.take();
}

}  // namespace ostrelin::tws
