/*
 * Checks the TWS request builders. Each builder returns a Fields list of text values whose first
 * entry is the message code, and the layout depends on the server version passed in. The
 * place-order test builds its expected list from one full version-176 layout and edits it for
 * later versions. It then compares the lists position by position, so a failure names the field.
 * The other tests pin whole short layouts and the version-free number_text form.
 */
#include "tws/detail/requests.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tws/detail/fields.hpp"

namespace ostrelin::tws {
namespace {

// Empty field, kept to one letter so the long layouts line up in columns.
const std::string E;

// A LMT BUY of 100 AAPL at 150.25, DAY, for DU1234567, as order 17 at version 176.
Fields expected_place_order_176() {
    return {"3", "17", "0", "AAPL", "STK", E,     E,     E,        E,   "SMART", E,   "USD",
            E,   E,    E,   E,      "BUY", "100", "LMT", "150.25", E,   "DAY",   E,   "DU1234567",
            E,   "0",  E,   "1",    "0",   "0",   "0",   "0",      "0", "0",     "0", E,
            "0", E,    E,   E,      E,     E,     E,  // faGroup, faMethod, faPercentage, faProfile
            E,   "0",  E,   "-1",   "0",   E,     E,     "0",      E,   E,       "0", "0",
            E,   "0",  E,   E,      E,     E,     E,     "0",      E,   E,       E,   E,
            "0", E,    E,   E,      E,     E,     E,     E,        E,   E,       E,   "0",
            E,   E,    "0", "0",    E,     E,     "0",   E,        "0", "0",     "0", "0",
            E,   E,    E,   E,      E,     E,     "0",   E,        E,   E,       E,   E,
            E,   E,    E,   "0",    "0",   "0",   E,     E,        E,   "0",     E,   E};
}

// Position of the last of the four fa fields in the version-176 list: three rows of twelve plus
// seven entries put faGroup through faProfile at 39 to 42.
constexpr std::size_t kFaProfileIndex = 42;

// Edits run in ascending version order, so the erase at 177 happens before anything is appended;
// for example, version 187 gives 115 - 1 + 1 + 1 + 2 = 118 fields.
Fields expected_place_order(int version) {
    Fields f = expected_place_order_176();
    if (version >= 177) f.erase(f.begin() + kFaProfileIndex);
    if (version >= 183) f.push_back(E);    // customerAccount
    if (version >= 184) f.push_back("0");  // professionalCustomer
    if (version >= 187) f.insert(f.end(), {E, "2147483647"});
    return f;
}

TEST(Requests, PlaceOrderCarriesEveryFieldByPositionForTheVersion) {
    const StockOrder order{"BUY", 100, "LMT", 150.25, "DAY", "DU1234567"};
    // Version 178 lies between the erase and the first append (114 fields); checking the size with
    // ASSERT first keeps the loop from indexing past a short list.
    for (auto [version, count] : {std::pair{176, 115u}, {178, 114u}, {187, 118u}}) {
        const Fields sent = place_order(version, 17, Contract::stock("AAPL"), order);
        ASSERT_EQ(sent.size(), count) << "version " << version;
        const Fields expected = expected_place_order(version);
        ASSERT_EQ(expected.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(sent[i], expected[i]) << "field " << i << " at version " << version;
    }
}

// Positions 16 to 23 hold action, quantity, order type, limit price, time in force and account, as
// in the expected layout; a missing limit price becomes an empty field and a fractional negative
// quantity is written as its shortest decimal.
TEST(Requests, MarketOrderLeavesTheLimitPriceEmptyAndKeepsQuantityText) {
    const Fields sent = place_order(187, 5, Contract::stock("MSFT"),
                                    {"SELL", -2.5, "MKT", std::nullopt, "IOC", ""});
    EXPECT_EQ(sent[16], "SELL");
    EXPECT_EQ(sent[17], "-2.5");
    EXPECT_EQ(sent[18], "MKT");
    EXPECT_EQ(sent[19], "");
    EXPECT_EQ(sent[21], "IOC");
    EXPECT_EQ(sent[23], "");
}

TEST(Requests, CancelOrderLayoutByVersion) {
    EXPECT_EQ(cancel_order(178, 42), (Fields{"4", "1", "42", ""}));
    EXPECT_EQ(cancel_order(187, 42), (Fields{"4", "1", "42", "", "", "", "2147483647"}));
}

TEST(Requests, StartApiMatchesTheDocumentedBytes) {
    EXPECT_EQ(start_api(7), (Fields{"71", "2", "7", ""}));
}

TEST(Requests, SubscriptionRequestsAndTheirCancels) {
    EXPECT_EQ(request_positions(5, "DU1"), (Fields{"74", "1", "5", "DU1", ""}));
    EXPECT_EQ(cancel_positions(5), (Fields{"75", "1", "5"}));
    EXPECT_EQ(request_all_open_orders(), (Fields{"16", "1"}));
    EXPECT_EQ(request_managed_accounts(), (Fields{"17", "1"}));
    EXPECT_EQ(request_account_summary(9, "All", "NetLiquidation,$LEDGER:ALL"),
              (Fields{"62", "1", "9", "All", "NetLiquidation,$LEDGER:ALL"}));
    EXPECT_EQ(cancel_account_summary(9), (Fields{"63", "1", "9"}));
    // request_pnl returns an optional, which holds the fields at 176 and is empty at 126, so the
    // last check sees it as false.
    EXPECT_EQ(*request_pnl(176, 4, "DU1", ""), (Fields{"92", "4", "DU1", ""}));
    EXPECT_EQ(cancel_pnl(4), (Fields{"93", "4"}));
    EXPECT_EQ(request_matching_symbols(3, "AAP"), (Fields{"81", "3", "AAP"}));
    EXPECT_FALSE(request_pnl(126, 4, "DU1", ""));
}

TEST(Requests, ContractDetailsOfAStock) {
    EXPECT_EQ(request_contract_details(176, 8, Contract::stock("AAPL")),
              (Fields{"9", "8", "8", "0", "AAPL", "STK", "", "", "", "", "SMART", "", "USD", "", "",
                      "0", "", "", ""}));
}

// Unlike the debug float form, large and tiny values are written as full decimals with no
// exponent, and whole numbers carry no ".0".
TEST(NumberText, ShortestRoundTripWithoutExponent) {
    const std::pair<double, const char*> cases[] = {
        {150.25, "150.25"},     {100, "100"},   {0.1, "0.1"}, {1e16, "10000000000000000"},
        {1.5e-7, "0.00000015"}, {-2.5, "-2.5"}, {0, "0"}};
    for (auto [value, text] : cases) EXPECT_EQ(number_text(value), text);
}

}  // namespace
}  // namespace ostrelin::tws
