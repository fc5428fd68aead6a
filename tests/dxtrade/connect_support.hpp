/*
 * Builds the pieces every connect test shares: shortened DXtrade waits, a username and password
 * held in an in-memory credential store, a configuration aimed at the fake server, and the script
 * of a first WebSocket replay. Fixtures call store_credentials in SetUp, before any connect. It
 * hands the store to platform::set_credential_backend and also returns it, so the test keeps a
 * handle.
 */
#pragma once
// Shared set-up of the connect tests: a fake DXtrade server, stored
// credentials, a configuration pointing at it and shortened waits.

#include <memory>
#include <string>

#include "config/config.hpp"
#include "dxtrade/connect_timing.hpp"
#include "fakes/dxtrade/atmosphere.hpp"
#include "fakes/dxtrade/session.hpp"
#include "platform/credential_backend.hpp"
#include "platform/memory_credential_backend.hpp"

namespace ostrelin::dxtrade::fixture {

using namespace std::chrono_literals;

// Each wait drops to tens or hundreds of milliseconds so a test ends quickly. first_window stays
// the longest at 1500 ms so a scripted replay can arrive inside it. Tests override single fields,
// for example first_window = 400ms when the replay sends no ACCOUNTS and its window has to be sat
// out.
inline DxTiming fast_timing() {
    DxTiming t;
    t.replay_read_timeout = 100ms;
    t.first_window = 1500ms;
    t.second_window = 300ms;
    t.switch_settle = 10ms;
    t.post_switch_drain = 300ms;
    t.drain_read_timeout = 50ms;
    t.settings_write_pause = 10ms;
    t.stream_read_timeout = 200ms;
    return t;
}

inline std::shared_ptr<platform::MemoryCredentialBackend> store_credentials(std::string user,
                                                                            std::string password) {
    auto store = std::make_shared<platform::MemoryCredentialBackend>();
    store->set("ostrelin", "username", user);
    store->set("ostrelin", "password", password);
    platform::set_credential_backend(store);
    return store;
}

// A nullopt account means no account is configured, and the switch tests show that then no switch
// request is sent. allow_live is off unless asked for.
inline Config config_for(std::string base_url, std::optional<std::string> account = std::nullopt,
                         bool allow_live = false) {
    Config config;
    config.broker.base_url = std::move(base_url);
    config.account.id = std::move(account);
    config.account.allow_live = allow_live;
    return config;
}

// A first replay: tracking id, paper account ACC1 current (ACC2 available),
// its metrics and one position.
inline fake::WsScript paper_replay(std::string tracking = "0123abcd-0123-4567-89ab-0123456789AB") {
    using fake::WsStep;
    // ACC1 is both the current account and listed beside ACC2, so a connect with no account ends
    // on ACC1, while one configured for ACC2 has to switch.
    const auto acc1 = fake::account_json("ACC1", "PAPER-1", true);
    const auto acc2 = fake::account_json("ACC2", "PAPER-2", true);
    return {
        WsStep::text(fake::tracking_frame(tracking)),
        WsStep::text(fake::accounts_frame(acc1, nlohmann::json::array({acc1, acc2}))),
        WsStep::text(fake::metrics_frame("ACC1", {{"equity", 100000.0}})),
        WsStep::text(fake::positions_frame(
            "ACC1",
            nlohmann::json::array(
                {{{"uid", "P1"}, {"accountId", "ACC1"}, {"symbol", "AAPL"}, {"quantity", 10}}}))),
    };
}

}  // namespace ostrelin::dxtrade::fixture
