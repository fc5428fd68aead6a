// README's Layout section stays true: every folder it names exists, and each
// library it names is the one CMake builds from that folder.

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/read_file.hpp"

namespace {

using ostrelin::testing::read_file;

// The result runs from the newline before "## Layout" to the next level-two heading or the end of
// the file; an empty string means the heading is missing, which fails both tests below.
std::string layout_section() {
    const std::string readme = read_file(std::filesystem::path(OSTRELIN_SOURCE_DIR) / "README.md");
    const std::size_t start = readme.find("\n## Layout\n");
    if (start == std::string::npos) return {};
    // Searching from start + 1 steps past the newline that opens this heading, so the Layout
    // heading is not found as its own end.
    const std::size_t end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ReadmeLayout, EveryFolderItNamesExists) {
    const std::string layout = layout_section();
    ASSERT_FALSE(layout.empty()) << "README has no Layout section";
    const std::regex folder(R"(`([a-z_]+(/[a-z_]+)*/?)`)");
    int named = 0;
    for (std::sregex_iterator it(layout.begin(), layout.end(), folder), end; it != end; ++it) {
        const std::string path = (*it)[1];
        // A backticked name without a slash is not checked as a folder, and neither is any path
        // starting with detail.
        if (path.find('/') == std::string::npos || path.starts_with("detail")) continue;
        ++named;
        EXPECT_TRUE(
            std::filesystem::is_directory(std::filesystem::path(OSTRELIN_SOURCE_DIR) / path))
            << path;
    }
    // The lower bound fails the test if the pattern quietly stops matching the README's notation.
    EXPECT_GT(named, 20);
}

TEST(ReadmeLayout, EachLibraryIsBuiltFromItsFolder) {
    const std::string layout = layout_section();
    const std::string cmake =
        read_file(std::filesystem::path(OSTRELIN_SOURCE_DIR) / "CMakeLists.txt");
    // A row pairs a backticked folder with an ostrelin_ library; the search text keeps a trailing
    // space, so a row for `core` cannot pass on a call naming `core_extra`.
    const std::regex row(R"(\| `([a-z_/]+)` \| (ostrelin_[a-z_]+) \|)");
    int rows = 0;
    for (std::sregex_iterator it(layout.begin(), layout.end(), row), end; it != end; ++it) {
        ++rows;
        const std::string declared =
            "ostrelin_module(" + (*it)[2].str() + " " + (*it)[1].str() + " ";
        EXPECT_NE(cmake.find(declared), std::string::npos) << declared;
    }
    EXPECT_GT(rows, 15);
}

}  // namespace
