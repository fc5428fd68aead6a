// The real binary in a tmux pane: the disconnected screen, keys, and q back
// to a normal terminal.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "shell.hpp"
#include "support/eventually.hpp"

namespace ostrelin::testing {
namespace {

namespace fs = std::filesystem;

std::string shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string output;
    std::array<char, 1024> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        output.append(buffer.data(), n);
    }
    return output;
}

class TmuxScreen : public ::testing::Test {
protected:
    fs::path dir;
    std::string socket = e2e::next_socket();

    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
        std::string pattern = (fs::temp_directory_path() / "ostrelin-tmux-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (dir.empty()) return;
        std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
        fs::remove_all(dir);
    }

    std::string tmux(const std::string& args) {
        return shell("tmux -L " + socket + " " + args + " 2>&1");
    }
    std::string pane() { return tmux("capture-pane -p"); }

    // Whether the program has read every key sent to the pane: nothing is
    // left in its terminal's input queue.
    bool keys_read() {
        std::string tty = tmux("display -p '#{pane_tty}'");
        if (!tty.empty() && tty.back() == '\n') tty.pop_back();
        const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int queued = -1;
        const bool read_all = ::ioctl(fd, FIONREAD, &queued) == 0 && queued == 0;
        ::close(fd);
        return read_all;
    }

    // Waits (generously) until the pane shows `text`; the pane as last seen.
    std::string wait_for(const std::string& text) {
        std::string seen;
        if (!eventually([&] {
                seen = pane();
                return seen.find(text) != std::string::npos;
            }))
            ADD_FAILURE() << "pane never showed \"" << text << "\":\n" << seen;
        return seen;
    }
};

TEST_F(TmuxScreen, ShowsDisconnectedScreenReactsToKeysAndQuitsCleanly) {
    const fs::path config = dir / "config.toml";
    fs::copy_file(OSTRELIN_SOURCE_DIR "/config.example.toml", config);
    const std::string command =
        "env HOME=" + dir.string() + " APPDATA=" + (dir / "appdata").string() +
        " SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" + (dir / "keyring").string() +
        " SECRET_FILE_TEST_PASSWORD=x " OSTRELIN_BIN_DIR "/ostrelin-tui -c " + config.string() +
        "; echo EXITED rc=$?; " + e2e::kHoldPane;
    tmux("new-session -d -x 120 -y 40 '" + command + "'");

    // The footer is drawn last: a pane caught mid-frame shows the header alone.
    const std::string screen = wait_for("q:quit");
    EXPECT_NE(screen.find("DISCONNECTED"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Positions (0)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Orders (0)"), std::string::npos) << screen;

    tmux("send-keys a");
    wait_for("Not connected");
    tmux("send-keys Escape");
    wait_for("Configuration");
    tmux("send-keys Escape");
    // q only once the lone ESC has closed the popup: sent together they would
    // read as Alt+q.
    EXPECT_TRUE(eventually([&] { return pane().find("Configuration") == std::string::npos; }))
        << pane();
    tmux("send-keys q");
    const std::string after = wait_for("EXITED rc=0");
    EXPECT_EQ(after.find("DISCONNECTED"), std::string::npos) << "alternate screen not left:\n"
                                                             << after;
}

TEST_F(TmuxScreen, TinyTerminalDrawsWithoutCrashing) {
    const fs::path config = dir / "config.toml";
    fs::copy_file(OSTRELIN_SOURCE_DIR "/config.example.toml", config);
    const std::string command =
        "env HOME=" + dir.string() +
        " SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" + (dir / "keyring").string() +
        " SECRET_FILE_TEST_PASSWORD=x " OSTRELIN_BIN_DIR "/ostrelin-tui -c " + config.string() +
        "; echo EXITED rc=$?; " + e2e::kHoldPane;
    tmux("new-session -d -x 120 -y 40 '" + command + "'");
    wait_for("DISCONNECTED");
    tmux("resize-window -x 10 -y 5");
    // Only at ten columns does the box close right after "Equity".
    wait_for("  Equity\u2502");
    tmux("send-keys b");
    tmux("send-keys Tab");
    EXPECT_TRUE(eventually([&] { return keys_read(); })) << "the keys were never read";
    tmux("resize-window -x 120 -y 40");
    wait_for("DISCONNECTED");
    wait_for("Not connected");
    tmux("send-keys q");
    wait_for("EXITED rc=0");
}

}  // namespace
}  // namespace ostrelin::testing
