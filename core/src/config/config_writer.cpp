// Config to TOML text in field order, and the file replace of Config::save.

#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "config/config.hpp"
#include "config/detail/toml_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/private_file.hpp"
#include "util/utf8.hpp"

namespace ostrelin {

namespace {

// Appends `key = value` lines; the first failure stops the text.
class TomlWriter {
public:
    // Text that is not valid UTF-8 records an error naming the key and writes no line; only the
    // first error is kept.
    void text(std::string_view key, std::string_view value) {
        if (!is_valid_utf8(value)) {
            if (!error_) error_ = fmt::format("`{}` is not valid UTF-8 text", key);
            return;
        }
        line(key, toml_quoted(value));
    }
    void optional_text(std::string_view key, const std::optional<std::string>& value) {
        if (value) text(key, *value);
    }
    void integer(std::string_view key, std::int64_t value) { line(key, fmt::format("{}", value)); }
    // The float is written through toml_float_text, the same form the reader uses in its messages.
    void optional_float(std::string_view key, const std::optional<double>& value) {
        if (value) line(key, toml_float_text(*value));
    }
    void boolean(std::string_view key, bool value) { line(key, value ? "true" : "false"); }
    void raw(std::string_view text) { out_ += text; }
    // A table header, set off from what came before by a blank line.
    void header(std::string_view header) {
        // The first header gets no blank line, so a file whose top-level keys were all omitted
        // starts with the header.
        if (!out_.empty()) out_ += '\n';
        out_ += header;
        out_ += '\n';
    }
    void error(std::string message) {
        if (!error_) error_ = std::move(message);
    }

    // Rvalue-qualified so the built text can be moved out; any recorded error wins over the text.
    Result<std::string> finish() && {
        if (error_) return fail(Error::config("Failed to serialize config: " + *error_));
        return std::move(out_);
    }

private:
    void line(std::string_view key, std::string_view value) {
        out_ += key;
        out_ += " = ";
        out_ += value;
        out_ += '\n';
    }

    std::string out_;
    std::optional<std::string> error_;
};

Result<std::string> to_toml(const Config& config) {
    TomlWriter w;
    // Top-level keys must come before the first table header.
    w.optional_text("theme", config.theme);
    // An empty list must be written explicitly, because an absent key would load back the six
    // built-in bindings.
    if (config.hotkeys.empty()) w.raw("hotkeys = []\n");

    w.header("[broker]");
    w.text("broker_type", broker_type_text(config.broker.broker_type));
    w.text("base_url", config.broker.base_url);
    w.optional_text("gateway_address", config.broker.gateway_address);
    // An unset client_id omits the key, which the reader takes back as unset.
    if (config.broker.client_id) w.integer("client_id", *config.broker.client_id);

    w.header("[account]");
    w.optional_text("id", config.account.id);
    // allow_live is written even when false, so the [account] table is never left empty.
    w.boolean("allow_live", config.account.allow_live);

    w.header("[tui]");
    constexpr auto kTomlIntegerMax =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The reader accepts only 0 to INT64_MAX, so a larger value such as UINT64_MAX is refused
    // rather than written as a negative integer.
    if (config.tui.refresh_ms > kTomlIntegerMax) {
        w.error(
            fmt::format("refresh_ms {} is out of range for a TOML integer", config.tui.refresh_ms));
    } else {
        w.integer("refresh_ms", static_cast<std::int64_t>(config.tui.refresh_ms));
    }
    w.optional_text("debug_log", config.tui.debug_log);

    // Each binding becomes one [[hotkeys]] array-of-tables entry, which the reader takes in table
    // form.
    for (const HotkeyBinding& binding : config.hotkeys) {
        w.header("[[hotkeys]]");
        w.text("key", binding.key);
        w.text("action", binding.action);
        w.optional_float("quantity", binding.quantity);
        w.optional_float("price_offset", binding.price_offset);
    }
    return std::move(w).finish();
}

}  // namespace

Result<void> Config::save(const std::filesystem::path& path) const {
    return save(path, platform::system_file_calls());
}

// Resolve the target, create its folders, serialize, then replace; a serialize failure comes after
// the folders exist and leaves them in place.
Result<void> Config::save(const std::filesystem::path& path, platform::FileCalls& calls) const {
    std::filesystem::path target;
    if (!path.empty()) {
        target = path;
    } else {
        auto default_path = config_path();
        if (!default_path) return fail(default_path.error());
        target = std::move(*default_path);
    }

    // A bare file name has an empty parent, and no folders are created.
    if (const auto parent = target.parent_path(); !parent.empty()) {
        if (const std::error_code ec = platform::create_private_folders(parent)) {
            return fail(Error::config(fmt::format("Failed to create config directory {}: {}",
                                                  parent.string(), ec.message())));
        }
    }

    auto text = to_toml(*this);
    if (!text) return fail(text.error());
    // The replace goes through `calls`, so that the system calls can be swapped.
    if (const std::error_code ec = platform::replace_file(target, *text, calls)) {
        return fail(
            Error::config(fmt::format("Failed to write {}: {}", target.string(), ec.message())));
    }
    return {};
}

}  // namespace ostrelin
