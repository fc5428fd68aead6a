#include "journal/detail/journal_row.hpp"

#include <ctime>
#include <limits>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "journal/order_json.hpp"

namespace ostrelin::tui {

namespace {

using Json = nlohmann::ordered_json;

template <class T>
void write_value(Json& out, const char* key, const T& value) {
    out[key] = value;
}

template <class T>
void write_value(Json& out, const char* key, const std::optional<T>& value) {
    if (value) {
        out[key] = *value;
    } else {
        out[key] = nullptr;
    }
}

// Strict reading: a value of another JSON type makes the line unreadable.
template <class T>
bool read_value(const Json& value, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return false;
        out = value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return false;
        out = value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return false;
        } else if (!value.is_number_integer()) {
            return false;
        }
        out = value.get<std::int64_t>();
    } else {
        static_assert(std::is_same_v<T, double>);
        if (!value.is_number()) return false;
        out = value.get<double>();
    }
    return true;
}

template <class T>
bool read_value(const Json& value, std::optional<T>& out) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    T read{};
    if (!read_value(value, read)) return false;
    out = std::move(read);
    return true;
}

}  // namespace

JournalRow journal_row(const std::string& account_id, const Order& o) {
    return {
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

std::string sqlite_utc_text(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string kept_row_line(const KeptRow& kept) {
    Json line;
    line["logged_at"] = kept.logged_at;
    visit_columns(kept.row,
                  [&](const char* key, const auto& value) { write_value(line, key, value); });
    // A text that is not UTF-8 keeps its place with U+FFFD for the bad bytes.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<KeptRow> read_kept_row(std::string_view line) {
    const Json value = Json::parse(line, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    KeptRow kept;
    const auto logged_at = value.find("logged_at");
    if (logged_at == value.end() || !read_value(*logged_at, kept.logged_at)) return std::nullopt;
    bool readable = true;
    visit_columns(kept.row, [&](const char* key, auto& member) {
        const auto found = value.find(key);
        if (found == value.end() || !read_value(*found, member)) readable = false;
    });
    if (!readable) return std::nullopt;
    return kept;
}

}  // namespace ostrelin::tui
