#include "log_sink.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrelin {
namespace {

TEST(StderrSink, WritesTheLineAsGiven) {
    testing::internal::CaptureStderr();
    stderr_sink().write_line("[connect] one\n");
    stderr_sink().write_line("no line end");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[connect] one\nno line end");
}

TEST(RecordingSink, LinesOfManyThreadsStayWholeAndInEachThreadsOrder) {
    RecordingSink log;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.write_line("[t" + std::to_string(t) + "] " + std::to_string(i) + "\n");
        });
    for (auto& writer : writers) writer.join();

    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2000u);
    std::vector<int> next(4, 0);
    for (const std::string& line : lines) {
        const int t = line[2] - '0';
        EXPECT_EQ(line, "[t" + std::to_string(t) + "] " + std::to_string(next[t]++) + "\n");
    }
    EXPECT_EQ(log.size(), 2000u);
    EXPECT_EQ(log.text(1998), lines[1998] + lines[1999]);
}

}  // namespace
}  // namespace ostrelin
