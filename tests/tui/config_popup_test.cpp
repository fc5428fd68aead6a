// The Configuration popup: filling, focus order, typing rules and saving.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "forms/config_form.hpp"
#include "platform/memory_credential_backend.hpp"
#include "support/read_file.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;
using tui::ConfigField;

// Fixture in which each test starts with the Configuration popup open. Before opening it, SetUp
// puts a base URL and client id -4 into the broker config and stores username "alice" and password
// "pä55" in an in-memory credential store.
class ConfigPopup : public ::testing::Test {
protected:
    // Installed as the credential backend in SetUp. Tests read its entries, count its set calls,
    // and make its gets or sets fail on demand.
    std::shared_ptr<platform::MemoryCredentialBackend> store =
        std::make_shared<platform::MemoryCredentialBackend>();
    // Tagging the folder with the process id gives every running test binary its own APPDATA, so
    // runs in parallel cannot see each other's files.
    std::filesystem::path appdata = std::filesystem::path(::testing::TempDir()) /
                                    ("config_popup_" + std::to_string(::getpid()));
    // The path the tests expect a save to write, under the APPDATA set in SetUp; load_config and
    // read_file read it back from here.
    std::filesystem::path file = appdata / "ostrelin" / "config.toml";
    AppFixture f{false};

    void SetUp() override {
        // Clearing leftovers from an earlier run keeps the "file does not exist" checks
        // meaningful.
        std::filesystem::remove_all(appdata);
        ::setenv("APPDATA", appdata.c_str(), 1);
        // The backend must be installed before the popup opens, because opening fills username and
        // password from the store.
        platform::set_credential_backend(store);
        (void)store->set("ostrelin", "username", "alice");
        (void)store->set("ostrelin", "password", "pä55");
        f.inside.config().broker.base_url = "https://dx.example";
        f.inside.config().broker.client_id = -4;
        // In Normal mode Esc opens the popup; EscDiscardsEdits shows the same key closing it
        // again.
        f.named(KeyKind::Esc);
        ASSERT_EQ(f.app.mode(), tui::Mode::Configuration);
    }
    void TearDown() override { std::filesystem::remove_all(appdata); }

    // Moves focus by writing the form directly, skipping the Tab order so a test can reach any
    // field in one step.
    void focus(ConfigField field) { f.inside.config_form().field = field; }
};

TEST_F(ConfigPopup, FillsFromConfigAndStore) {
    const tui::ConfigForm& form = f.app.config_form();
    EXPECT_EQ(form.username, "alice");
    EXPECT_EQ(form.password, "pä55");
    EXPECT_EQ(form.client_id, "-4");
    EXPECT_EQ(form.field, ConfigField::BrokerType);
    // With gets failing as NoBackend, from_config still builds a form and leaves both credentials
    // empty rather than failing.
    store->fail_gets(
        platform::CredentialResult{platform::CredentialStatus::NoBackend, {}, "no dbus"});
    const tui::ConfigForm refilled = tui::ConfigForm::from_config(f.app.config());
    EXPECT_EQ(refilled.username, "");
    EXPECT_EQ(refilled.password, "");
}

