#include "journal/detail/journal_row.hpp"

#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/order_json.hpp"

namespace ostrelin::tui {
namespace {

using namespace std::string_literals;

TEST(JournalRow, TakesTheInsertValuesOfTheOrder) {
    Order o;
    o.orderId = "O1";
    o.version = 3;
    o.type = "LIMIT";
    o.finalStatus = false;
    o.tif = "DAY";
    o.timeInForce = "GTC";
    o.account = "OWN";
    const JournalRow row = journal_row("A1", o);
    EXPECT_EQ(row.account_id, "A1") << "the update's account, not the order's own";
    EXPECT_EQ(row.order_type, "LIMIT");
    EXPECT_EQ(row.final_status, false);
    EXPECT_EQ(row.tif, "DAY");
    EXPECT_EQ(row.raw_json, order_raw_json(o));
}

// Every value kind, absent values and texts the JSON line must escape come
// back as they went in.
TEST(KeptRowLine, ReadsBackTheRowItWrote) {
    JournalRow full{"A1",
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
    JournalRow sparse;
    sparse.raw_json = "";
    JournalRow odd;
    odd.account_id = "Zoë 🙂\x01\x7f";
    odd.version = std::numeric_limits<std::int64_t>::min();
    for (const JournalRow& row : {full, sparse, odd}) {
        const KeptRow kept{row, "2026-03-04 09:05:07"};
        const std::string line = kept_row_line(kept);
        ASSERT_TRUE(line.ends_with("\n"));
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per row";
        const auto back = read_kept_row(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(*back, kept) << line;
    }
    EXPECT_THAT(kept_row_line({sparse, "x"}),
                ::testing::StartsWith(R"({"logged_at":"x","account_id":"","order_id":null,)"));
}

TEST(KeptRowLine, LinesThatHoldNoRowAreRefused) {
    const std::string good = kept_row_line({journal_row("A1", Order{}), "2026-03-04 09:05:07"});
    const std::string body = good.substr(0, good.size() - 1);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = body;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    ASSERT_TRUE(read_kept_row(body));
    for (const std::string& line :
         {body.substr(0, body.size() / 2), "[]"s, "{}"s, ""s,
          replaced(R"("logged_at":)", R"("at":)"),
          replaced(R"("account_id":"A1")", R"("account_id":null)"),
          replaced(R"("version":null)", R"("version":1.5)"),
          replaced(R"("version":null)", R"("version":18446744073709551615)"),
          replaced(R"("quantity":null)", R"("quantity":"1")"),
          replaced(R"("final_status":null)", R"("final_status":1)")}) {
        EXPECT_FALSE(read_kept_row(line)) << line;
    }
}

TEST(SqliteUtcText, IsTheFormOfDatetimeNow) {
    EXPECT_EQ(sqlite_utc_text(std::chrono::system_clock::time_point(std::chrono::seconds(0))),
              "1970-01-01 00:00:00");
    EXPECT_EQ(sqlite_utc_text(std::chrono::system_clock::time_point(
                  std::chrono::milliseconds(1'772'615'107'900))),
              "2026-03-04 09:05:07");
}

}  // namespace
}  // namespace ostrelin::tui
