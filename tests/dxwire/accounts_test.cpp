/*
 * Tests the readers that turn JSON account, metrics and position messages into structs, returning
 * either the value or an error string. Each struct is read from an object by field name or from an
 * array by position, and unknown fields are ignored. Account ids are kept as the raw JSON value.
 * Wrong types, a missing id and arrays of the wrong length give errors that name what was
 * expected.
 */
#include "dxtrade/wire/accounts.hpp"

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// The current account is an object with a numeric id and an unknown field. The second available
// account is the array form, read by position into the six fields. Ids stay as received: 12345
// remains a JSON number.
TEST(AccountsBody, ReadsBothFormsWithIdsAsReceived) {
    const auto body = read_accounts_body(json::parse(R"({
        "currentAccount": {"id": 12345, "accountCode": "ACC", "paperMoney": true,
                           "tradeAssetTypes": ["STOCK", "ETF"], "extra": 1},
        "availableAccounts": [{"id": "A2"}, ["A3", "C3", false, "CASH", null, "USD"]]})"));
    ASSERT_TRUE(body.has_value()) << body.error();
    ASSERT_TRUE(body->currentAccount.has_value());
    EXPECT_EQ(body->currentAccount->id, json(12345));
    EXPECT_EQ(body->currentAccount->paperMoney, true);
    EXPECT_EQ(body->currentAccount->tradeAssetTypes, (std::vector<std::string>{"STOCK", "ETF"}));
    ASSERT_EQ(body->availableAccounts.size(), 2u);
    EXPECT_EQ(body->availableAccounts[0].id, json("A2"));
    const DxTradeAccount expected{json("A3"), "C3", false, "CASH", std::nullopt, "USD"};
    EXPECT_EQ(body->availableAccounts[1], expected);

    // An empty object, a null currentAccount and a one-element array holding null all read as an
    // empty body.
    EXPECT_EQ(read_accounts_body(json::object()).value(), AccountsBody{});
    EXPECT_EQ(read_accounts_body(json::parse(R"({"currentAccount": null})")).value(),
              AccountsBody{});
    EXPECT_EQ(read_accounts_body(json::parse("[null]")).value(), AccountsBody{});
    // An account id may be any value, null included.
    EXPECT_EQ(DxTradeAccount::from_value(json::parse(R"({"id": null})")).value().id, json());
}

TEST(AccountsBody, Failures) {
    // Each case gives a body and the exact error message expected. Null is refused where a list or
    // an account is needed. id is the field reported missing. A field of the wrong type fails the
    // whole read.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "invalid length 0, expected struct AccountsBody with 2 elements"},
        {R"({"availableAccounts": null})", "invalid type: null, expected a sequence"},
        {R"({"availableAccounts": [null]})", "invalid type: null, expected struct DxTradeAccount"},
        {R"({"availableAccounts": [{"accountCode": "X"}]})", "missing field `id`"},
        {R"({"currentAccount": []})",
         "invalid length 0, expected struct DxTradeAccount with 6 elements"},
        {R"({"currentAccount": {"id": 1, "paperMoney": "yes"}})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"currentAccount": {"id": 1, "tradeAssetTypes": ["STOCK", 3]}})",
         "invalid type: integer `3`, expected a string"},
        {R"({"currentAccount": {"id": 1, "currency": 840}})",
         "invalid type: integer `840`, expected a string"},
        {R"("x")", "invalid type: string \"x\", expected struct AccountsBody"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        const auto read = read_accounts_body(json::parse(body));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), error);
    }
}

// Only a string accountId gives an id. A number, null, a missing key, an array or a null body all
// give an empty id.
TEST(AccountSwitched, OnlyAStringAccountIdCounts) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"accountId": "A7"})", "A7"},
        {R"({"accountId": 5})", ""},
        {R"({"accountId": null})", ""},
        {"{}", ""},
        {R"(["A7"])", ""},
        {"null", ""},
    };
    for (const auto& [body, id] : cases) EXPECT_EQ(read_account_switched_id(json::parse(body)), id);
}