TEST_F(ConfigPopup, TabOrderDependsOnBroker) {
    // Terminals send Shift+Tab as back-tab; both step backwards.
    const auto walk = [&](bool backwards, KeyKind key = KeyKind::Tab) {
        std::vector<ConfigField> seen;
        // Seven presses are one more than the six IBKR fields and equal to the seven DXtrade
        // fields, so both walks show the wrap back to the start.
        for (int i = 0; i < 7; ++i) {
            f.named(key, backwards ? term::kShift : term::kNoModifiers);
            seen.push_back(f.app.config_form().field);
        }
        return seen;
    };
    using F = ConfigField;
    // DXtrade shows BaseUrl, Username and Password; the IBKR order replaces them with
    // GatewayAddress and ClientId.
    EXPECT_EQ(walk(false), (std::vector<F>{F::BaseUrl, F::Username, F::Password, F::AccountId,
                                           F::AllowLive, F::DebugLog, F::BrokerType}));
    // The first walk wrapped focus back to BrokerType, where Right switches the broker type.
    f.named(KeyKind::Right);
    EXPECT_EQ(f.app.config_form().broker_type, BrokerType::Ibkr);
    EXPECT_EQ(walk(false),
              (std::vector<F>{F::GatewayAddress, F::ClientId, F::AccountId, F::AllowLive,
                              F::DebugLog, F::BrokerType, F::GatewayAddress}));
    const std::vector<F> ibkr_backwards = {F::DebugLog, F::AllowLive,      F::AccountId,
                                           F::ClientId, F::GatewayAddress, F::BrokerType,
                                           F::DebugLog};
    // Reset needed because the forward walk ended on GatewayAddress.
    focus(F::BrokerType);
    EXPECT_EQ(walk(true), ibkr_backwards);
    focus(F::BrokerType);
    EXPECT_EQ(walk(true, KeyKind::BackTab), ibkr_backwards);
}

TEST_F(ConfigPopup, TypingRulesPerEntry) {
    focus(ConfigField::ClientId);
    // Cleared because the field was filled with "-4" from the config.
    f.inside.config_form().client_id.clear();
    // The client id entry keeps only digits. "1a -2" leaves "12", so letters, spaces and even the
    // minus sign are dropped, though a saved negative id fills the field.
    f.type("1a -2");
    EXPECT_EQ(f.app.config_form().client_id, "12");
    focus(ConfigField::AccountId);
    f.type("ab c");
    // The account id takes any character, including non-ASCII. The Backspace below removes the
    // whole "ü", not one of its two bytes.
    f.ch(U'ü');
    EXPECT_EQ(f.app.config_form().account_id, "ab cü");
    f.named(KeyKind::Backspace);
    EXPECT_EQ(f.app.config_form().account_id, "ab c");
    focus(ConfigField::AllowLive);
    // AllowLive toggles only on space; other characters and Backspace leave it as it is.
    f.ch(U'x');
    EXPECT_FALSE(f.app.config_form().allow_live);
    f.ch(U' ');
    EXPECT_TRUE(f.app.config_form().allow_live);
    f.named(KeyKind::Backspace);
    EXPECT_TRUE(f.app.config_form().allow_live);
    // Set by hand to show that a focus move clears a stale error.
    f.inside.config_form().error = "old";
    f.named(KeyKind::Tab);
    EXPECT_EQ(f.app.config_form().error, "");
}

TEST_F(ConfigPopup, SavingDxtradeStoresCredentialsAndDropsIbkrKeys) {
    // Set in the config, not the form, to show that a DXtrade save drops IBKR-only keys the popup
    // never displayed.
    f.inside.config().broker.gateway_address = "127.0.0.1:4002";
    f.inside.config_form().username = "bob";
    // The surrounding spaces are trimmed on save, as the checks on base_url and account.id show.
    f.inside.config_form().base_url = "  https://other.example  ";
    f.inside.config_form().account_id = " ACC-1 ";
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
    EXPECT_EQ(f.app.status(), "Config saved");
    EXPECT_EQ(store->entry("ostrelin", "username"), "bob");
    EXPECT_EQ(f.app.config().broker.base_url, "https://other.example");
    EXPECT_FALSE(f.app.config().broker.gateway_address);
    EXPECT_FALSE(f.app.config().broker.client_id);
    EXPECT_EQ(f.app.config().account.id, "ACC-1");
    auto reread = load_config(file);
    ASSERT_TRUE(reread) << reread.error().display();
    // The file read back must equal the in-memory config, so nothing is saved that was not
    // applied.
    EXPECT_EQ(*reread, f.app.config());
}

