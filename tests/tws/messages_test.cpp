/*
 * Tests decode_message, which turns the fields of one frame into a variant of typed messages, for
 * a given server version. Most inputs come from the fake frame builders, which lay out fields per
 * version so that each branch in the decoder is reached. Numbers pass through parse_number, and
 * the tests pin down how it treats range edges, NaN and the values TWS uses for "not set".
 * Failures are returned as errors whose messages name the message kind or the bad text.
 */
#include "tws/detail/messages.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/tws/frames.hpp"
#include "tws/detail/frame.hpp"
#include "tws/numbers.hpp"

namespace ostrelin::tws {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

template <class T>
T decode_as(const Fields& fields, int version = 187) {
    auto message = decode_message(fields, version);
    EXPECT_TRUE(message) << (message ? "" : message.error().message());
    // On an error or a different alternative, it records a failure and returns a default T, so the
    // caller's checks still run and report field by field.
    if (!message || !std::holds_alternative<T>(*message)) {
        ADD_FAILURE() << "decoded another message kind";
        return T{};
    }
    return std::get<T>(*message);
}

TEST(Messages, DecodesAPositionRowOfARequest) {
    static constexpr char kFrame[] =
        "71\0001\0005\0ACCOUNT_ID\000265598\0AAPL\0STK\0\0000.0\0\0\0NASDAQ\0USD\0AAPL\0NMS\0"
        "-110\000201.8829709\0\0";
    // sizeof - 1 drops only the literal's own terminator, so the NUL ending the last field stays
    // in the payload.
    const std::string payload(kFrame, sizeof kFrame - 1);
    const auto row = decode_as<PositionRow>(split_fields(payload));
    EXPECT_EQ(row.req_id, 5);
    EXPECT_EQ(row.account, "ACCOUNT_ID");
    EXPECT_EQ(row.contract.con_id, 265598);
    EXPECT_EQ(row.contract.symbol, "AAPL");
    EXPECT_EQ(row.contract.sec_type, "STK");
    EXPECT_EQ(row.contract.exchange, "NASDAQ");
    EXPECT_EQ(row.contract.currency, "USD");
    EXPECT_EQ(row.contract.trading_class, "NMS");
    EXPECT_EQ(row.position, -110);
    EXPECT_DOUBLE_EQ(row.avg_cost, 201.8829709);
}

TEST(Messages, DecodesAccountSummaryManagedAccountsAndEndMarkers) {
    const auto row =
        decode_as<AccountSummaryRow>({"63", "1", "7", "DU1", "NetLiquidation", "100250.75", "USD"});
    EXPECT_EQ(row, (AccountSummaryRow{7, "DU1", "NetLiquidation", "100250.75", "USD"}));
    // The trailing comma after DU2 yields no empty account.
    EXPECT_THAT(decode_as<msg::ManagedAccounts>({"15", "1", "DU1,DU2,"}).accounts,
                ElementsAre("DU1", "DU2"));
    EXPECT_EQ(decode_as<msg::AccountSummaryEnd>({"64", "1", "7"}).req_id, 7);
    EXPECT_EQ(decode_as<msg::NextValidId>({"9", "1", "1000"}).order_id, 1000);
    EXPECT_EQ(decode_as<msg::PositionEnd>({"72", "1", "5"}).req_id, 5);
    // OpenOrderEnd carries no fields worth checking; the call only asserts that the id decodes to
    // that kind.
    decode_as<msg::OpenOrderEnd>({"53", "1"});
    EXPECT_EQ(decode_as<msg::ContractDataEnd>({"52", "1", "8"}).req_id, 8);
}

TEST(Messages, DecodesOrderStatus) {
    const auto s = decode_as<OrderStatus>(
        {"3", "17", "Filled", "100", "0", "150.2", "99887766", "0", "150.2", "7", "", "0"});
    EXPECT_EQ(s.order_id, 17);
    EXPECT_EQ(s.status, "Filled");
    EXPECT_EQ(s.filled, 100);
    EXPECT_EQ(s.remaining, 0);
    EXPECT_DOUBLE_EQ(s.avg_fill_price, 150.2);
    EXPECT_EQ(s.perm_id, 99887766);
    EXPECT_EQ(s.client_id, 7);
    EXPECT_EQ(s.mkt_cap_price, 0.0);
}

TEST(Messages, DecodesAPlainStockOpenOrderAtBothEndsOfTheRange) {
    fake::StockOrder order;
    order.order_id = 17;
    order.action = "SELL";
    order.quantity = "25";
    order.order_type = "LMT";
    order.limit_price = "150.25";
    order.tif = "GTC";
    order.status = "PreSubmitted";
    // 176 and 187 are the two ends of the version range the decoder handles for openOrder.
    for (int version : {176, 187}) {
        const auto o = decode_as<OpenOrder>(fake::open_order(version, order), version);
        EXPECT_EQ(o.order_id, 17) << version;
        EXPECT_EQ(o.contract.symbol, "AAPL") << version;
        EXPECT_EQ(o.contract.con_id, 265598) << version;
        EXPECT_EQ(o.action, "SELL") << version;
        EXPECT_EQ(o.total_quantity, 25) << version;
        EXPECT_EQ(o.order_type, "LMT") << version;
        EXPECT_EQ(o.limit_price, 150.25) << version;
        EXPECT_EQ(o.tif, "GTC") << version;
        EXPECT_EQ(o.account, "DU1234567") << version;
        EXPECT_EQ(o.perm_id, 1234567890) << version;
        EXPECT_EQ(o.status, "PreSubmitted") << version;
    }
    // The unset-double value in the limit price field must decode to an absent price, not to a
    // huge number.
    order.limit_price = fake::kUnsetDouble;
    order.order_type = "MKT";
    EXPECT_EQ(decode_as<OpenOrder>(fake::open_order(187, order)).limit_price, std::nullopt);
}

TEST(Messages, OpenOrderBranchesShiftTheOrderState) {
    // faProfile is sent only below 177; reading it at the wrong version shifts
    // every later field, the order state's status included.
    Fields at_176 = fake::open_order(176, {});
    Fields at_177 = fake::open_order(177, {});
    EXPECT_EQ(at_176.size(), at_177.size() + 1);
    EXPECT_EQ(decode_as<OpenOrder>(at_176, 176).status, "Submitted");
    EXPECT_EQ(decode_as<OpenOrder>(at_177, 177).status, "Submitted");
    auto misread = decode_message(at_177, 176);
    // Misreading may either fail outright or decode shifted fields, so either outcome passes as
    // long as "Submitted" is not read.
    EXPECT_TRUE(!misread || std::get<OpenOrder>(*misread).status != "Submitted");
}

TEST(Messages, DecodesContractDataAtEachLayout) {
    fake::StockDetails details;
    // Each version here selects a different contractData field layout in the fake and the decoder.
    for (int version : {176, 182, 186, 187}) {
        const auto m =
            decode_as<msg::ContractData>(fake::contract_data(version, 8, details), version);
        EXPECT_EQ(m.req_id, 8);
        const ContractDetails& d = m.details;
        EXPECT_EQ(d.contract.symbol, "AAPL") << version;
        EXPECT_EQ(d.contract.con_id, 265598) << version;
        EXPECT_EQ(d.contract.currency, "USD") << version;
        EXPECT_EQ(d.contract.primary_exchange, "NASDAQ") << version;
        EXPECT_DOUBLE_EQ(d.min_tick, 0.01) << version;
        EXPECT_EQ(d.long_name, "APPLE INC") << version;
        EXPECT_THAT(d.trading_hours,
                    ElementsAre("20261215:0400-20261215:2000", "20261216:0400-20261216:2000"));
        EXPECT_THAT(d.sec_id_list,
                    ElementsAre(std::pair<std::string, std::string>{"ISIN", "US0378331005"}));
        EXPECT_EQ(d.stock_type, "COMMON") << version;
        EXPECT_EQ(d.suggested_size_increment, 100) << version;
    }
    // An empty trading hours string must decode to no sessions, not to one empty session.
    details.trading_hours = "";
    EXPECT_TRUE(decode_as<msg::ContractData>(fake::contract_data(187, 8, details))
                    .details.trading_hours.empty());
}

TEST(Messages, DecodesSymbolSamplesWithDerivativeTypes) {
    const auto m = decode_as<msg::SymbolSamples>(fake::symbol_samples(
        3, {{265598, "AAPL", "STK", "NASDAQ", "USD", {"OPT", "WAR"}, "APPLE INC"},
            {38708077, "AAPL", "STK", "MEXI", "MXN", {}, ""}}));
    EXPECT_EQ(m.req_id, 3);
    ASSERT_EQ(m.descriptions.size(), 2u);
    EXPECT_EQ(m.descriptions[0].contract.description, "APPLE INC");
    EXPECT_THAT(m.descriptions[0].derivative_sec_types, ElementsAre("OPT", "WAR"));
    EXPECT_EQ(m.descriptions[1].contract.con_id, 38708077);
    EXPECT_EQ(m.descriptions[1].contract.currency, "MXN");
    EXPECT_EQ(m.descriptions[1].contract.description, "");
}

TEST(Messages, PnlFiguresAreAbsentOnlyWhereTwsMeansNotKnownYet) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> figure;
    };
    // Empty text, the largest double and +Infinity are TWS's "not known yet" and become nullopt,
    // while the negative extremes are real figures and are kept; 1e-400 underflows to 0.
    const Case cases[] = {
        {"152.5", 152.5},           {"0", 0.0},
        {"", std::nullopt},         {"1.7976931348623157E308", std::nullopt},
        {"Infinity", std::nullopt}, {"-1.7976931348623157E308", -kMax},
        {"-Infinity", -kInf},       {"1e-400", 0.0},
    };
    for (const auto& c : cases) {
        const auto pnl = decode_as<Pnl>({"94", "5", c.text, c.text, c.text});
        EXPECT_EQ(pnl, (Pnl{5, c.figure, c.figure, c.figure})) << c.text;
    }
    // Both spellings of NaN are accepted and kept as NaN.
    const auto nan = decode_as<Pnl>({"94", "5", "NaN", "nan", "1"});
    ASSERT_TRUE(nan.daily && nan.unrealized) << "NaN is what TWS sent, not \"not known\"";
    EXPECT_TRUE(std::isnan(*nan.daily) && std::isnan(*nan.unrealized));
    // An older server sends fewer figures.
    EXPECT_EQ(decode_as<Pnl>({"94", "5", "1"}), (Pnl{5, 1.0, std::nullopt, std::nullopt}));
}

