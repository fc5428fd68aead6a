#pragma once
// The settings record and its file config.toml: path, reading, defaults, saving.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace ostrelin {

namespace platform {
class FileCalls;
}

enum class BrokerType { Dxtrade, Ibkr };

// "dxtrade" or "ibkr", the text the file holds.
std::string_view broker_type_text(BrokerType type);

struct BrokerConfig {
    BrokerType broker_type = BrokerType::Dxtrade;
    std::string base_url;
    std::optional<std::string> gateway_address;
    std::optional<std::int32_t> client_id;
    // Plaintext credentials as found in the file; never written back.
    std::optional<std::string> username;
    std::optional<std::string> password;

    bool operator==(const BrokerConfig&) const = default;
};

struct AccountConfig {
    std::optional<std::string> id;
    bool allow_live = false;

    bool operator==(const AccountConfig&) const = default;
};

struct TuiConfig {
    std::uint64_t refresh_ms = 100;
    std::optional<std::string> debug_log;

    bool operator==(const TuiConfig&) const = default;
};

struct HotkeyBinding {
    std::string key;
    std::string action;
    std::optional<double> quantity;
    std::optional<double> price_offset;

    bool operator==(const HotkeyBinding&) const = default;
};

// The six built-in bindings, used when the file has no `hotkeys` key.
std::vector<HotkeyBinding> default_hotkeys();

struct Config {
    BrokerConfig broker;
    AccountConfig account;
    TuiConfig tui;
    std::vector<HotkeyBinding> hotkeys = default_hotkeys();
    std::optional<std::string> theme;

    bool operator==(const Config&) const = default;

    // Writes the record to `path`, or to config_path() when the path is empty,
    // through a temporary file renamed over the old one, so a failed save
    // leaves the old file whole; a symbolic link stays and its target is
    // written, a read-only file is refused. Missing folders are created 0700.
    // Errors: "Failed to create config directory {}: {}", "Failed to
    // serialize config: {}", "Failed to write {}: {}".
    Result<void> save(const std::filesystem::path& path = {}) const;
    Result<void> save(const std::filesystem::path& path, platform::FileCalls& calls) const;
};

// APPDATA/ostrelin/config.toml; on POSIX without APPDATA, XDG_CONFIG_HOME or
// $HOME/.config in its place. Error::Config "Cannot determine APPDATA directory"
// when none of them is usable.
Result<std::filesystem::path> config_path();

// TOML text to Config. On failure the Error::Config message is the reader's
// own text (for example "missing field `base_url`, in `broker`"), without the
// file name.
Result<Config> parse_config(std::string_view toml_text);

// The start-up load of a configuration file: existence check, read as UTF-8,
// parse. Error::Config messages name the file: "Config file not found: {}.
// Copy config.example.toml to {}", "Failed to read {}: {}",
// "Failed to parse {}: {}".
Result<Config> load_config(const std::filesystem::path& path);

}  // namespace ostrelin