TEST_F(ConfigPopup, SavingIbkrLeavesStoreAloneAndParsesClientId) {
    f.inside.config_form().broker_type = BrokerType::Ibkr;
    const std::size_t sets_before = store->set_calls();
    f.named(KeyKind::Enter);
    // Gateway address is mandatory for IBKR, and the popup stays open on the error.
    EXPECT_EQ(f.app.config_form().error, "Gateway address is required");
    EXPECT_EQ(f.app.mode(), tui::Mode::Configuration);
    f.inside.config_form().gateway_address = "localhost:7497";
    // Each pair is typed text and the id it must save. An optional sign is accepted, empty means
    // no id, and both 32-bit limits pass. The minimum is written as -2147483647 - 1 so no
    // out-of-range literal 2147483648 is negated.
    for (const auto& [typed, saved] :
         {std::pair<const char*, std::optional<std::int32_t>>{"-4", -4},
          {"+17", 17},
          {"", std::nullopt},
          {"2147483647", 2147483647},
          {"-2147483648", -2147483647 - 1}}) {
        // Reopened each round because a successful save returns to Normal mode.
        f.inside.mode() = tui::Mode::Configuration;
        f.inside.config_form().client_id = typed;
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.mode(), tui::Mode::Normal) << typed;
        EXPECT_EQ(f.app.config().broker.client_id, saved) << typed;
        EXPECT_EQ(load_config(file)->broker.client_id, saved) << typed;
    }
    // An id the connect could not use is refused, and nothing is saved.
    const std::string written = read_file(file);
    // One past the maximum, an 11-digit number, and a lone sign are all refused.
    for (const char* typed : {"12345678901", "2147483648", "-", "+"}) {
        f.inside.mode() = tui::Mode::Configuration;
        f.inside.config_form().client_id = typed;
        // Changing another field shows that a refused client id applies none of the form.
        f.inside.config_form().account_id = "CHANGED";
        f.named(KeyKind::Enter);
        EXPECT_EQ(f.app.config_form().error, "Client id must be a 32-bit integer") << typed;
        EXPECT_EQ(f.app.mode(), tui::Mode::Configuration);
        EXPECT_EQ(f.app.config().broker.client_id, -2147483647 - 1);
        EXPECT_FALSE(f.app.config().account.id);
        EXPECT_EQ(read_file(file), written);
    }
    // Saves on IBKR never write credentials to the store.
    EXPECT_EQ(store->set_calls(), sets_before);
    // The fixture's DXtrade URL is dropped by an IBKR save, mirroring how a DXtrade save drops the
    // gateway keys.
    EXPECT_EQ(f.app.config().broker.base_url, "");
    EXPECT_EQ(f.app.config().broker.broker_type, BrokerType::Ibkr);
}

TEST_F(ConfigPopup, UrlRequiredAndKeyringFailureWriteNothing) {
    // Spaces only count as an empty URL, since the value is trimmed before the check.
    f.inside.config_form().base_url = "   ";
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.config_form().error, "URL is required");
    f.inside.config_form().base_url = "https://new.example";
    f.inside.config_form().debug_log = (appdata / "dbg.log").string();
    // Failing sets make the first step, storing the username, fail before the config file or debug
    // log is touched.
    store->fail_sets(platform::CredentialResult{platform::CredentialStatus::Other, {}, "locked"});
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.config_form().error,
              "Keyring error: config error: Failed to save username to keyring: Platform secure "
              "storage failure: locked");
    EXPECT_EQ(f.app.config().broker.base_url, "https://dx.example");
    // The config is written only after the keyring step succeeds, so neither the file nor the
    // debug log exists.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(appdata / "dbg.log"));
    EXPECT_EQ(f.app.mode(), tui::Mode::Configuration);
}

