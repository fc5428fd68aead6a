// The real program over TLS against fake-dxtrade, quit right after a
// connect, after a disconnect and after the stream ended: each run exits 0
// under the sanitizers, so no thread of the connection outlived the exit
// (the stream reader, the connect worker, the journal thread). Each case runs
// five times side by side here; the "stress" label repeats them four times.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pane_run.hpp"

namespace {

enum class Ending { Quit, DisconnectThenQuit, StreamEndThenQuit };

struct Loop {
    const char* name;
    Ending ending;
};

void PrintTo(const Loop& loop, std::ostream* out) { *out << loop.name; }

class QuitLoop : public ::testing::TestWithParam<Loop> {
protected:
    void SetUp() override {
        if (e2e::run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_P(QuitLoop, ExitsCleanlyFiveTimes) {
    const Ending ending = GetParam().ending;
    e2e::side_by_side(5, [ending](e2e::Pane& pane, std::size_t attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        pane.start_tls_fake();
        pane.start_program({.stderr_to = "2>" + (pane.dir_ / "stderr.log").string()});
        ASSERT_TRUE(pane.screen_shows("press c to connect")) << pane.screen();
        pane.keys("c");
        ASSERT_TRUE(pane.screen_shows("Connected to dxtrade"))
            << pane.screen() << pane.stderr_file();
        switch (ending) {
            case Ending::Quit: break;
            case Ending::DisconnectThenQuit:
                pane.keys("d");
                ASSERT_TRUE(pane.screen_shows("Disconnected")) << pane.screen();
                break;
            case Ending::StreamEndThenQuit:
                pane.stop_fake();
                ASSERT_TRUE(pane.screen_shows("Stream ended")) << pane.screen();
                break;
        }
        pane.keys("q");
        ASSERT_TRUE(pane.exited());
        EXPECT_EQ(pane.exit_status(), "0\n") << pane.stderr_file();
    });
}

INSTANTIATE_TEST_SUITE_P(OverTls, QuitLoop,
                         ::testing::Values(Loop{"ConnectQuit", Ending::Quit},
                                           Loop{"ConnectDisconnectQuit",
                                                Ending::DisconnectThenQuit},
                                           Loop{"StreamEndQuit", Ending::StreamEndThenQuit}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
