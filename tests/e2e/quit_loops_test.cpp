// The real program over TLS against fake-dxtrade, quit right after a
// connect, after a disconnect and after the stream ended: each run exits 0
// under the sanitizers, so no thread of the connection outlived the exit
// (the stream reader, the connect worker, the journal thread). Each case runs
// five times here; the "stress" label runs them twenty times.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "shell.hpp"

extern char** environ;

namespace {

using e2e::eventually;
using e2e::read_file;
using e2e::run;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

enum class Ending { Quit, DisconnectThenQuit, StreamEndThenQuit };

struct Loop {
    const char* name;
    Ending ending;
    int attempt;
};

void PrintTo(const Loop& loop, std::ostream* out) { *out << loop.name << " " << loop.attempt; }

class QuitLoop : public ::testing::TestWithParam<Loop> {
protected:
    void SetUp() override {
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/ostrelin-quit-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = "ostrelin-quit-" + std::to_string(::getpid()) + "-" + GetParam().name +
                  std::to_string(GetParam().attempt);
        start_fake();
    }

    void TearDown() override {
        if (dir_.empty()) return;
        run("tmux -L " + socket_ + " kill-server 2>/dev/null");
        stop_fake();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void start_fake() {
        const std::string exe = OSTRELIN_BIN_DIR "/fake-dxtrade";
        ASSERT_TRUE(fs::exists(exe)) << exe;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "fake.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "fake.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string ca = (dir_ / "ca.pem").string();
        std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--tls"),
                                   const_cast<char*>(ca.c_str()), nullptr};
        ASSERT_EQ(::posix_spawn(&fake_pid_, exe.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(eventually(
            [&] { return read_file(dir_ / "fake.log").find(" port ") != std::string::npos; }, 20s));
        const std::string log = read_file(dir_ / "fake.log");
        port_ = std::stoi(log.substr(log.find(" port ") + 6));
    }

    void stop_fake() {
        if (fake_pid_ <= 0) return;
        ::kill(fake_pid_, SIGTERM);
        ::waitpid(fake_pid_, nullptr, 0);
        fake_pid_ = -1;
    }

    void start_program() {
        fs::create_directories(dir_ / "home");
        std::ofstream(dir_ / "config.toml") << "[broker]\n"
                                               "broker_type = \"dxtrade\"\n"
                                               "base_url = \"https://127.0.0.1:"
                                            << port_
                                            << "\"\n"
                                               "username = \"demo\"\n"
                                               "password = \"demo-pass\"\n"
                                               "[tui]\n"
                                               "refresh_ms = 50\n";
        const std::string env =
            "env HOME=" + quoted((dir_ / "home").string()) +
            " XDG_CONFIG_HOME=" + quoted((dir_ / "xdg").string()) +
            " SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" + quoted((dir_ / "keyring").string()) +
            " SECRET_FILE_TEST_PASSWORD=e2e-master OSTRELIN_TEST_TIMING_CAP_MS=300"
            " OSTRELIN_TEST_CA_FILE=" +
            quoted((dir_ / "ca.pem").string()) +
            " LSAN_OPTIONS=suppressions=" OSTRELIN_SOURCE_DIR "/tests/lsan.supp";
        const std::string program = env + " " OSTRELIN_BIN_DIR "/ostrelin-tui --config " +
                                    quoted((dir_ / "config.toml").string()) + " 2>" +
                                    quoted((dir_ / "stderr.log").string()) + "; echo $? >" +
                                    quoted((dir_ / "exit").string()) + "; sleep 60";
        run("tmux -L " + socket_ + " new-session -d -s quit -x 160 -y 45 " + quoted(program));
    }

    std::string screen() const { return run("tmux -L " + socket_ + " capture-pane -p -t quit"); }
    void keys(const std::string& keys) const {
        run("tmux -L " + socket_ + " send-keys -t quit " + keys);
    }
    bool screen_shows(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; });
    }
    std::string exit_status() {
        eventually([&] { return !read_file(dir_ / "exit").empty(); });
        return read_file(dir_ / "exit");
    }

    fs::path dir_;
    std::string socket_;
    pid_t fake_pid_ = -1;
    int port_ = 0;
};

TEST_P(QuitLoop, ExitsCleanly) {
    start_program();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << read_file(dir_ / "stderr.log");
    switch (GetParam().ending) {
        case Ending::Quit: break;
        case Ending::DisconnectThenQuit:
            keys("d");
            ASSERT_TRUE(screen_shows("Disconnected")) << screen();
            break;
        case Ending::StreamEndThenQuit:
            stop_fake();
            ASSERT_TRUE(screen_shows("Stream ended")) << screen();
            break;
    }
    keys("q");
    EXPECT_EQ(exit_status(), "0\n") << read_file(dir_ / "stderr.log");
}

std::vector<Loop> loops() {
    std::vector<Loop> out;
    const std::pair<const char*, Ending> endings[] = {
        {"ConnectQuit", Ending::Quit},
        {"ConnectDisconnectQuit", Ending::DisconnectThenQuit},
        {"StreamEndQuit", Ending::StreamEndThenQuit}};
    for (const auto& [name, ending] : endings)
        for (int attempt = 0; attempt < 5; ++attempt) out.push_back({name, ending, attempt});
    return out;
}

INSTANTIATE_TEST_SUITE_P(OverTls, QuitLoop, ::testing::ValuesIn(loops()), [](const auto& info) {
    return std::string(info.param.name) + "_" + std::to_string(info.param.attempt);
});

}  // namespace