TEST(Messages, NumbersAtTheEdgesOfTheDoubleRange) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // 400 zeros put tiny below the smallest subnormal and huge above the largest double, in plain
    // rather than exponent form.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const std::string huge = "1" + std::string(400, '0');
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"1e-400", 0.0},   {"-1e-400", -0.0},      {tiny, 0.0},        {"1e400", kInf},
        {"-1e400", -kInf}, {huge, kInf},           {"0.5e-400", 0.0},  {"5e-324", 5e-324},
        {"+1.5", 1.5},     {"1.5x", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        const auto read = parse_number(text);
        EXPECT_EQ(read, value) << text;
        if (read && value) {
            // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign of underflowed zeros is checked
            // separately.
            EXPECT_EQ(std::signbit(*read), std::signbit(*value)) << text;
        }
    }
    // In a message: an underflowing cost reads 0; a NaN quantity stays NaN,
    // so it is never taken for a flat position.
    const auto row = decode_as<PositionRow>(fake::position(5, "DU1", 1, "AAPL", "NaN", "1e-400"));
    EXPECT_TRUE(std::isnan(row.position));
    EXPECT_EQ(row.avg_cost, 0.0);
    EXPECT_EQ(
        decode_as<PositionRow>(fake::position(5, "DU1", 1, "AAPL", "9223372036854775807", "1"))
            .position,
        0.0)
        << "the unset sentinel";
}

