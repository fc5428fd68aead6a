// TOML text to Config: every table also in its array form, unknown keys
// ignored, messages in the reader's own words with the key and its position.

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "config/config.hpp"
#include "config/detail/toml_text.hpp"

namespace ostrelin {

namespace {

// Thrown inside this file only; parse_config turns it into an Error.
struct ReadError {
    // Carries a finished message, position included, up to parse_config's catch.
    std::string message;
};

// One value of the document with the dotted key that reached it.
struct Field {
    const toml::node* node;
    // Dotted key for messages, such as "broker.client_id" or "hotkeys[2].key"; empty for the
    // document root.
    std::string path;
};

std::string position(const toml::node& node) {
    const auto& begin = node.source().begin;
    if (begin.line == 0) return {};
    return fmt::format(" at line {}, column {}", begin.line, begin.column);
}

// Names a value's type and contents in the words messages use, such as integer `5` or sequence;
// tables and arrays get no contents.
std::string describe(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return "string " + toml_quoted(node.as_string()->get());
        case toml::node_type::integer: return fmt::format("integer `{}`", node.as_integer()->get());
        case toml::node_type::floating_point:
            return fmt::format("floating point `{}`",
                               toml_float_text(node.as_floating_point()->get()));
        case toml::node_type::boolean:
            return fmt::format("boolean `{}`", node.as_boolean()->get() ? "true" : "false");
        case toml::node_type::table: return "map";
        case toml::node_type::array: return "sequence";
        // The remaining node types are dates and times, printed in their TOML form through
        // toml++'s formatter.
        default: {
            std::ostringstream text;
            text << toml::toml_formatter(node);
            return fmt::format("datetime `{}`", std::move(text).str());
        }
    }
}

[[noreturn]] void value_error(const Field& field, const std::string& what) {
    throw ReadError{fmt::format("{} for key `{}`{}", what, field.path, position(*field.node))};
}

[[noreturn]] void wrong_type(const Field& field, std::string_view expected) {
    value_error(field,
                fmt::format("invalid type: {}, expected {}", describe(*field.node), expected));
}

std::string read_text(const Field& field) {
    const auto* value = field.node->as_string();
    if (!value) wrong_type(field, "a string");
    return value->get();
}

bool read_bool(const Field& field) {
    const auto* value = field.node->as_boolean();
    if (!value) wrong_type(field, "a boolean");
    return value->get();
}

// A TOML integer within [low, high]; `name` is the record type's word for it.
std::int64_t read_integer(const Field& field, std::int64_t low, std::int64_t high,
                          std::string_view name) {
    const auto* value = field.node->as_integer();
    if (!value) wrong_type(field, name);
    const std::int64_t number = value->get();
    if (number < low || number > high) {
        value_error(field, fmt::format("invalid value: integer `{}`, expected {}", number, name));
    }
    return number;
}

double read_float(const Field& field) {
    // An integer is accepted where a float is wanted, so quantity = 100 reads as 100.0.
    if (const auto* whole = field.node->as_integer()) return static_cast<double>(whole->get());
    const auto* value = field.node->as_floating_point();
    if (!value) wrong_type(field, "f64");
    return value->get();
}

BrokerType read_broker_type(const Field& field) {
    const auto* value = field.node->as_string();
    if (!value) wrong_type(field, "enum BrokerType");
    if (value->get() == "dxtrade") return BrokerType::Dxtrade;
    if (value->get() == "ibkr") return BrokerType::Ibkr;
    // Any other string is refused here; the match is exact, so "DXtrade" fails as an unknown
    // variant.
    value_error(field,
                fmt::format("unknown variant `{}`, expected `dxtrade` or `ibkr`", value->get()));
}

// A record written as a table (values by key) or as an array (values in field order).
class Record {
public:
    // Both forms are resolved once here; the array form reads fields by position, so broker =
    // ["ibkr", "host"] gives broker_type ibkr and base_url "host".
    Record(const Field& field, std::string_view name, std::size_t field_count)
        : field_(field),
          name_(name),
          field_count_(field_count),
          table_(field.node->as_table()),
          array_(field.node->as_array()) {
        // A scalar where a record belongs fails at once, e.g. tui = 5 gives "invalid type: integer
        // `5`, expected struct TuiConfig".
        if (!table_ && !array_) wrong_type(field, name);
    }

