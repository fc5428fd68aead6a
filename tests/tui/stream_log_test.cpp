// The brokers' log: every line where it always went, the stream's lines in the
// debug log as well.

#include <filesystem>

#include <gtest/gtest.h>

#include "debug/debug_sink.hpp"
#include "debug/stream_log.hpp"
#include "support/read_file.hpp"

namespace ostrelin::testing {
namespace {

TEST(StreamLog, TheStreamsLinesGoToTheDebugLogToo) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "stream_log_test";
    std::filesystem::remove_all(dir);
    const auto file = dir / "debug.log";
    tui::set_debug_log(file.string());
    RecordingSink out;
    tui::StreamLog log(out);
    log.write_line("[connect] Account switch: target=A1\n");
    log.write_line("[ws] ORDERS: element 0 not read: invalid type: integer `5`\n");
    log.write_line("[order] POST /api/orders/single\n");
    log.write_line("[ws] Stream error (closing): reset\n");
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(read_file(file),
              "[ws] ORDERS: element 0 not read: invalid type: integer `5`\n"
              "[ws] Stream error (closing): reset\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ostrelin::testing
