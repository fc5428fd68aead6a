/*
 * Holds the Configuration popup's editable entries and the entry that has the focus. A form is
 * built from the loaded Config, with or without stored credentials. It is then edited by flipping
 * its two choice entries with toggle, or through the text pointer that focused_text returns.
 * next_field moves the focus through the chosen broker's entries only, and config_field_text turns
 * one entry into the span that is drawn.
 */
#include "forms/config_form.hpp"

#include <fmt/format.h>

#include "config/credentials.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

// The width that unfocused entries are padded to, so the labels and columns to their right line
// up.
constexpr std::size_t kPlainWidth = 42;

}  // namespace

ConfigForm ConfigForm::from_config(const Config& config) {
    ConfigForm form = from_settings(config);
    // Only a successful read replaces the two entries, and their strings are moved out of the
    // loaded credentials.
    if (auto credentials = load_credentials()) {
        form.username = std::move(credentials->username);
        form.password = std::move(credentials->password);
    }
    return form;
}

ConfigForm ConfigForm::from_settings(const Config& config) {
    ConfigForm form;
    form.broker_type = config.broker.broker_type;
    form.base_url = config.broker.base_url;
    form.gateway_address = config.broker.gateway_address.value_or("");
    // An unset client ID stays empty; a set one is formatted into text with "{}".
    if (config.broker.client_id) form.client_id = fmt::format("{}", *config.broker.client_id);
    form.account_id = config.account.id.value_or("");
    form.allow_live = config.account.allow_live;
    form.debug_log = config.tui.debug_log.value_or("");
    return form;
}

void ConfigForm::toggle() {
    if (field == ConfigField::BrokerType) {
        broker_type = broker_type == BrokerType::Dxtrade ? BrokerType::Ibkr : BrokerType::Dxtrade;
    } else if (field == ConfigField::AllowLive) {
        allow_live = !allow_live;
    }
}

// The pointer refers into this form, so edits made through it change the form directly. The two
// choice entries return nullptr.
std::string* ConfigForm::focused_text() {
    switch (field) {
        case ConfigField::BaseUrl: return &base_url;
        case ConfigField::Username: return &username;
        case ConfigField::Password: return &password;
        case ConfigField::GatewayAddress: return &gateway_address;
        case ConfigField::ClientId: return &client_id;
        case ConfigField::AccountId: return &account_id;
        case ConfigField::DebugLog: return &debug_log;
        case ConfigField::BrokerType:
        case ConfigField::AllowLive: return nullptr;
    }
    return nullptr;
}

ConfigField ConfigForm::next_field(bool backwards) const {
    using F = ConfigField;
    const bool ibkr = broker_type == BrokerType::Ibkr;
    switch (field) {
        case F::BrokerType:
            // Going forward, dxTrade cycles BrokerType, BaseUrl, Username, Password, AccountId,
            // AllowLive, DebugLog and back to BrokerType. IBKR puts GatewayAddress and ClientId in
            // place of the middle three.
            return backwards ? F::DebugLog : (ibkr ? F::GatewayAddress : F::BaseUrl);
        case F::BaseUrl: return backwards ? F::BrokerType : F::Username;
        case F::Username: return backwards ? F::BaseUrl : F::Password;
        case F::Password: return backwards ? F::Username : F::AccountId;
        case F::GatewayAddress: return backwards ? F::BrokerType : F::ClientId;
        case F::ClientId: return backwards ? F::GatewayAddress : F::AccountId;
        case F::AccountId: return backwards ? (ibkr ? F::ClientId : F::Password) : F::AllowLive;
        case F::AllowLive: return backwards ? F::AccountId : F::DebugLog;
        case F::DebugLog: return backwards ? F::AllowLive : F::BrokerType;
    }
    return F::BrokerType;
}

term::Span config_field_text(const ConfigForm& form, ConfigField entry, std::string_view text,
                             term::Style focused, term::Style plain) {
    if (form.field == entry) return {fmt::format("{}▌", text), focused};
    std::string padded(text);
    // Pads by characters, not bytes: a URL of 9 characters gets 33 blanks.
    const std::size_t count = utf8_char_count(text);
    if (count < kPlainWidth) padded.append(kPlainWidth - count, ' ');
    return {std::move(padded), plain};
}

}  // namespace ostrelin::tui