    // A missing key, or an index past the array's end, gives nullopt, so a short array leaves its
    // trailing optional fields unset. The path uses the key name in both forms.
    std::optional<Field> optional(std::size_t index, std::string_view key) const {
        const toml::node* node = nullptr;
        if (table_) {
            node = table_->get(key);
        } else if (index < array_->size()) {
            node = array_->get(index);
        }
        if (!node) return std::nullopt;
        return Field{
            node, field_.path.empty() ? std::string(key) : fmt::format("{}.{}", field_.path, key)};
    }

    Field required(std::size_t index, std::string_view key) const {
        if (auto found = optional(index, key)) return *found;
        // E.g. broker = [] fails as "invalid length 0, expected struct BrokerConfig with 6
        // elements for key `broker`"; field_count_ serves only this message.
        if (array_) {
            throw ReadError{fmt::format(
                "invalid length {}, expected {} with {} elements for key `{}`{}", array_->size(),
                name_, field_count_, field_.path, position(*field_.node))};
        }
        // Only the root has an empty path, and its messages carry no position.
        if (field_.path.empty()) throw ReadError{fmt::format("missing field `{}`", key)};
        throw ReadError{fmt::format("missing field `{}` in table `{}`{}", key, field_.path,
                                    position(*field_.node))};
    }

private:
    Field field_;
    std::string_view name_;
    std::size_t field_count_;
    const toml::table* table_;
    const toml::array* array_;
};

// Leaves `out` untouched when the field is absent, so the record's default stays.
template <class T, class Reader>
void read_optional(const Record& record, std::size_t index, std::string_view key,
                   std::optional<T>& out, Reader reader) {
    if (auto field = record.optional(index, key)) out = reader(*field);
}

BrokerConfig read_broker(const Field& field) {
    const Record record(field, "struct BrokerConfig", 6);
    BrokerConfig broker;
    // broker_type is optional and stays Dxtrade when absent, while base_url must be present.
    if (auto type = record.optional(0, "broker_type")) broker.broker_type = read_broker_type(*type);
    broker.base_url = read_text(record.required(1, "base_url"));
    read_optional(record, 2, "gateway_address", broker.gateway_address, read_text);
    // Values outside the int32 range, such as 3000000000, fail with "expected i32" rather than
    // being narrowed.
    read_optional(record, 3, "client_id", broker.client_id, [](const Field& f) {
        return static_cast<std::int32_t>(read_integer(f, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max(),
                                                      "i32"));
    });
    read_optional(record, 4, "username", broker.username, read_text);
    read_optional(record, 5, "password", broker.password, read_text);
    return broker;
}

AccountConfig read_account(const Field& field) {
    const Record record(field, "struct AccountConfig", 2);
    AccountConfig account;
    read_optional(record, 0, "id", account.id, read_text);
    // allow_live is a plain bool, so it is read directly and stays false when absent.
    if (auto allow = record.optional(1, "allow_live")) account.allow_live = read_bool(*allow);
    return account;
}

TuiConfig read_tui(const Field& field) {
    const Record record(field, "struct TuiConfig", 2);
    TuiConfig tui;
    // Any negative value, such as -1, fails with "expected u64".
    if (auto refresh = record.optional(0, "refresh_ms")) {
        // TOML integers are signed 64-bit, so every non-negative one fits.
        tui.refresh_ms = static_cast<std::uint64_t>(
            read_integer(*refresh, 0, std::numeric_limits<std::int64_t>::max(), "u64"));
    }
    read_optional(record, 1, "debug_log", tui.debug_log, read_text);
    return tui;
}

HotkeyBinding read_hotkey(const Field& field) {
    const Record record(field, "struct HotkeyBinding", 4);
    HotkeyBinding binding;
    binding.key = read_text(record.required(0, "key"));
    binding.action = read_text(record.required(1, "action"));
    read_optional(record, 2, "quantity", binding.quantity, read_float);
    read_optional(record, 3, "price_offset", binding.price_offset, read_float);
    return binding;
}

// A NaN or infinite amount would go out as JSON null, and a quantity of zero
// or below as an order the user did not mean; such a file is refused at load.
void check_hotkey_amounts(const Record& record, const HotkeyBinding& binding, std::size_t index) {
    const auto check = [&](std::size_t field_index, std::string_view name,
                           const std::optional<double>& value, bool positive,
                           std::string_view rule) {
        // An absent value passes, and so does a finite one meeting the rule: quantity = 0 is
        // refused, price_offset = -0.5 passes, and nan fails both.
        if (!value || (std::isfinite(*value) && (!positive || *value > 0))) return;
        // The value came from this key, so the field is fetched again only for its position.
        const Field field = *record.optional(field_index, name);
        // Hotkeys are numbered from 1, so index 0 appears as "hotkey 1".
        throw ReadError{fmt::format("hotkey {} ({}): `{}` must be {}, got {}{}", index + 1,
                                    toml_quoted(binding.key), name, rule, toml_float_text(*value),
                                    position(*field.node))};
    };
    check(2, "quantity", binding.quantity, true, "a finite number above 0");
    check(3, "price_offset", binding.price_offset, false, "a finite number");
}

// The list itself must be an array, written either as [[hotkeys]] tables or inline; each entry may
// then be a table or an array.
std::vector<HotkeyBinding> read_hotkeys(const Field& field) {
    const auto* array = field.node->as_array();
    if (!array) wrong_type(field, "a sequence");
    std::vector<HotkeyBinding> bindings;
    bindings.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
        const Field entry{array->get(i), fmt::format("{}[{}]", field.path, i)};
        bindings.push_back(read_hotkey(entry));
        // Amounts are checked after the whole entry is read, so a type error is reported before a
        // range error.
        check_hotkey_amounts(Record(entry, "struct HotkeyBinding", 4), bindings.back(), i);
    }
    return bindings;
}