TEST(Messages, DecodesErrorsExecutionsAndCommissions) {
    // Error id 4 with version 2: request id -1, code 2104, message text, then an empty trailing
    // field.
    EXPECT_EQ(
        decode_as<Notice>({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""}),
        (Notice{-1, 2104, "Market data farm connection is OK:usfarm", ""}));
    fake::StockOrder order;
    order.order_id = 17;
    // Versions 176 and 178 select different execDetails layouts.
    for (int version : {176, 178}) {
        const auto e =
            decode_as<Execution>(fake::exec_details(version, order, "e1", "100", "150.2"), version);
        EXPECT_EQ(e.order_id, 17);
        EXPECT_EQ(e.exec_id, "e1");
        EXPECT_EQ(e.side, "BOT");
        EXPECT_EQ(e.shares, 100);
        EXPECT_EQ(e.last_liquidity, 1);
    }
    const auto c = decode_as<CommissionReport>(fake::commission_report("e1", "1.25"));
    EXPECT_EQ(c.exec_id, "e1");
    EXPECT_EQ(c.commission, 1.25);
    // No realized P&L is passed to the fake, and that field must decode as absent.
    EXPECT_EQ(c.realized_pnl, std::nullopt);
}

TEST(Messages, UnknownIdsAreSkippedAndMalformedMessagesNamed) {
    // An id the decoder does not know is not an error; it decodes as Unknown, which keeps the id
    // so the caller can skip it.
    EXPECT_EQ(decode_as<msg::Unknown>({"1", "6", "5", "1", "150.2", "100", "0"}).id, 1);
    // Too few fields yields an error naming the message kind.
    auto truncated = decode_message({"3", "17", "Filled"}, 187);
    ASSERT_FALSE(truncated);
    EXPECT_THAT(truncated.error().message(), HasSubstr("malformed orderStatus message"));
    auto bad_number = decode_message({"9", "1", "x1"}, 187);
    ASSERT_FALSE(bad_number);
    // The error quotes the raw text that failed to parse as a 32-bit integer.
    EXPECT_THAT(bad_number.error().message(), HasSubstr("\"x1\" is not a 32-bit integer"));
}

TEST(Messages, MessageIdMustBeAWholeIntWithinRange) {
    // A message id written with a zero fraction is still accepted as the whole number.
    EXPECT_EQ(decode_as<msg::NextValidId>({"9.0", "1", "7"}).order_id, 7);
    // INT_MIN itself is in range.
    EXPECT_EQ(decode_as<msg::Unknown>({"-2147483648"}).id, std::numeric_limits<int>::min());
    for (const char* id :
         {"95073E8", "2147483648", "-2147483649", "1e400", "nan", "inf", "9.5", "", "x"}) {
        auto message = decode_message({id, "1", "7"}, 187);
        ASSERT_FALSE(message) << id;
        // Every rejected id gives the same message, quoting the id exactly as received.
        EXPECT_EQ(message.error().message(), fmt::format("protocol error: message id \"{}\"", id));
    }
}

}  // namespace
}  // namespace ostrelin::tws
