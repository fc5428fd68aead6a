// The connect and the stream end when they are told to: a stop or a quit ends
// whichever wait the connect is in, disconnect closes the stream's socket and
// joins its reader, and all of it over TLS with a CA made for the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "dxtrade/connect.hpp"
#include "dxtrade/connect_support.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::Reply;
using fake::WsStep;

const Reply kHang{.status = 200, .headers = {}, .body = {}, .gzip = false, .hang = true};

// Waits that would outlast any test unless something ends them.
DxTiming long_waits() {
    DxTiming timing = fast_timing();
    timing.replay_read_timeout = 120s;
    timing.first_window = 120s;
    timing.switch_settle = 120s;
    return timing;
}

// Runs `action` on another thread once `ready` holds.
std::jthread when(std::function<bool()> ready, std::function<void()> action) {
    return std::jthread([ready = std::move(ready), action = std::move(action)] {
        while (!ready()) std::this_thread::sleep_for(1ms);
        action();
    });
}

class ConnectStop : public Test {
protected:
    void SetUp() override { store = store_credentials("u", "p"); }
    void TearDown() override { clear_quit_request(); }

    std::shared_ptr<platform::MemoryCredentialBackend> store;
    RecordingSink log;
};

TEST_F(ConnectStop, StopOrQuitEndsEveryWaitOfTheConnect) {
    struct Case {
        const char* name;
        std::function<void(fake::DxTradeSession&)> hold;
        // The connect is waiting once this holds.
        std::function<bool(fake::DxTradeSession&)> waiting;
        std::optional<std::string> account;
        bool by_quit;
    };
    const auto paper = fake::account_json("ACC1", "PAPER-1", true);
    const auto other = fake::account_json("ACC2", "PAPER-2", true);
    const std::string accounts = fake::accounts_frame(paper, nlohmann::json::array({paper, other}));
    const Case cases[] = {
        {"page fetch", [](auto& f) { f.page(kHang); },
         [](auto& f) { return !f.server().requests().empty(); }, std::nullopt, false},
        {"replay", [](auto& f) { f.ws_scripts({{}}); },
         [](auto& f) { return f.ws_connections() == 1; }, std::nullopt, false},
        {"replay, by quit", [](auto& f) { f.ws_scripts({{}}); },
         [](auto& f) { return f.ws_connections() == 1; }, std::nullopt, true},
        {"settle after the switch",
         [&](auto& f) {
             f.ws_scripts({{WsStep::text(accounts), WsStep::await_client()}});
         },
         [](auto& f) { return !f.server().requests_to("/api/accounts/switch").empty(); }, "ACC2",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::DxTradeSession fake;
        c.hold(fake);
        std::stop_source source;
        const auto stop = when([&] { return c.waiting(fake); },
                               [&] {
                                   if (c.by_quit) request_quit();
                                   else source.request_stop();
                               });
        const auto connected = connect_dxtrade(config_for(fake.base_url(), c.account), long_waits(),
                                               log, source.get_token());
        clear_quit_request();
        ASSERT_FALSE(connected);
        EXPECT_LE(fake.ws_connections(), 1u) << "no second socket after the stop";
    }
}

// Connects over TLS trusting the test's own CA, then disconnects.
class TlsSession : public Test {
protected:
    void SetUp() override {
        store = store_credentials("u", "p");
        auto script = paper_replay();
        script.push_back(WsStep::live(50ms));
        fake.ws_scripts({script});
        // Quotes in silence, which also let the server see the connection end.
        fake.on_tick([] { return fake::quote_frame("AAPL", 1, 2); });
    }
    void TearDown() override {
        ::unsetenv("OSTRELIN_TEST_CA_FILE");
        std::filesystem::remove(ca_file);
    }

    fake::TestCertificate certificate = fake::TestCertificate::generate();
    std::string ca_file = certificate.write_ca_file();
    fake::DxTradeSession fake{"", 0, certificate};
    std::shared_ptr<platform::MemoryCredentialBackend> store;
    RecordingSink log;
};

TEST_F(TlsSession, TestCaIsTrustedOnlyWhenNamed) {
    ASSERT_THAT(fake.base_url(), StartsWith("https://"));
    const auto untrusted = connect_dxtrade(config_for(fake.base_url()), fast_timing(), log);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind(), ErrorKind::Http);
    EXPECT_THAT(fake.server().requests(), IsEmpty());

    ::setenv("OSTRELIN_TEST_CA_FILE", ca_file.c_str(), 1);
    const auto trusted = connect_dxtrade(config_for(fake.base_url()), fast_timing(), log);
    ASSERT_TRUE(trusted) << trusted.error().display();
    EXPECT_EQ(trusted->state.current_account_id(), "ACC1");
}

TEST_F(TlsSession, DisconnectClosesTheStreamAndJoinsItsReaderAtOnce) {
    ::setenv("OSTRELIN_TEST_CA_FILE", ca_file.c_str(), 1);
    // A read time-out far beyond the test: only the disconnect can end the read.
    DxTiming timing = fast_timing();
    timing.stream_read_timeout = 120s;
    auto connected = connect_dxtrade(config_for(fake.base_url()), timing, log);
    ASSERT_TRUE(connected) << connected.error().display();
    auto stream = connected->start_stream();
    ASSERT_TRUE(stream);
    const auto update = stream->updates.recv_for(30s);
    ASSERT_TRUE(update);
    EXPECT_TRUE(std::holds_alternative<update::PriceUpdate>(*update));

    const std::size_t lines = log.size();
    connected->broker->disconnect();
    EXPECT_TRUE(stream->handle.finished()) << "disconnect joined the reader";
    EXPECT_THAT(log.text(lines), Not(HasSubstr("[ws] ")));
    // Quotes read before the disconnect may still wait; nothing comes after them.
    while (stream->updates.recv_for(0ms)) {
    }
    EXPECT_TRUE(stream->updates.closed());
    EXPECT_TRUE(fake.wait_ws_ended(1, 30s)) << "the server finds the connection gone";
}

}  // namespace
}  // namespace ostrelin::dxtrade
