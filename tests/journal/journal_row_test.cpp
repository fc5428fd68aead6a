/*
 * Checks how an order becomes a journal row and how that row survives as a kept-rows line.
 * journal_row copies an order's insert values under the update's account and a time it is given.
 * kept_row_line writes a row as one JSON line, and read_kept_row must read that line back to an
 * equal row, or refuse it whole when it holds no complete, well-typed row. repeats decides whether
 * an incoming row says nothing the stored row does not. sqlite_utc_text is checked against the
 * text form of datetime('now').
 */
#include "journal/detail/journal_row.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/order_json.hpp"

namespace ostrelin::tui {
namespace {

using namespace std::string_literals;

// Infinities cannot be written as plain JSON numbers, so the round trip below checks that both
// signs come back.
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(JournalRow, TakesTheInsertValuesOfTheOrder) {
    Order o;
    o.orderId = "O1";
    o.version = 3;
    o.type = "LIMIT";
    o.finalStatus = false;
    o.tif = "DAY";
    o.timeInForce = "GTC";
    o.account = "OWN";
    // The time is passed in rather than read from the clock, so logged_at can be compared exactly.
    const JournalRow row = journal_row("A1", o, "2026-03-04 09:05:07");
    EXPECT_EQ(row.logged_at, "2026-03-04 09:05:07");
    // o.account is set to a different value so that a row taking the order's own account fails
    // here.
    EXPECT_EQ(row.account_id, "A1") << "the update's account, not the order's own";
    EXPECT_EQ(row.order_type, "LIMIT");
    EXPECT_EQ(row.final_status, false);
    // timeInForce is set to GTC on purpose: the tif column must take tif, so this fails if
    // journal_row reads the other field.
    EXPECT_EQ(row.tif, "DAY");
    // Compared with order_raw_json rather than a literal, so the check holds whatever text form
    // the JSON takes.
    EXPECT_EQ(row.raw_json, order_raw_json(o));
}

// Every value kind, absent values, texts the JSON line must escape, texts
// that are not UTF-8 and infinite amounts come back as they went in.
TEST(KeptRowLine, ReadsBackTheRowItWrote) {
    // Every field is set, in the order the JSON line uses. Quotes, a backslash and a newline need
    // escapes, and the largest int64 is a version a double could not hold exactly.
    JournalRow full{"2026-03-04 09:05:07",
                    "A1",
                    "O\"1\\",
                    "CH\n1",
                    std::numeric_limits<std::int64_t>::max(),
                    "AAPL",
                    "BUY",
                    "LIMIT",
                    "FILLED",
                    true,
                    100.0,
                    189.5,
                    0.1,
                    -2.5,
                    "DAY",
                    "2026-03-04T09:05:07Z",
                    "t",
                    R"({"orderId":"O\"1"})"};
    // Only logged_at is set, so every optional field is absent and account_id stays empty; the
    // StartsWith check below shows it written as "" and not as null.
    JournalRow sparse;
    sparse.logged_at = "x";
    JournalRow odd;
    odd.logged_at = "2026-03-04 09:05:07";
    // Control characters, text that is not UTF-8, and extreme or signed floating-point values that
    // a plain JSON number cannot carry.
    odd.account_id = "Zoë 🙂\x01\x7f";
    odd.version = std::numeric_limits<std::int64_t>::min();
    odd.instrument = "AB\xff\xc3";
    odd.order_id = "\xed\xa0\x80";  // an encoded surrogate is not UTF-8 either
    odd.raw_json = "\x80";
    odd.quantity = kInf;
    odd.limit_price = -kInf;
    // -0.0 compares equal to 0.0, so only the signbit check in the loop proves that the sign
    // survives.
    odd.average_price = -0.0;
    odd.filled_quantity = std::numeric_limits<double>::denorm_min();
    // Each row must write as exactly one line ending in a newline and read back, without that
    // newline, to an equal row.
    for (const JournalRow& row : {full, sparse, odd}) {
        const std::string line = kept_row_line(row);
        ASSERT_TRUE(line.ends_with("\n"));
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per row";
        const auto back = read_kept_row(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(*back, row) << line;
        // value_or(1.0) makes an absent average_price positive on both sides, so only the sign of
        // a present value is tested.
        EXPECT_EQ(std::signbit(back->average_price.value_or(1.0)),
                  std::signbit(row.average_price.value_or(1.0)));
    }
    EXPECT_THAT(kept_row_line(sparse),
                ::testing::StartsWith(R"({"logged_at":"x","account_id":"","order_id":null,)"));
    const std::string odd_line = kept_row_line(odd);
    // Bytes that are not UTF-8 are written as a hex object over the raw bytes rather than escaped
    // as text.
    EXPECT_THAT(odd_line, ::testing::HasSubstr(R"("instrument":{"hex":"4142ffc3"})"));
    EXPECT_THAT(odd_line, ::testing::HasSubstr(R"("quantity":{"real":"inf"})"));
    EXPECT_THAT(odd_line, ::testing::HasSubstr(R"("limit_price":{"real":"-inf"})"));

    // NaN is the one value that does not round-trip: its line still reads, but with no quantity,
    // since the {"real":"nan"} form is refused further down.
    JournalRow nan = sparse;
    nan.quantity = std::nan("");
    EXPECT_EQ(read_kept_row(kept_row_line(nan))->quantity, std::nullopt)
        << "NULL, as SQLite stores a NaN";
}

// A line of the form earlier builds wrote still reads.
TEST(KeptRowLine, ReadsTheLinesEarlierBuildsWrote) {
    // Built by hand, with the fields in the writer's order and only plain numbers and strings, so
    // a change to the field order or the number format breaks the final check.
    const std::string line =
        R"({"logged_at":"2020-01-02 03:04:05","account_id":"A0","order_id":"O0",)"
        R"("order_chain_id":null,"version":1,"instrument":"AAPL","side":"BUY",)"
        R"("order_type":"LIMIT","status":"WORKING","final_status":false,"quantity":100.0,)"
        R"("limit_price":189.5,"average_price":null,"filled_quantity":null,"tif":"DAY",)"
        R"("issue_time":null,"transaction_time":null,"raw_json":"{}"})";
    const auto row = read_kept_row(line);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->logged_at, "2020-01-02 03:04:05");
    EXPECT_EQ(row->order_id, "O0");
    EXPECT_EQ(row->version, 1);
    EXPECT_EQ(row->final_status, false);
    EXPECT_EQ(row->limit_price, 189.5);
    EXPECT_EQ(row->raw_json, "{}");
    EXPECT_EQ(kept_row_line(*row), line + "\n") << "and is written the same way";
}

TEST(KeptRowLine, LinesThatHoldNoRowAreRefused) {
    // A default Order gives a row whose fields are mostly null. Each text the replacements look
    // for must occur in it, or find returns npos and replace throws.
    const std::string good = kept_row_line(journal_row("A1", Order{}, "2026-03-04 09:05:07"));
    const std::string body = good.substr(0, good.size() - 1);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = body;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The unchanged body must read, so each refusal below comes from its one edit alone.
    ASSERT_TRUE(read_kept_row(body));
    // Refused: a cut-off line, a non-object, an empty object or line, a required field renamed or
    // null, a version that is fractional or above the largest int64, an amount as a string, a
    // tagged real that is NaN, carries an extra key or is hex, a boolean given as a number, and
    // hex of odd length, hex that is not hex, or a real where text belongs.
    for (const std::string& line :
         {body.substr(0, body.size() / 2), "[]"s, "{}"s, ""s,
          replaced(R"("logged_at":)", R"("at":)"),
          replaced(R"("logged_at":"2026-03-04 09:05:07")", R"("logged_at":null)"),
          replaced(R"("account_id":"A1")", R"("account_id":null)"),
          replaced(R"("version":null)", R"("version":1.5)"),
          replaced(R"("version":null)", R"("version":18446744073709551615)"),
          replaced(R"("quantity":null)", R"("quantity":"1")"),
          replaced(R"("quantity":null)", R"("quantity":{"real":"nan"})"),
          replaced(R"("quantity":null)", R"("quantity":{"real":"inf","x":1})"),
          replaced(R"("quantity":null)", R"("quantity":{"hex":"41"})"),
          replaced(R"("final_status":null)", R"("final_status":1)"),
          replaced(R"("side":null)", R"("side":{"hex":"4"})"),
          replaced(R"("side":null)", R"("side":{"hex":"zz"})"),
          replaced(R"("side":null)", R"("side":{"real":"inf"})")}) {
        EXPECT_FALSE(read_kept_row(line)) << line;
    }
}

// What a later update of an order must say to be a row of its own.
TEST(JournalRow, RepeatsTheStoredRowWhenItSaysNothingNew) {
    // The stored row has a version, a status and a filled quantity known to be zero.
    Order o;
    o.orderId = "5";
    o.version = 2;
    o.status = "Submitted";
    o.quantity = 100.0;
    o.filledQuantity = 0.0;
    const JournalRow stored = journal_row("A1", o, "2026-03-04 09:05:07");
    using OrderChange = void (*)(Order&);
    using RowChange = void (*)(JournalRow&);
    // A case changes the order before journal_row, or the row after it; repeats holds the expected
    // answer.
    struct Case {
        const char* what;
        OrderChange order;
        RowChange row;
        bool repeats;
    };
    // An absent or NaN incoming value does not count as new, even where the stored row has a
    // value. Any field that differs does count, including one held only in raw_json, and a
    // raw_json that is not a JSON object never repeats.
    const Case cases[] = {
        {"a later time only", nullptr, [](JournalRow& r) { r.logged_at = "2026-03-05 10:00:00"; },
         true},
        {"no version of its own (IBKR)", [](Order& o) { o.version.reset(); }, nullptr, true},
        {"an amount it does not know yet (an open order before its status)",
         [](Order& o) { o.filledQuantity.reset(); }, nullptr, true},
        {"NaN where NULL is stored", [](Order& o) { o.limitPrice = std::nan(""); }, nullptr, true},
        {"another status", [](Order& o) { o.status = "Filled"; }, nullptr, false},
        {"another version", [](Order& o) { o.version = 3; }, nullptr, false},
        {"another account", nullptr, [](JournalRow& r) { r.account_id = "A2"; }, false},
        {"an amount now known", [](Order& o) { o.averagePrice = 1.5; }, nullptr, false},
        {"a field only raw_json holds", [](Order& o) { o.rejectReason = "late"; }, nullptr, false},
        {"raw_json that is no JSON object", nullptr, [](JournalRow& r) { r.raw_json = ""; }, false},
    };
    for (const Case& c : cases) {
        // Every case starts from a copy of o at the same time, so its one change is the only
        // difference from stored.
        Order changed = o;
        if (c.order) c.order(changed);
        JournalRow incoming = journal_row("A1", changed, "2026-03-04 09:05:07");
        if (c.row) c.row(incoming);
        EXPECT_EQ(repeats(stored, incoming), c.repeats) << c.what;
    }
}

// Seconds are truncated: 1'772'615'107'900 ms gives :07, not :08, and the text has a space, with
// no T or zone suffix.
TEST(SqliteUtcText, IsTheFormOfDatetimeNow) {
    EXPECT_EQ(sqlite_utc_text(std::chrono::system_clock::time_point(std::chrono::seconds(0))),
              "1970-01-01 00:00:00");
    EXPECT_EQ(sqlite_utc_text(std::chrono::system_clock::time_point(
                  std::chrono::milliseconds(1'772'615'107'900))),
              "2026-03-04 09:05:07");
}

}  // namespace
}  // namespace ostrelin::tui
