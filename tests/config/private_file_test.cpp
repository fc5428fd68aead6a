// The files and folders made for the user's own data are the user's alone,
// whatever the umask, even one that takes the owner's own bits (0277); what
// exists already keeps its mode.

#include "platform/private_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace ostrelin::platform {
namespace {

namespace fs = std::filesystem;

// Keeps permission bits plus setuid, setgid and sticky, and returns 0 when stat fails, so a path
// never made fails every mode comparison.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(PrivateFile, MadeTheUsersAloneWhateverTheUmask) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("private_file_test_" + std::to_string(::getpid()));
    // 0277 strips the owner's write and execute bits and all group and other bits, so the 0700 and
    // 0600 below can only come from modes the functions set themselves.
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(umask);
        // Rebuilt each round so every umask creates a, b, orders.db and debug.log anew, while old
        // and shared.log get known modes to check they stay as found.
        fs::remove_all(dir);
        fs::create_directories(dir / "old");
        ::chmod((dir / "old").c_str(), 0750);
        std::ofstream(dir / "old" / "shared.log") << "x";
        ::chmod((dir / "old" / "shared.log").c_str(), 0640);

        // umask is process-wide; the old value returns right after the calls, before any ASSERT
        // can end the test early.
        const mode_t saved = ::umask(umask);
        const std::error_code folders = create_private_folders(dir / "old" / "a" / "b");
        const std::error_code file = create_private_file(dir / "old" / "a" / "b" / "orders.db");
        std::FILE* appended = open_private_for_append(dir / "old" / "a" / "debug.log");
        std::FILE* existing = open_private_for_append(dir / "old" / "shared.log");
        ::umask(saved);

        EXPECT_FALSE(folders) << folders.message();
        EXPECT_FALSE(file) << file.message();
        ASSERT_NE(appended, nullptr);
        ASSERT_NE(existing, nullptr);
        std::fclose(appended);
        std::fclose(existing);
        EXPECT_EQ(mode_of(dir / "old" / "a"), 0700u);
        EXPECT_EQ(mode_of(dir / "old" / "a" / "b"), 0700u);
        EXPECT_EQ(mode_of(dir / "old" / "a" / "b" / "orders.db"), 0600u);
        EXPECT_EQ(mode_of(dir / "old" / "a" / "debug.log"), 0600u);
        EXPECT_EQ(mode_of(dir / "old"), 0750u);
        EXPECT_EQ(mode_of(dir / "old" / "shared.log"), 0640u);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ostrelin::platform
