/*
 * Drives the configuration popup. Key presses edit the fields of config_form_, and Enter checks
 * the form, copies it into config_, stores the dxTrade credentials, saves the config and reloads
 * the hotkeys. Any failure is written to form.error and the popup stays open; Tab clears that
 * error. Saving for one broker type clears the other type's connection settings, so only the
 * chosen broker's fields remain set.
 */
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "app/app.hpp"
#include "config/credentials.hpp"
#include "debug/debug_sink.hpp"
#include "forms/text_edit.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

using term::KeyKind;

// An optional sign, then digits only, within 32 bits; nullopt otherwise.
std::optional<std::int32_t> parse_client_id(std::string_view text) {
    // from_chars does not accept a leading '+', so the sign is stripped here. After that, a '-'
    // must be refused, or "+-7" would parse as -7. "+7" gives 7, "-7" gives -7 through from_chars,
    // and "" gives nullopt.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int32_t value = 0;
    // A value outside int32 makes from_chars report result_out_of_range, so "2147483648" gives
    // nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text, so "12x" gives nullopt rather than 12.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> non_empty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

bool is_digit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

}  // namespace

void App::handle_config_key(term::KeyCode code, term::Modifiers modifiers) {
    ConfigForm& form = config_form_;
    // These two fields are toggles, not text, so typing and Left/Right are handled differently for
    // them.
    const bool choice =
        form.field == ConfigField::BrokerType || form.field == ConfigField::AllowLive;
    switch (code.kind) {
        case KeyKind::Esc: mode_ = Mode::Normal; break;
        case KeyKind::Enter: save_config_form(); break;
        case KeyKind::Tab:
        case KeyKind::BackTab:
            // The field moves backwards on BackTab or on Shift+Tab, and forwards otherwise.
            form.field =
                form.next_field(code.kind == KeyKind::BackTab || (modifiers & term::kShift) != 0);
            form.error.clear();
            break;
        case KeyKind::Left:
        case KeyKind::Right: form.toggle(); break;
        case KeyKind::Backspace:
            // Choice fields give no text, so Backspace does nothing on them.
            if (std::string* text = form.focused_text()) pop_utf8(*text);
            break;
        case KeyKind::Char:
            if (choice) {
                if (code.ch == U' ') form.toggle();
            } else if (form.field == ConfigField::ClientId) {
                // Only digits can be typed into the client id; any other character is dropped.
                if (is_digit(code.ch)) append_utf8(form.client_id, code.ch);
            } else {
                // Any other character, spaces included, is appended to the focused text field as
                // typed.
                append_utf8(*form.focused_text(), code.ch);
            }
            break;
        default: break;
    }
}

void App::save_config_form() {
    ConfigForm& form = config_form_;
    const std::string base_url(trim(form.base_url));
    const std::string gateway_address(trim(form.gateway_address));
    const std::string_view client_id = trim(form.client_id);
    const std::string_view account_id = trim(form.account_id);
    const std::string_view debug_log = trim(form.debug_log);

    if (form.broker_type == BrokerType::Ibkr) {
        if (gateway_address.empty()) {
            form.error = "Gateway address is required";
            return;
        }
        // An empty field gives nullopt here, and that is stored as an unset client id.
        const std::optional<std::int32_t> id = parse_client_id(client_id);
        // Dropping a typed id would leave the connect on another client id.
        if (!client_id.empty() && !id) {
            form.error = "Client id must be a 32-bit integer";
            return;
        }
        config_.broker.broker_type = BrokerType::Ibkr;
        config_.broker.gateway_address = gateway_address;
        config_.broker.client_id = id;
        config_.broker.base_url.clear();
    } else {
        if (base_url.empty()) {
            form.error = "URL is required";
            return;
        }
        // Credentials are stored before config_ is touched, so a keyring failure leaves the
        // dxTrade settings as they were.
        if (auto saved = save_credentials(form.username, form.password); !saved) {
            form.error = fmt::format("Keyring error: {}", saved.error().display());
            return;
        }
        config_.broker.broker_type = BrokerType::Dxtrade;
        config_.broker.base_url = base_url;
        config_.broker.gateway_address.reset();
        config_.broker.client_id.reset();
    }
    // A blank account id or debug log path is stored as unset, not as an empty string.
    config_.account.id = non_empty(account_id);
    config_.account.allow_live = form.allow_live;
    config_.tui.debug_log = non_empty(debug_log);
    // A debug log path takes effect at once, before the config file is written.
    if (config_.tui.debug_log) set_debug_log(*config_.tui.debug_log);

    // If the save fails, the popup stays open with the error, and config_ keeps the values just
    // copied in.
    if (auto saved = config_.save(); !saved) {
        form.error = fmt::format("Save error: {}", saved.error().display());
        return;
    }
    // The hotkey table is rebuilt from config_.hotkeys so that it matches what was saved.
    load_hotkeys();
    mode_ = Mode::Normal;
    // A live broker keeps the settings it connected with until the user reconnects.
    status_ = broker_ ? "Config saved — reconnect to apply" : "Config saved";
}

}  // namespace ostrelin::tui
