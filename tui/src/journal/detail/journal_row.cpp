/*
 * Turns orders into journal rows, writes rows as one-line JSON for the kept-rows file and reads
 * them back, and decides whether an incoming row repeats the stored one. Writing and reading both
 * walk the shared column list through visit_columns, so keys and order match. Values JSON cannot
 * carry as they are go out as single-key tagged objects, "hex" for text that is not UTF-8 and
 * "real" for infinities, which the strict read_value overloads unwrap; any value of an unexpected
 * JSON type makes the whole line unreadable.
 */
#include "journal/detail/journal_row.hpp"

#include <cmath>
#include <ctime>
#include <limits>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "journal/order_json.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Each byte becomes two lower-case digits, high nibble first: the byte 0xA3 gives "a3".
Json hex_text(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xf];
    }
    return Json{{"hex", std::move(hex)}};
}

std::optional<std::string> from_hex(std::string_view hex) {
    // An odd length cannot be whole bytes; upper-case digits are not found in the lower-case digit
    // list and are refused, matching what hex_text writes.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::size_t high = kHexDigits.find(hex[i]);
        const std::size_t low = kHexDigits.find(hex[i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        bytes += static_cast<char>((high << 4) | low);
    }
    return bytes;
}

// The one member of a tagged value such as {"hex":"…"}, if `value` is one.
const Json* tagged(const Json& value, const char* tag) {
    // An object with any extra key is not tagged, so {"hex":"00","x":1} reads as unreadable.
    if (!value.is_object() || value.size() != 1) return nullptr;
    const auto found = value.find(tag);
    return found == value.end() || !found->is_string() ? nullptr : &*found;
}

Json json_value(const std::string& text) {
    // nlohmann's dump throws on invalid UTF-8 by default, so such text is written as its hex bytes
    // instead.
    return is_valid_utf8(text) ? Json(text) : hex_text(text);
}
Json json_value(std::int64_t number) { return number; }
Json json_value(bool flag) { return flag; }
Json json_value(double number) {
    // JSON has no infinity, so it travels as tagged text that read_value turns back into a double.
    if (std::isinf(number)) return Json{{"real", number > 0 ? "inf" : "-inf"}};
    // SQLite stores a NaN as NULL.
    if (std::isnan(number)) return nullptr;
    return number;
}

template <class T>
Json json_value(const std::optional<T>& value) {
    return value ? json_value(*value) : Json(nullptr);
}

// Strict reading: a value of another JSON type makes the line unreadable.
bool read_value(const Json& value, std::string& out) {
    if (value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    const Json* hex = tagged(value, "hex");
    if (hex == nullptr) return false;
    std::optional<std::string> bytes = from_hex(hex->get_ref<const std::string&>());
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

bool read_value(const Json& value, bool& out) {
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
}

bool read_value(const Json& value, std::int64_t& out) {
    // An unsigned value above the int64 maximum would wrap on conversion and is refused; a float
    // such as 1.5 fails is_number_integer and is refused too.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
    } else if (!value.is_number_integer()) {
        return false;
    }
    out = value.get<std::int64_t>();
    return true;
}

bool read_value(const Json& value, double& out) {
    // Any JSON number is taken, so an integer 3 reads as 3.0.
    if (value.is_number()) {
        out = value.get<double>();
        return true;
    }
    const Json* real = tagged(value, "real");
    if (real == nullptr) return false;
    const auto& text = real->get_ref<const std::string&>();
    // Only the two texts hex_text's sibling writes are accepted; any other tagged real is refused.
    if (text != "inf" && text != "-inf") return false;
    out = text == "inf" ? std::numeric_limits<double>::infinity()
                        : -std::numeric_limits<double>::infinity();
    return true;
}

template <class T>
bool read_value(const Json& value, std::optional<T>& out) {
    // Null means absent for every optional column; the plain-string columns go to the string
    // overload, which refuses null.
    if (value.is_null()) {
        out.reset();
        return true;
    }
    T read{};
    if (!read_value(value, read)) return false;
    out = std::move(read);
    return true;
}

// Whether the stored value already says what the fresh one does: the same
// value, or nothing fresh (NULL, or a NaN, which SQLite stores as NULL).
bool known(const std::string& kept, const std::string& fresh) { return kept == fresh; }

template <class T>
bool known(const std::optional<T>& kept, const std::optional<T>& fresh) {
    // A fresh NULL says nothing new: stored 5.0 with fresh nullopt is known, but stored nullopt
    // with fresh 5.0 is news.
    if (!fresh) return true;
    if constexpr (std::is_same_v<T, double>) {
        if (std::isnan(*fresh)) return true;
    }
    return kept == fresh;
}

// The same for the order's JSON text, key by key; texts that are not both
// JSON objects with the same keys must be equal.
bool json_known(const std::string& kept, const std::string& fresh) {
    if (kept == fresh) return true;
    // Parsing without exceptions makes bad text a discarded value, which fails the object test
    // below and so counts as news.
    const Json stored = Json::parse(kept, nullptr, false);
    const Json incoming = Json::parse(fresh, nullptr, false);
    if (!stored.is_object() || !incoming.is_object() || stored.size() != incoming.size())
        return false;
    for (const auto& [key, value] : incoming.items()) {
        const auto found = stored.find(key);
        if (found == stored.end()) return false;
        // A null incoming key is known whatever is stored: {"a":1,"b":null} repeats {"a":1,"b":2},
        // but {"a":1} does not, by key count.
        if (!value.is_null() && *found != value) return false;
    }
    return true;
}

}  // namespace

std::string_view sql_type(Affinity affinity) {
    switch (affinity) {
        case Affinity::Text: return "TEXT";
        case Affinity::Integer: return "INTEGER";
        case Affinity::Real: return "REAL";
        case Affinity::Numeric: return "NUMERIC";
        case Affinity::Blob: return "BLOB";
    }
    // Fallback only for a value outside the enumerators.
    return "BLOB";
}

JournalRow journal_row(const std::string& account_id, const Order& o, std::string logged_at) {
    return {
        .logged_at = std::move(logged_at),
        .account_id = account_id,
        .order_id = o.orderId,
        .order_chain_id = o.orderChainId,
        .version = o.version,
        .instrument = o.instrument,
        .side = o.side,
        .order_type = o.type,
        .status = o.status,
        .final_status = o.finalStatus,
        .quantity = o.quantity,
        .limit_price = o.limitPrice,
        .average_price = o.averagePrice,
        .filled_quantity = o.filledQuantity,
        .tif = o.tif,
        .issue_time = o.issueTime,
        .transaction_time = o.transactionTime,
        .raw_json = order_raw_json(o),
    };
}

bool repeats(const JournalRow& stored, const JournalRow& incoming) {
    bool news = false;
    visit_column_pairs(
        stored, incoming, [&](std::string_view column, const auto& kept, const auto& fresh) {
            // news latches: once a column differs, the rest are skipped; logged_at always differs
            // between writes and is ignored.
            if (news || column == "logged_at") return;
            // The constexpr guard keeps json_known, which takes only strings, out of the
            // instantiations for the other column types.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(fresh)>, std::string>) {
                if (column == "raw_json") {
                    news = !json_known(kept, fresh);
                    return;
                }
            }
            news = !known(kept, fresh);
        });
    return !news;
}

std::string sqlite_utc_text(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string kept_row_line(const JournalRow& row) {
    Json line = Json::object();
    visit_columns(row, [&](std::string_view column, const auto& value) {
        // ordered_json keeps insertion order, so keys come out in the table's column order.
        line[std::string(column)] = json_value(value);
    });
    return line.dump() + "\n";
}

std::optional<JournalRow> read_kept_row(std::string_view line) {
    const Json value = Json::parse(line, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    JournalRow row;
    bool readable = true;
    visit_columns(row, [&](std::string_view column, auto& member) {
        const auto found = value.find(column);
        // Every column must be present and readable; extra keys in the line are ignored, and one
        // failure discards the whole row.
        if (found == value.end() || !read_value(*found, member)) readable = false;
    });
    if (!readable) return std::nullopt;
    return row;
}

}  // namespace ostrelin::tui