TEST_F(ConfigPopup, WriteFailureKeepsNewValuesAndPopupOpen) {
    std::filesystem::create_directories(appdata);
    // A regular file where the config folder belongs makes directory creation fail.
    std::ofstream(appdata / "ostrelin") << "a file where the folder should be";
    f.inside.config_form().account_id = "NEW";
    f.named(KeyKind::Enter);
    EXPECT_TRUE(f.app.config_form().error.starts_with(
        "Save error: config error: Failed to create config directory"))
        << f.app.config_form().error;
    // Unlike a keyring failure, a write failure keeps the new values applied in memory.
    EXPECT_EQ(f.app.config().account.id, "NEW");
    EXPECT_EQ(f.app.mode(), tui::Mode::Configuration);
}

// While connected, saving only asks for a reconnect and sends the broker nothing. It creates the
// debug log, including its missing "logs" folder, and writes the path to the file.
TEST_F(ConfigPopup, SaveWhileConnectedAsksForReconnectAndOpensDebugLog) {
    f.inside.set_broker(f.broker);
    f.inside.config_form().debug_log = (appdata / "logs" / "dbg.log").string();
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.status(), "Config saved — reconnect to apply");
    EXPECT_TRUE(std::filesystem::exists(appdata / "logs" / "dbg.log"));
    EXPECT_TRUE(f.broker->calls.empty());
    EXPECT_NE(read_file(file).find("dbg.log"), std::string::npos);
}

TEST_F(ConfigPopup, SaveBringsTheConfigurationsHotkeysIntoEffect) {
    f.inside.set_broker(f.broker);
    // With ask 5.0, the status shows the price as "5.00".
    f.inside.state().current_account = account("P1", true);
    f.inside.active_symbol() = "AAPL";
    f.inside.state().quotes = {{"AAPL", Quote{.ask = 5.0}}};
    // The hotkey exists only in the config, so the order placed after saving shows the saved
    // hotkeys are live.
    f.inside.config().hotkeys = {{"g", "limit_buy", 3.0, std::nullopt}};
    f.named(KeyKind::Enter);
    ASSERT_EQ(f.app.mode(), tui::Mode::Normal);
    f.ch(U'g');
    ASSERT_EQ(f.broker->orders.size(), 1u);
    EXPECT_EQ(f.broker->orders[0].quantity, 3.0);
    EXPECT_EQ(f.app.status(), "Buy AAPL ×3 @ 5.00 → ok-1");
}

TEST_F(ConfigPopup, EscDiscardsEdits) {
    f.inside.config_form().base_url = "typed";
    f.named(KeyKind::Esc);
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
    EXPECT_EQ(f.app.config().broker.base_url, "https://dx.example");
    // Reopening refills the form from the config, so the typed URL is gone.
    f.named(KeyKind::Esc);
    EXPECT_EQ(f.app.config_form().base_url, "https://dx.example");
}

// The focused field shows a cursor block in the focused style without padding. An unfocused field
// is padded to 42 characters counted by code point, so "ü" (two bytes) gets 41 spaces. Text at or
// beyond that width is kept whole.
TEST(ConfigFieldText, FocusedGetsCursorPlainIsPaddedByCharacters) {
    tui::ConfigForm form;
    form.field = ConfigField::BaseUrl;
    const term::Style focused = term::fg(term::Color::Yellow);
    const term::Style plain = term::fg(term::Color::White);
    const term::Span on = tui::config_field_text(form, ConfigField::BaseUrl, "url", focused, plain);
    EXPECT_EQ(on.text, "url▌");
    EXPECT_EQ(on.style, focused);
    const term::Span off = tui::config_field_text(form, ConfigField::Username, "ü", focused, plain);
    EXPECT_EQ(off.text, "ü" + std::string(41, ' '));
    EXPECT_EQ(off.style, plain);
    const std::string long_text(50, 'x');
    EXPECT_EQ(tui::config_field_text(form, ConfigField::Username, long_text, focused, plain).text,
              long_text);
}

}  // namespace
}  // namespace ostrelin::testing