// broker alone is required; a hotkeys key replaces the built-in bindings entirely, so hotkeys = []
// leaves none.
Config read_config(const toml::table& root) {
    // The root is always a table, so the array form never applies here, and the field count serves
    // only messages.
    const Record record(Field{&root, ""}, "struct Config", 5);
    Config config;
    config.broker = read_broker(record.required(0, "broker"));
    if (auto account = record.optional(1, "account")) config.account = read_account(*account);
    if (auto tui = record.optional(2, "tui")) config.tui = read_tui(*tui);
    if (auto hotkeys = record.optional(3, "hotkeys")) config.hotkeys = read_hotkeys(*hotkeys);
    read_optional(record, 4, "theme", config.theme, read_text);
    return config;
}

}  // namespace

Result<Config> parse_config(std::string_view toml_text) {
    try {
        // toml::parse throws toml::parse_error on malformed text, and read_config throws ReadError
        // on a wrong shape or value; both are caught below.
        const toml::table root = toml::parse(toml_text);
        return read_config(root);
    } catch (const toml::parse_error& e) {
        // Syntax errors take toml++'s description plus its start position, while ReadError
        // messages already carry their own.
        const auto& begin = e.source().begin;
        return fail(Error::config(
            fmt::format("{} at line {}, column {}", e.description(), begin.line, begin.column)));
    } catch (const ReadError& e) {
        return fail(Error::config(e.message));
    }
}

}  // namespace ostrelin
