#include "util/debug_form.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

TEST(DebugForm, TextIsQuotedAndEscaped) {
    // Control characters without a short escape, DEL, U+0085 and zero-width characters are written
    // by hex code point; the invalid byte 0xff comes out as the replacement character in UTF-8.
    const struct {
        std::string text;
        const char* form;
    } cases[] = {
        {"A1", R"("A1")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"\x1b[0m", R"("\u{1b}[0m")"},
        {"\x7f", R"("\u{7f}")"},
        {"\xc2\x85", R"("\u{85}")"},
        {"zero\xe2\x80\x8bwidth", R"("zero\u{200b}width")"},
        {"it's", R"("it's")"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x88",
         "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x88\""},
        {"bad\xff", "\"bad\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_form(c.text), c.form) << c.form;
    }
}

TEST(DebugForm, OptionalsNumbersAndLists) {
    EXPECT_EQ(debug_form(std::optional<std::string>("A1")), R"(Some("A1"))");
    EXPECT_EQ(debug_form(std::optional<std::string>()), "None");
    EXPECT_EQ(debug_form(std::optional<double>(1.5)), "Some(1.5)");
    // A whole double still prints with ".0", so it reads as a float rather than an integer.
    EXPECT_EQ(debug_form(std::optional<double>(250.0)), "Some(250.0)");
    EXPECT_EQ(debug_form(std::optional<double>(std::nan(""))), "Some(NaN)");
    EXPECT_EQ(debug_form(std::optional<double>()), "None");
    EXPECT_EQ(debug_form(std::int64_t{-42}), "-42");
    EXPECT_EQ(debug_form(true), "true");
    EXPECT_EQ(debug_form(std::vector<std::string>{}), "[]");
    EXPECT_EQ(debug_form(std::vector<std::string>{"JSESSIONID", "a\"b"}),
              R"(["JSESSIONID", "a\"b"])");
}

TEST(DebugForm, MapsInIterationOrder) {
    // std::map iterates in key order, so "a" prints before "b" whichever order the entries were
    // given in.
    const std::map<std::string, std::string> fields{{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(debug_form(fields), R"({"a": "1", "b": "2"})");
    EXPECT_EQ(debug_form(std::optional(fields)), R"(Some({"a": "1", "b": "2"}))");
    EXPECT_EQ(debug_form(std::optional<std::map<std::string, std::string>>()), "None");
    EXPECT_EQ(debug_form(std::map<std::string, std::string>{}), "{}");

    // One entry per level keeps the unordered maps' output independent of hash order.
    const std::unordered_map<std::string, std::unordered_map<std::string, std::string>> routes{
        {"A1", {{"STOCK", "SMART"}}}};
    EXPECT_EQ(debug_form(routes), R"({"A1": {"STOCK": "SMART"}})");
}

}  // namespace
}  // namespace ostrelin
