#pragma once
// The Configuration popup's form.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace ostrelin::tui {

// The entries, in index order.
enum class ConfigField : std::uint8_t {
    BrokerType,
    BaseUrl,
    Username,
    Password,
    GatewayAddress,
    ClientId,
    AccountId,
    AllowLive,
    DebugLog,
};

struct ConfigForm {
    BrokerType broker_type = BrokerType::Dxtrade;
    std::string base_url;
    std::string username;
    std::string password;
    std::string gateway_address;
    std::string client_id;
    std::string account_id;
    bool allow_live = false;
    std::string debug_log;
    // The popup's error line.
    std::string error;
    ConfigField field = ConfigField::BrokerType;

    // Fills the form from the configuration and the credential store; a
    // failed store read leaves both credential entries empty.
    static ConfigForm from_config(const Config& config);
    // The same without the credential store: both credential entries empty.
    static ConfigForm from_settings(const Config& config);

    // Flips the broker (entry 0) or "Allow live" (entry 7); nothing elsewhere.
    void toggle();
    // The focused text entry, or nullptr on a choice.
    std::string* focused_text();
    // The entry Tab (or Shift+Tab when `backwards`) moves to.
    ConfigField next_field(bool backwards) const;

    bool operator==(const ConfigForm&) const = default;
};

// One entry's text as drawn: focused, the text and the cursor mark "▌" in
// `focused`; else the text padded with blanks to 42 characters in `plain`.
term::Span config_field_text(const ConfigForm& form, ConfigField entry, std::string_view text,
                             term::Style focused, term::Style plain);

}  // namespace ostrelin::tui
