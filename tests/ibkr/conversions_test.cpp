/*
 * Tests the conversions from TWS data (account codes, open orders and statuses, positions, summary
 * tags, contracts) into the common types, and the texts that name orders. Each test builds a TWS
 * struct or a case table and compares the mapped fields. The tables show that names must match
 * exactly and case-sensitively, and that an unknown code either passes through unchanged or falls
 * to a default such as DAY or Other("…"). The own client id given to the converters decides
 * whether an order id is shown bare or with its owner.
 */
#include "ibkr/detail/conversions.hpp"

#include <gtest/gtest.h>

#include "ibkr/detail/fetch.hpp"
#include "ibkr/detail/order_identity.hpp"

namespace ostrelin::ibkr {
namespace {

// Only an uppercase "DU" prefix marks a paper account; "du…" and a bare "D" do not. In every case
// the currency is USD and the two optional types are absent.
TEST(AccountFromIbkr, PaperFlagFollowsTheDuPrefix) {
    const std::pair<const char*, bool> cases[] = {
        {"DU12345", true}, {"U12345", false}, {"du12345", false}, {"D", false}};
    for (const auto& [code, paper] : cases) {
        const Account a = account_from_ibkr(code);
        EXPECT_EQ(a.id, code);
        EXPECT_EQ(a.account_code, code);
        EXPECT_EQ(a.currency, "USD");
        EXPECT_EQ(a.paper_money, paper) << code;
        EXPECT_FALSE(a.cash_type || a.trade_asset_types);
    }
}

// Names not in the mapping, including PendingCancel and differently cased ones, are returned
// unchanged, and so is an empty status.
TEST(MapIbkrStatus, ExactNamesMapOthersPassUnchanged) {
    const std::pair<const char*, const char*> cases[] = {{"ApiPending", "PENDING"},
                                                         {"PendingSubmit", "PENDING"},
                                                         {"PreSubmitted", "PENDING"},
                                                         {"Submitted", "WORKING"},
                                                         {"Filled", "FILLED"},
                                                         {"Cancelled", "CANCELLED"},
                                                         {"ApiCancelled", "CANCELLED"},
                                                         {"Inactive", "REJECTED"},
                                                         {"PendingCancel", "PendingCancel"},
                                                         {"cancelled", "cancelled"},
                                                         {"", ""}};
    for (const auto& [tws, common] : cases) EXPECT_EQ(map_ibkr_status(tws), common) << tws;
}

// The client id passed to the converters as the adapter's own; orders from it keep a bare id.
constexpr int kOwnClient = 2001;

// A base order from the own client; each test changes only the fields it checks.
tws::OpenOrder open_order() {
    tws::OpenOrder o;
    o.order_id = 17;
    o.client_id = kOwnClient;
    o.contract = tws::Contract::stock("AAPL");
    o.account = "DU1";
    o.action = "BUY";
    o.total_quantity = 100;
    o.order_type = "LMT";
    o.limit_price = 150.25;
    o.tif = "GTC";
    o.status = "PreSubmitted";
    return o;
}

// With no status, the open order's own status "PreSubmitted" gives PENDING. SSHORT maps to SELL, a
// negative id is kept as it is, and every fill field stays absent.
TEST(OrderFromIbkr, WithoutStatusTakesTheOrderStateAndLeavesFillsAbsent) {
    tws::OpenOrder o = open_order();
    o.order_type = "STP LMT";
    o.action = "SSHORT";
    o.tif = "FOK";
    o.order_id = -3;
    const Order order = order_from_ibkr(o, std::nullopt, kOwnClient);
    EXPECT_EQ(order.type, "STOP_LIMIT");
    EXPECT_EQ(order.side, "SELL");
    // FOK is not among the kept TIF names, so it falls to DAY, in both tif and timeInForce.
    EXPECT_EQ(order.tif, "DAY");
    EXPECT_EQ(order.timeInForce, "DAY");
    EXPECT_EQ(order.status, "PENDING");
    EXPECT_EQ(order.orderId, "-3");
    EXPECT_EQ(order.orderChainId, "-3");
    EXPECT_EQ(order.account, "DU1");
    EXPECT_EQ(order.instrument, "AAPL");
    EXPECT_EQ(order.quantity, 100);
    EXPECT_EQ(order.limitPrice, 150.25);
    EXPECT_FALSE(order.filledQuantity || order.remainingQuantity || order.averagePrice);
    EXPECT_FALSE(order.version || order.finalStatus || order.legs || order.orderCode);
}

// The status record overrides the open order's status. A filled quantity of 0 is still reported,
// but an average price of 0 is left absent.
TEST(OrderFromIbkr, StatusGivesFillsAndAveragePriceOnlyAboveZero) {
    tws::OrderStatus s;
    s.order_id = 17;
    s.status = "Inactive";
    s.filled = 0;
    s.remaining = 100;
    s.avg_fill_price = 0;
    Order order = order_from_ibkr(open_order(), s, kOwnClient);
    EXPECT_EQ(order.status, "REJECTED");
    EXPECT_EQ(order.filledQuantity, 0);
    EXPECT_EQ(order.remainingQuantity, 100);
    EXPECT_FALSE(order.averagePrice);
    EXPECT_EQ(order.tif, "GTC");

    s.status = "Filled";
    s.filled = 100;
    s.remaining = 0;
    s.avg_fill_price = 150.1;
    order = order_from_ibkr(open_order(), s, kOwnClient);
    EXPECT_EQ(order.status, "FILLED");
    EXPECT_EQ(order.averagePrice, 150.1);
}

// The first two numbers give the text "client:order" for another client's order. An order id of 0
// gives "perm <permId>", even for the own client. names_order_elsewhere is true for every text
// except a bare own id.
TEST(OrderIdText, OwnOrdersKeepTheirIdOthersSayWhoseTheyAre) {
    struct Case {
        OrderIdentity identity;
        const char* text;
        bool elsewhere;
    };
    const Case cases[] = {
        {{kOwnClient, 17, 99}, "17", false},
        {{kOwnClient, -3, 0}, "-3", false},
        {{7, 17, 99}, "7:17", true},
        {{0, -5, 99}, "0:-5", true},
        {{0, 0, 3000000001}, "perm 3000000001", true},
        {{kOwnClient, 0, 42}, "perm 42", true},
    };
    for (const auto& c : cases) {
        const std::string text = order_id_text(c.identity, kOwnClient);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(names_order_elsewhere(text), c.elsewhere) << text;
    }
    // The same text fills both orderId and orderChainId.
    tws::OpenOrder other = open_order();
    other.client_id = 7;
    const Order order = order_from_ibkr(other, std::nullopt, kOwnClient);
    EXPECT_EQ(order.orderId, "7:17");
    EXPECT_EQ(order.orderChainId, "7:17");
}

// Without its order, Inactive stays "Inactive" instead of becoming REJECTED; the other statuses
// map as in map_ibkr_status.
TEST(StatusAloneText, AStatusWithoutItsOrderIsNoRejection) {
    const std::pair<const char*, const char*> cases[] = {{"Inactive", "Inactive"},
                                                         {"Cancelled", "CANCELLED"},
                                                         {"ApiCancelled", "CANCELLED"},
                                                         {"Submitted", "WORKING"},
                                                         {"PendingCancel", "PendingCancel"}};
    for (const auto& [tws, shown] : cases) EXPECT_EQ(status_alone_text(tws), shown) << tws;
}

// The request leaves its type at the default, which produces LIMIT. The given id fills both id
// fields, and GTC fills both TIF fields.
TEST(OrderFromRequest, AnOrderAsItWasSent) {
    const OrderRequest limit{.account_id = "DU2",
                             .symbol = "MSFT",
                             .side = OrderSide::Sell,
                             .quantity = 3,
                             .limit_price = 418.48,
                             .time_in_force = TimeInForce::Gtc};
    Order expected;
    expected.account = "DU2";
    expected.orderId = "101";
    expected.orderChainId = "101";
    expected.type = "LIMIT";
    expected.instrument = "MSFT";
    expected.side = "SELL";
    expected.tif = "GTC";
    expected.timeInForce = "GTC";
    expected.quantity = 3;
    expected.limitPrice = 418.48;
    EXPECT_EQ(order_from_request(limit, "101"), expected);

    OrderRequest market = limit;
    market.type = OrderType::Market;
    // A market order drops the limit price even though the request still carries one.
    EXPECT_FALSE(order_from_request(market, "101").limitPrice) << "a market order has no price";
}

// A lower-case "mkt" passes through unchanged, and OPG is shown as DAY.
TEST(OrderFromIbkr, TypeAndTifTexts) {
    const std::pair<const char*, const char*> types[] = {
        {"MKT", "MARKET"},         {"LMT", "LIMIT"},   {"STP", "STOP"},
        {"STP LMT", "STOP_LIMIT"}, {"TRAIL", "TRAIL"}, {"mkt", "mkt"}};
    for (const auto& [tws, common] : types) {
        tws::OpenOrder o = open_order();
        o.order_type = tws;
        EXPECT_EQ(order_from_ibkr(o, std::nullopt, kOwnClient).type, common);
    }
    const std::pair<const char*, const char*> tifs[] = {
        {"GTC", "GTC"}, {"IOC", "IOC"}, {"GTD", "GTD"}, {"DAY", "DAY"}, {"OPG", "DAY"}};
    for (const auto& [tws, common] : tifs) {
        tws::OpenOrder o = open_order();
        o.tif = tws;
        EXPECT_EQ(order_from_ibkr(o, std::nullopt, kOwnClient).tif, common);
    }
}

// uid is "account-conId" and the key is {conId text, symbol}. Cost is |−100| × 12.5 = 1250,
// positive for a short.
TEST(PositionFromIbkr, ShortPositionCostIsPositive) {
    tws::PositionRow row{0, "DU1", tws::Contract::stock("MSFT"), -100, 12.5};
    row.contract.con_id = 272093;
    const Position p = position_from_ibkr(row);
    EXPECT_EQ(p.uid, "DU1-272093");
    EXPECT_EQ(p.accountId, "DU1");
    EXPECT_EQ(p.positionKey, (PositionKey{"272093", "MSFT"}));
    EXPECT_EQ(p.quantity, -100);
    EXPECT_EQ(p.cost, 1250);
    EXPECT_EQ(p.costBasis, 12.5);
    EXPECT_EQ(p.symbol, "MSFT");
    EXPECT_FALSE(p.openCost || p.marginRate || p.time || p.userLogin);
}

// An empty list gives no metrics, but any non-empty list gives metrics, even if all of them are
// empty. Tags 1–8 fill the first eight fields and RealizedPnL fills the tenth; SettledCash and
// Leverage fill nothing.
TEST(MetricsFromSummary, TagsFillTheirFieldsAndNothingElse) {
    EXPECT_EQ(metrics_from_summary({}), std::nullopt);
    const auto m = metrics_from_summary({{"AvailableFunds", 1},
                                         {"UnrealizedPnL", 2},
                                         {"EquityWithLoanValue", 3},
                                         {"InitMarginReq", 4},
                                         {"MaintMarginReq", 5},
                                         {"NetLiquidation", 6},
                                         {"TotalCashValue", 7},
                                         {"BuyingPower", 8},
                                         {"RealizedPnL", 9},
                                         {"SettledCash", 10},
                                         {"Leverage", 11}});
    ASSERT_TRUE(m);
    const AccountMetrics expected{1,           2, 3, 4, 5, 6, 7, 8, std::nullopt, 9, std::nullopt,
                                  std::nullopt};
    EXPECT_EQ(*m, expected);
    const auto only_other = metrics_from_summary({{"Leverage", 1}});
    ASSERT_TRUE(only_other);
    EXPECT_EQ(*only_other, AccountMetrics{});
}

// Unknown or lower-case codes, including an empty one, become Other("code").
TEST(SecurityTypeName, KnownCodesAndOther) {
    const std::pair<const char*, const char*> cases[] = {
        {"STK", "Stock"},          {"OPT", "Option"},        {"FUT", "Future"},
        {"IND", "Index"},          {"FOP", "FuturesOption"}, {"CASH", "ForexPair"},
        {"BAG", "Spread"},         {"WAR", "Warrant"},       {"BOND", "Bond"},
        {"CMDTY", "Commodity"},    {"NEWS", "News"},         {"FUND", "MutualFund"},
        {"CRYPTO", "Crypto"},      {"CFD", "CFD"},           {"IOPT", "Other(\"IOPT\")"},
        {"stk", "Other(\"stk\")"}, {"", "Other(\"\")"}};
    for (const auto& [code, name] : cases) EXPECT_EQ(security_type_name(code), name);
}

// The exchange is SMART although the primary exchange is NASDAQ, and an empty description is
// absent rather than "".
TEST(SymbolMatchFromIbkr, ExchangeIsSmartAndEmptyDescriptionAbsent) {
    tws::ContractDescription d;
    d.contract.con_id = 265598;
    d.contract.symbol = "AAPL";
    d.contract.sec_type = "STK";
    d.contract.primary_exchange = "NASDAQ";
    SymbolMatch m = symbol_match_from_ibkr(d);
    EXPECT_EQ(m, (SymbolMatch{"265598", "AAPL", std::nullopt, "Stock", "Exchange(\"SMART\")",
                              std::nullopt}));
    d.contract.description = "APPLE INC";
    EXPECT_EQ(symbol_match_from_ibkr(d).description, "APPLE INC");
}

// long_name fills the description; once it is cleared the contract's description is used, and with
// both empty the description is "" rather than absent. A min_tick of 0 gives no price increment,
// hours are joined with "; ", and a multiplier is read only when its whole text is a number, so
// "100x" gives none.
TEST(InstrumentFromIbkr, DescriptionTickMultiplierAndHours) {
    tws::ContractDetails d;
    d.contract = tws::Contract::stock("AAPL");
    d.contract.con_id = 265598;
    d.long_name = "APPLE INC";
    d.min_tick = 0.01;
    d.trading_hours = {"A", "B"};
    Instrument i = instrument_from_ibkr(d);
    EXPECT_EQ(i.id, "265598");
    EXPECT_EQ(i.symbol, "AAPL");
    EXPECT_EQ(i.description, "APPLE INC");
    EXPECT_EQ(i.type, "Stock");
    EXPECT_EQ(i.currency, "USD");
    EXPECT_EQ(i.priceIncrement, 0.01);
    EXPECT_EQ(i.tradingHours, "A; B");
    EXPECT_FALSE(i.multiplier || i.subtype || i.precision || i.lotSize || i.open);

    d.contract.description = "Apple";
    d.min_tick = 0;
    d.long_name.clear();
    d.trading_hours.clear();
    d.contract.multiplier = "100";
    i = instrument_from_ibkr(d);
    EXPECT_EQ(i.description, "Apple");
    EXPECT_FALSE(i.priceIncrement);
    EXPECT_FALSE(i.tradingHours);
    EXPECT_EQ(i.multiplier, 100.0);

    d.contract.description.clear();
    EXPECT_EQ(instrument_from_ibkr(d).description, "");
    for (const char* text : {"", "abc", "100x"}) {
        d.contract.multiplier = text;
        EXPECT_FALSE(instrument_from_ibkr(d).multiplier) << text;
    }
}

// The constant must split into exactly 30 comma-separated tags with no spaces, from AccountType to
// $LEDGER:ALL.
TEST(AccountSummaryTags, ThirtyTagsWithoutBlanks) {
    std::vector<std::string> tags;
    std::string_view rest = ACCOUNT_SUMMARY_TAGS;
    // Each pass keeps the text up to the next comma. The last piece has no comma, so substr takes
    // the rest and npos ends the loop after it is added.
    for (auto comma = rest.find(',');; comma = rest.find(',')) {
        tags.emplace_back(rest.substr(0, comma));
        if (comma == rest.npos) break;
        rest.remove_prefix(comma + 1);
    }
    ASSERT_EQ(tags.size(), 30u);
    EXPECT_EQ(tags[0], "AccountType");
    EXPECT_EQ(tags[14], "AvailableFunds");
    EXPECT_EQ(tags[29], "$LEDGER:ALL");
    EXPECT_EQ(ACCOUNT_SUMMARY_TAGS.find(' '), std::string_view::npos);
}

}  // namespace
}  // namespace ostrelin::ibkr
