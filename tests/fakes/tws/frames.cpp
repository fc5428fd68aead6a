/*
 * Builds the field lists of the messages the fake gateway sends, and splits a received payload
 * back into fields. Each builder returns a plain vector of strings that frame() later
 * length-prefixes and NUL-terminates. Builders that take a server version add or drop fields at
 * fixed thresholds, so a frame's layout follows the version the handshake announced; the others
 * have one fixed layout. place_order_field_count gives the field count a client's placeOrder frame
 * carries at a version.
 */
#include "fakes/tws/frames.hpp"

namespace ostrelin::fake {

// Each NUL ends a field, so a NUL-terminated payload yields no extra empty field at its end:
// "a\0\0b\0" gives "a", "", "b". A payload without a final NUL keeps its last piece as a field,
// and an empty payload gives no fields.
Fields split_payload(std::string_view payload) {
    Fields fields;
    while (!payload.empty()) {
        const auto end = payload.find('\0');
        fields.emplace_back(payload.substr(0, end));
        // npos means the last piece had no terminator; remove_prefix(npos + 1) would wrap to
        // remove_prefix(0) and loop forever, so the loop stops here.
        if (end == std::string_view::npos) break;
        payload.remove_prefix(end + 1);
    }
    return fields;
}

Fields server_hello(int version, std::string connection_time) {
    return {std::to_string(version), std::move(connection_time)};
}

Fields managed_accounts(const std::vector<std::string>& accounts) {
    std::string list;
    // The comma goes before every account but the first, so {"A","B"} gives "A,B" and an empty
    // vector gives an empty field.
    for (const auto& a : accounts) list += (list.empty() ? "" : ",") + a;
    return {"15", "1", list};
}

Fields next_valid_id(int order_id) { return {"9", "1", std::to_string(order_id)}; }

Fields error_message(int id, int code, std::string text) {
    // The text is followed by one empty field, making six fields in all.
    return {"4", "2", std::to_string(id), std::to_string(code), std::move(text), ""};
}

Fields open_order(int version, const StockOrder& o) {
    const std::string U = kUnsetDouble;
    const std::string I = "2147483647";
    // Fields are in wire order; one field added or dropped here shifts every later field of the
    // frame.
    Fields f = {"5", std::to_string(o.order_id),
                // contract
                std::to_string(o.con_id), o.symbol, "STK", "", "0", "", "", "SMART", "USD",
                o.symbol, "NMS",
                // action .. goodAfterTime
                o.action, o.quantity, o.order_type, o.limit_price, "0.0", o.tif, "", o.account, "",
                "0", "", std::to_string(o.client_id), std::to_string(o.perm_id), "0", "0", "0", "",
                // sharesAllocation, FA group/method/percentage
                "", "", "", ""};
    if (version < 177) f.push_back("");  // faProfile
    // The same at every version; o.status is the only value taken from the order, the rest are
    // zeros, blanks and unset markers.
    const Fields rest = {
        "",                                   // modelCode
        "",  "",       "",     "",            // goodTillDate, rule80A, percentOffset, settlingFirm
        "0", "",       "-1",                  // shortSaleSlot, designatedLocation, exemptCode
        "0",                                  // auctionStrategy
        U,   U,        U,      U,   U,        // startingPrice .. stockRangeUpper
        "0", "0",      "0",    "0", "", "3",  // displaySize .. ocaType
        "0", "0",      U,                     // eTradeOnly, firmQuoteOnly, nbboPriceCap
        "0", "0",                             // parentId, triggerMethod
        U,   "0",      "None", U,  // volatility, volatilityType, deltaNeutralOrderType, auxPrice
        "0", "",       "",     "",  "", "0", "0", "",  // delta-neutral details for "None"
        "0", "0",                                      // continuousUpdate, referencePriceType
        U,   U,                                        // trailStopPrice, trailingPercent
        U,   I,                                        // basisPoints, basisPointsType
        "",  "0",      "0",  // comboLegsDescrip, comboLegs, orderComboLegs
        "0",                 // smartComboRoutingParams
        I,   I,        U,    // scale sizes, scalePriceIncrement
        "",                  // hedgeType
        "0",                 // optOutSmartRouting
        "",  "",             // clearingAccount, clearingIntent
        "0",                 // notHeld
        "0",                 // deltaNeutralContract
        "",                  // algoStrategy
        "0",                 // solicited
        "0", o.status,       // whatIf, order state status
        U,   U,        U,      U,   U,  U,   U,   U,   U,  // margins before, change, after
        U,   U,        U,      "",                         // commissions and currency
        "",                                                // warningText
        "0", "0",                                          // randomizeSize, randomizePrice
        "0",                                               // conditions
        "",  U,        U,      U,   U,  U,   U,   "0",     // adjusted order fields
        "",  "",       "",                                 // softDollarTier
        U,                                                 // cashQty
        "0", "0",      "0",    "",      // dontUseAutoPriceForHedge .. usePriceMgmtAlgo
        I,   I,        "0",             // duration, postToAts, autoCancelParent
        I,   I,        U,      U,   U,  // minTradeQty .. midOffsetAtHalf
    };
    f.insert(f.end(), rest.begin(), rest.end());
    // The version steps add up: at 185 all three trailing fields are present, at 183 only
    // customerAccount.
    if (version >= 183) f.push_back("");   // customerAccount
    if (version >= 184) f.push_back("0");  // professionalCustomer
    if (version >= 185) f.push_back("");   // bondAccruedInterest
    return f;
}

Fields open_order_end() { return {"53", "1"}; }

Fields order_status(const StockOrder& o, std::string status, std::string filled,
                    std::string remaining, std::string avg_fill_price) {
    // avg_fill_price fills two slots, so it is copied rather than moved; each other string is used
    // once and moved.
    return {"3",
            std::to_string(o.order_id),
            std::move(status),
            std::move(filled),
            std::move(remaining),
            avg_fill_price,
            std::to_string(o.perm_id),
            "0",
            avg_fill_price,
            std::to_string(o.client_id),
            "",
            "0"};
}

Fields exec_details(int version, const StockOrder& o, std::string exec_id, std::string shares,
                    std::string price) {
    // The side text comes from the action: "BUY" gives "BOT", and any other action gives "SLD".
    // shares and price each fill two slots, so they are copied.
    Fields f = {"11",
                "-1",
                std::to_string(o.order_id),
                std::to_string(o.con_id),
                o.symbol,
                "STK",
                "",
                "0",
                "",
                "",
                "ISLAND",
                "USD",
                o.symbol,
                "NMS",
                std::move(exec_id),
                "20261215 09:31:00 US/Eastern",
                o.account,
                "ISLAND",
                o.action == "BUY" ? "BOT" : "SLD",
                shares,
                price,
                std::to_string(o.perm_id),
                std::to_string(o.client_id),
                "0",
                shares,
                price,
                "",
                "",
                "",
                "",
                "1"};
    // One more trailing field from version 178 on.
    if (version >= 178) f.push_back("0");
    return f;
}

Fields commission_report(std::string exec_id, std::string commission) {
    // Everything after the commission is fixed: USD, two unset doubles and an empty field.
    return {"59",  "1",          std::move(exec_id), std::move(commission),
            "USD", kUnsetDouble, kUnsetDouble,       ""};
}

Fields position(int req_id, std::string account, int con_id, std::string symbol,
                std::string quantity, std::string avg_cost) {
    // symbol fills two slots and is copied; the exchange, currency and other contract fields are
    // fixed.
    return {"71",
            "1",
            std::to_string(req_id),
            std::move(account),
            std::to_string(con_id),
            symbol,
            "STK",
            "",
            "0.0",
            "",
            "",
            "NASDAQ",
            "USD",
            symbol,
            "NMS",
            std::move(quantity),
            std::move(avg_cost),
            ""};
}

Fields position_end(int req_id) { return {"72", "1", std::to_string(req_id)}; }

Fields account_summary(int req_id, std::string account, std::string tag, std::string value,
                       std::string currency) {
    return {"63",
            "1",
            std::to_string(req_id),
            std::move(account),
            std::move(tag),
            std::move(value),
            std::move(currency)};
}

Fields account_summary_end(int req_id) { return {"64", "1", std::to_string(req_id)}; }

// Unlike most builders, no "1" field sits between the code and the request id.
Fields pnl(int req_id, std::string daily, std::string unrealized, std::string realized) {
    return {"94", std::to_string(req_id), std::move(daily), std::move(unrealized),
            std::move(realized)};
}

Fields symbol_samples(int req_id, const std::vector<SymbolSample>& samples) {
    // The sample count leads, and inside each sample the derivative-type count comes before the
    // types, so a reader knows how many to take: one sample with types {"OPT","WAR"} adds 6 + 2 +
    // 2 = 10 fields, 13 in all.
    Fields f = {"79", std::to_string(req_id), std::to_string(samples.size())};
    for (const auto& s : samples) {
        f.insert(f.end(), {std::to_string(s.con_id), s.symbol, s.sec_type, s.primary_exchange,
                           s.currency, std::to_string(s.derivative_types.size())});
        f.insert(f.end(), s.derivative_types.begin(), s.derivative_types.end());
        // Each sample ends with its description and an empty field.
        f.insert(f.end(), {s.description, ""});
    }
    return f;
}

Fields contract_data(int version, int req_id, const StockDetails& d) {
    // Layout by version: a five-field head, lastTradeDate from 182, a fixed block of 37, 17 empty
    // fields only for FUND from 179, and one trailing field from 186. At 187 a STK contract gives
    // 5 + 1 + 37 + 1 = 44 fields and a FUND contract 61; at 178 a STK contract gives 42.
    Fields f = {"10", std::to_string(req_id), d.symbol, d.sec_type, ""};
    if (version >= 182) f.push_back("");  // lastTradeDate
    const Fields rest = {"0",
                         "",
                         "SMART",
                         "USD",
                         d.symbol,
                         "NMS",
                         "NMS",
                         std::to_string(d.con_id),
                         d.min_tick,
                         "",
                         "ACTIVETIM,AD,ALERT,LMT,MKT,STP",
                         "SMART,NASDAQ,NYSE",
                         "1",
                         "0",
                         d.long_name,
                         "NASDAQ",
                         "",
                         "Technology",
                         "Computers",
                         "Computers",
                         "US/Eastern",
                         d.trading_hours,
                         "20261215:0930-20261215:1600",
                         "",
                         "",
                         "1",
                         "ISIN",
                         "US0378331005",
                         "1",
                         "",
                         "",
                         "26,26,26",
                         "",
                         "COMMON",
                         "1",
                         "1",
                         "100"};
    f.insert(f.end(), rest.begin(), rest.end());
    if (version >= 179 && d.sec_type == "FUND") f.insert(f.end(), 17, "");
    if (version >= 186) f.push_back("0");
    return f;
}

Fields contract_data_end(int req_id) { return {"52", "1", std::to_string(req_id)}; }

// Starts at 115 below version 177 and 114 from it, adds one at 183 and one at 184, and adds two
// only for 187 through 189: 176 gives 115, 184 gives 116, 187 gives 118, and 190 drops back to
// 116.
std::size_t place_order_field_count(int version) {
    std::size_t count = version < 177 ? 115 : 114;
    if (version >= 183) ++count;
    if (version >= 184) ++count;
    if (version >= 187 && version < 190) count += 2;
    return count;
}

}  // namespace ostrelin::fake