TEST(AccountMetrics, ReadsAndFails) {
    // The null dayNetPl reads as absent, so expected leaves it unset, and the integer 1000 reads
    // into a double.
    const auto body = read_account_metrics_body(
        json::parse(R"({"allMetrics": {"equity": 1000, "openPl": -2.5, "dayNetPl": null}})"));
    ASSERT_TRUE(body.has_value()) << body.error();
    AccountMetrics expected;
    expected.equity = 1000.0;
    expected.openPl = -2.5;
    EXPECT_EQ(body->allMetrics, expected);
    EXPECT_EQ(read_account_metrics_body(json::parse(R"({"allMetrics": null})")).value().allMetrics,
              std::nullopt);
    EXPECT_EQ(read_account_metrics_body(json::object()).value().allMetrics, std::nullopt);
    // In the array form openPl is the second field, so [1, 2] gives openPl 2.0.
    EXPECT_EQ(read_account_metrics(json::parse("[1, 2]")).value()->openPl, 2.0);

    // read_account_metrics reads the metrics struct itself, while read_account_metrics_body reads
    // the object that wraps it.
    EXPECT_EQ(read_account_metrics(json("x")).error(),
              "invalid type: string \"x\", expected struct AccountMetrics");
    EXPECT_EQ(read_account_metrics_body(json::parse(R"({"allMetrics": 5})")).error(),
              "invalid type: integer `5`, expected struct AccountMetrics");
    // Metric values must be JSON numbers; the string "1" is refused.
    EXPECT_EQ(read_account_metrics_body(json::parse(R"({"allMetrics": {"equity": "1"}})")).error(),
              "invalid type: string \"1\", expected f64");
}

TEST(Positions, ReadsStrictNumbersAndLenientKey) {
    // quantity -10 reads as a double and time as an integer. The key's numeric instrumentId 77 is
    // kept as the string "77". takeProfit is kept as raw JSON text and the null stopLoss reads as
    // absent. The array form gives P2, account A1, no key and quantity 1.5.
    const auto positions = read_positions(json::parse(R"([
        {"uid": "P1", "positionKey": {"instrumentId": 77, "positionCode": "PC"},
         "quantity": -10, "time": 5, "takeProfit": {"price": 1}, "stopLoss": null},
        ["P2", "A1", null, 1.5]])"));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 2u);
    EXPECT_EQ((*positions)[0].positionKey, (PositionKey{"77", "PC"}));
    EXPECT_EQ((*positions)[0].quantity, -10.0);
    EXPECT_EQ(json::parse((*positions)[0].takeProfit.value().text()),
              json::parse(R"({"price": 1})"));
    EXPECT_EQ((*positions)[0].stopLoss, std::nullopt);
    EXPECT_EQ((*positions)[1].accountId, "A1");
    EXPECT_EQ((*positions)[1].positionKey, std::nullopt);
    EXPECT_EQ((*positions)[1].quantity, 1.5);

    // Outside instrumentId the numbers are strict: a string quantity, a fractional time, a string
    // key and a numeric positionCode are all refused.
    const std::pair<const char*, const char*> failures[] = {
        {R"([{"quantity": "10"}])", "invalid type: string \"10\", expected f64"},
        {R"([{"time": 1.5}])", "invalid type: floating point `1.5`, expected i64"},
        {R"([{"positionKey": "K"}])", "invalid type: string \"K\", expected struct PositionKey"},
        {R"([{"positionKey": {"positionCode": 3}}])",
         "invalid type: integer `3`, expected a string"},
    };
    for (const auto& [body, error] : failures) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_positions(json::parse(body)).error(), error);
    }
    // A null key is read as no key, not as an error.
    EXPECT_EQ(read_position_key(nullptr).value(), std::nullopt);
}

}  // namespace
}  // namespace ostrelin::dxtrade
