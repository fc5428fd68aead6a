/*
 * Checks the debug log: debug_line_text turns a local time and message into one line with a
 * bracketed millisecond timestamp, write_debug_line sends such a line to a sink, and debug_enabled
 * follows OSTRELIN_DEBUG as read at its first call. Because that read happens once per process,
 * the flag cases run in death-test children, each making its own first call.
 */
#include "debug_log.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrelin {
namespace {

using namespace std::chrono;

TEST(DebugLineText, TimestampAndMessage) {
    const auto at = local_days{2026y / March / 4} + 9h + 5min + 7s + 42ms;
    EXPECT_EQ(debug_line_text(at, "hello"), "[2026-03-04 09:05:07.042] hello\n");
    // A message already ending in a newline still gets one more, so the text is never trimmed.
    EXPECT_EQ(debug_line_text(at, "ends in newline\n"),
              "[2026-03-04 09:05:07.042] ends in newline\n\n");
    const auto late = local_days{1999y / December / 31} + 23h + 59min + 59s + 999ms;
    // An empty message still yields timestamp, space and newline; 999 ms prints as .999, and 42 ms
    // above as .042.
    EXPECT_EQ(debug_line_text(late, ""), "[1999-12-31 23:59:59.999] \n");
}

TEST(WriteDebugLine, WritesOneTimestampedLineToTheSink) {
    RecordingSink log;
    write_debug_line(log, "[connect] Final cookie keys: [\"a\"]");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(
        log.text(),
        testing::MatchesRegex(
            R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] \[connect\] Final cookie keys: \["a"\])"
            "\n"));
}

// The flag is read once per process, so every case runs in a fresh child.
class DebugFlag : public testing::Test {
protected:
    // The threadsafe style re-runs the test binary for each EXPECT_EXIT, so debug_enabled is first
    // called inside that child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void set_variable(const std::optional<std::string>& value) {
        if (value) {
            setenv("OSTRELIN_DEBUG", value->c_str(), 1);
        } else {
            unsetenv("OSTRELIN_DEBUG");
        }
    }
};

TEST_F(DebugFlag, FollowsTheVariableAtFirstUse) {
    // Only an unset variable and the last value expect the flag off; an empty value and "0" both
    // turn it on.
    const struct {
        std::optional<std::string> value;
        bool enabled;
    } cases[] = {
        {std::nullopt, false}, {"", true}, {"1", true}, {"0", true}, {"\xff\xfe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                set_variable(c.value);
                std::exit(debug_enabled() ? 0 : 1);
            },
            testing::ExitedWithCode(c.enabled ? 0 : 1), "")
            << (c.value ? *c.value : "<unset>");
    }
}

TEST_F(DebugFlag, LaterChangesOfTheEnvironmentHaveNoEffect) {
    EXPECT_EXIT(
        {
            set_variable("");
            const bool first = debug_enabled();
            set_variable(std::nullopt);
            std::exit(first && debug_enabled() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            set_variable(std::nullopt);
            const bool first = debug_enabled();
            set_variable("1");
            std::exit(!first && !debug_enabled() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostrelin
