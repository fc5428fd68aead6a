/*
 * Checks parse_config against TOML text, with each group of cases driven by a table. Each ReadCase
 * gives text plus a lambda that applies its expected differences to minimal(). Each FailCase gives
 * text plus a substring the Config-kind error must contain. HotkeyAmounts checks the quantity and
 * price_offset limits in both the table form and the array form, and DefaultHotkeys fixes the six
 * built-in bindings and their order. Every case's name field becomes its test name.
 */
#include <functional>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.hpp"

namespace ostrelin {
namespace {

using ::testing::HasSubstr;

// The record a file holding only `[broker] base_url = "https://x"` reads as.
Config minimal() {
    Config config;
    config.broker.base_url = "https://x";
    return config;
}

struct ReadCase {
    const char* name;
    const char* text;
    // A no-op lambda means the text must read exactly as minimal().
    std::function<void(Config&)> expect;  // changes from minimal()
};

class ReadsConfig : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsConfig, ToTheExpectedRecord) {
    const auto& c = GetParam();
    auto parsed = parse_config(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    // The expected record starts from minimal(), so each case spells out only the fields its text
    // changes.
    Config expected = minimal();
    c.expect(expected);
    EXPECT_EQ(*parsed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsConfig,
    ::testing::Values(
        ReadCase{"only_base_url", "[broker]\nbase_url = \"https://x\"\n", [](Config&) {}},
        ReadCase{"every_key",
                 R"(theme = "dark"
[broker]
broker_type = "ibkr"
base_url = "https://x"
gateway_address = "10.0.0.2:4001"
client_id = -7
username = "ann"
password = "pw"
[account]
id = "ACC-1"
allow_live = true
[tui]
refresh_ms = 250
debug_log = "~/log.txt"
[[hotkeys]]
key = "Alt+9"
action = "limit_buy"
quantity = 3.5
price_offset = -0.01
)",
                 [](Config& c) {
                     c.theme = "dark";
                     c.broker = {BrokerType::Ibkr, "https://x", "10.0.0.2:4001", -7, "ann", "pw"};
                     c.account = {"ACC-1", true};
                     c.tui = {250, "~/log.txt"};
                     c.hotkeys = {{"Alt+9", "limit_buy", 3.5, -0.01}};
                 }},
        ReadCase{"dxtrade_in_lower_case",
                 "[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"https://x\"\n", [](Config&) {}},
        ReadCase{"empty_hotkeys_array_means_none",
                 "hotkeys = []\n[broker]\nbase_url = \"https://x\"\n",
                 [](Config& c) { c.hotkeys.clear(); }},
        ReadCase{"whole_number_for_a_float",
                 "[broker]\nbase_url = \"https://x\"\n[[hotkeys]]\nkey = \"k\"\naction = "
                 "\"close_half\"\nquantity = 2\n",
                 [](Config& c) {
                     // An integer where a float is expected is read as that float, 2 → 2.0.
                     c.hotkeys = {{"k", "close_half", 2.0, std::nullopt}};
                 }},
        ReadCase{"unknown_keys_and_tables_ignored",
                 "colour = 5\n[broker]\nbase_url = \"https://x\"\nBase_Url = 3\n[tui]\nrefresh = "
                 "\"x\"\n[extra]\nkey = [1, 2]\n[[hotkeys]]\nkey = \"k\"\naction = \"a\"\nnote = "
                 "true\n",
                 [](Config& c) {
                     c.hotkeys = {{"k", "a", std::nullopt, std::nullopt}};
                 }},
        ReadCase{"inline_tables",
                 "broker = { base_url = \"https://x\" }\naccount = { allow_live = true }\n",
                 [](Config& c) { c.account.allow_live = true; }},
        ReadCase{"client_id_limits",
                 "[broker]\nbase_url = \"https://x\"\nclient_id = 2147483647\n[tui]\nrefresh_ms = "
                 "9223372036854775807\n",
                 [](Config& c) {
                     c.broker.client_id = 2147483647;
                     // client_id accepts the i32 maximum, and refresh_ms accepts the largest TOML
                     // integer.
                     c.tui.refresh_ms = 9223372036854775807ULL;
                 }},
        ReadCase{"tables_as_arrays",
                 "broker = [\"ibkr\", \"https://x\", \"h:1\", 3]\naccount = [\"A\"]\ntui = "
                 "[50]\nhotkeys = [[\"Alt+1\", \"limit_sell\", 1, 0.5], [\"Shift+X\", "
                 "\"close_position\"]]\n",
                 [](Config& c) {
                     // Arrays fill fields in declaration order, and a shorter array leaves the
                     // later optional fields unset: four broker values leave no credentials, and
                     // two hotkey values leave no amounts.
                     c.broker.broker_type = BrokerType::Ibkr;
                     c.broker.gateway_address = "h:1";
                     c.broker.client_id = 3;
                     c.account.id = "A";
                     c.tui.refresh_ms = 50;
                     c.hotkeys = {{"Alt+1", "limit_sell", 1.0, 0.5},
                                  {"Shift+X", "close_position", std::nullopt, std::nullopt}};
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    const char* text;
    const char* message;  // expected within the error message
};

class RefusesConfig : public ::testing::TestWithParam<FailCase> {};

TEST_P(RefusesConfig, WithTheReadersMessage) {
    const auto& c = GetParam();
    auto parsed = parse_config(c.text);
    ASSERT_FALSE(parsed.has_value());
    // Every refusal, whether syntax, type or range, is reported with the Config kind.
    EXPECT_EQ(parsed.error().kind(), ErrorKind::Config);
    EXPECT_THAT(parsed.error().message(), HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesConfig,
    ::testing::Values(
        FailCase{"empty_file", "", "missing field `broker`"},
        FailCase{"missing_base_url", "[broker]\nbroker_type = \"ibkr\"\n",
                 "missing field `base_url` in table `broker` at line 1"},
        FailCase{
            "broker_type_in_capitals", "[broker]\nbroker_type = \"IBKR\"\nbase_url = \"u\"\n",
            "unknown variant `IBKR`, expected `dxtrade` or `ibkr` for key `broker.broker_type` "
            "at line 2"},
        FailCase{
            "hotkey_without_action",
            "[broker]\nbase_url = \"u\"\n[[hotkeys]]\nkey = \"a\"\naction = \"b\"\n[[hotkeys]]\n"
            "key = \"c\"\n",
            "missing field `action` in table `hotkeys[1]`"},
        FailCase{"broker_as_text", "broker = \"x\"\n",
                 "invalid type: string \"x\", expected struct BrokerConfig for key `broker`"},
        FailCase{"negative_refresh", "[broker]\nbase_url = \"u\"\n[tui]\nrefresh_ms = -1\n",
                 "invalid value: integer `-1`, expected u64 for key `tui.refresh_ms`"},
        FailCase{"float_refresh", "[broker]\nbase_url = \"u\"\n[tui]\nrefresh_ms = 1.5\n",
                 "invalid type: floating point `1.5`, expected u64"},
        FailCase{"client_id_too_large", "[broker]\nbase_url = \"u\"\nclient_id = 2147483648\n",
                 "invalid value: integer `2147483648`, expected i32"},
        FailCase{"client_id_too_small", "[broker]\nbase_url = \"u\"\nclient_id = -2147483649\n",
                 "invalid value: integer `-2147483649`, expected i32"},
        FailCase{"allow_live_as_text",
                 "[broker]\nbase_url = \"u\"\n[account]\nallow_live = \"yes\"\n",
                 "invalid type: string \"yes\", expected a boolean"},
        FailCase{"quantity_as_text",
                 "[broker]\nbase_url = \"u\"\n[[hotkeys]]\nkey = \"k\"\naction = \"a\"\nquantity = "
                 "\"1\"\n",
                 "invalid type: string \"1\", expected f64 for key `hotkeys[0].quantity`"},
        FailCase{"hotkeys_as_table", "hotkeys = { key = \"k\" }\n[broker]\nbase_url = \"u\"\n",
                 "invalid type: map, expected a sequence"},
        FailCase{"theme_as_number", "theme = 5\n[broker]\nbase_url = \"u\"\n",
                 "invalid type: integer `5`, expected a string"},
        FailCase{"broker_array_too_short", "broker = [\"dxtrade\"]\n",
                 "invalid length 1, expected struct BrokerConfig with 6 elements"},
        FailCase{"hotkey_array_too_short",
                 "hotkeys = [[\"Alt+1\"]]\nbroker = [\"dxtrade\", \"u\"]\n",
                 "invalid length 1, expected struct HotkeyBinding with 4 elements"},
        FailCase{"repeated_key", "[broker]\nbase_url = \"u\"\nbase_url = \"v\"\n", "'base_url'"},
        FailCase{"repeated_table", "[broker]\nbase_url = \"u\"\n[broker]\nid = 1\n", "'broker'"},
        FailCase{"syntax_error", "[broker\nbase_url = \"u\"\n", "at line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// An amount that would send null or a wrong-way order stops the load, naming
// the binding by position and key and the field; small positive and negative
// offsets stay accepted.
TEST(HotkeyAmounts, AreCheckedAtLoad) {
    struct Case {
        const char* hotkeys;
        // nullopt means the text must parse; otherwise the message must contain this text.
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"quantity = nan",
         "hotkey 2 (\"Alt+9\"): `quantity` must be a finite number above 0, got "
         "nan at line 7, column 12"},
        {"quantity = inf",
         "hotkey 2 (\"Alt+9\"): `quantity` must be a finite number above 0, got inf"},
        {"quantity = -3",
         "hotkey 2 (\"Alt+9\"): `quantity` must be a finite number above 0, got -3.0"},
        {"quantity = 0",
         "hotkey 2 (\"Alt+9\"): `quantity` must be a finite number above 0, got 0.0"},
        {"quantity = -0.0", "`quantity` must be a finite number above 0, got -0.0"},
        {"price_offset = inf",
         "hotkey 2 (\"Alt+9\"): `price_offset` must be a finite number, got inf"},
        {"price_offset = -inf", "`price_offset` must be a finite number, got -inf"},
        {"quantity = 0.001\nprice_offset = -0.05", std::nullopt},
        {"price_offset = 0", std::nullopt},
    };
    for (const Case& c : cases) {
        // The valid first binding makes the checked binding the second one, so messages name it
        // "hotkey 2" with key "Alt+9".
        const std::string text =
            std::string(
                "[broker]\nbase_url = \"u\"\n[[hotkeys]]\nkey = \"k\"\naction = \"a\"\n"
                "[[hotkeys]]\n") +
            c.hotkeys + "\nkey = \"Alt+9\"\naction = \"limit_buy\"\n";
        auto parsed = parse_config(text);
        if (!c.error) {
            // gtest evaluates the streamed message only when the expectation fails, so error() is
            // read only when there is no value.
            EXPECT_TRUE(parsed.has_value()) << c.hotkeys << ": " << parsed.error().message();
            continue;
        }
        ASSERT_FALSE(parsed.has_value()) << c.hotkeys;
        EXPECT_THAT(parsed.error().message(), HasSubstr(*c.error));
    }
    // The array form is checked as well.
    EXPECT_THAT(parse_config("hotkeys = [[\"Alt+1\", \"limit_sell\", 1, 0.5], [\"Shift+X\", "
                             "\"limit_buy\", -1]]\nbroker = [\"dxtrade\", \"u\"]\n")
                    .error()
                    .message(),
                HasSubstr("hotkey 2 (\"Shift+X\"): `quantity` must be a finite number above 0"));
}

TEST(DefaultHotkeys, AreTheSixBuiltInBindingsInOrder) {
    const std::vector<HotkeyBinding> expected = {
        {"Shift+!", "limit_buy", 1.0, std::nullopt},
        {"Shift+@", "limit_buy", 2.0, std::nullopt},
        {"Alt+1", "limit_sell", 1.0, 0.05},
        {"Alt+2", "limit_sell", 2.0, 0.05},
        {"Shift+C", "close_half", std::nullopt, std::nullopt},
        {"Shift+X", "close_position", std::nullopt, std::nullopt},
    };
    // The order matters, because the comparison is on the whole vector.
    EXPECT_EQ(default_hotkeys(), expected);
}

}  // namespace
}  // namespace ostrelin
