/*
 * Orders orders by their time text in three ways: newest first and oldest first for display, and
 * match_before for the P&L ledger, which breaks ties by epoch milliseconds and then by the key's
 * numeric age.
 */
#include "orders/detail/order_sort.hpp"

#include <algorithm>
#include <cctype>

namespace ostrelin::tui {

namespace {

// A key of digits alone without its leading zeros (one zero stays for 0), so
// that length, then bytes, is numeric order; any other key as it is.
std::string_view number_digits(std::string_view key) {
    if (key.empty() ||
        !std::ranges::all_of(key, [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return key;
    }
    // For "0070", first is 2, giving "70"; for "000", find_first_not_of returns npos, which is
    // clamped to the last index, giving "0".
    const std::size_t first = std::min(key.find_first_not_of('0'), key.size() - 1);
    return key.substr(first);
}

}  // namespace

std::string_view order_sort_key(const Order& order) {
    if (order.transactionTime) return *order.transactionTime;
    if (order.issueTime) return *order.issueTime;
    return {};
}

bool compare_orders_newest_first(const Order& a, const Order& b) {
    // Orders without a time have the empty key, which is smallest, so they sort last here.
    return order_sort_key(b) < order_sort_key(a);
}

bool compare_orders_oldest_first(const Order& a, const Order& b) {
    return order_sort_key(a) < order_sort_key(b);
}

bool tie_key_before(const std::string& a, const std::string& b) {
    // With "10" and "9", the longer "10" comes first.
    if (a.size() != b.size()) return a.size() > b.size();
    return b < a;
}

bool age_key_before(std::string_view a, std::string_view b) {
    const std::string_view digits_a = number_digits(a);
    const std::string_view digits_b = number_digits(b);
    // "007" against "12" compares "7" with "12": the shorter one wins, so 7 comes first.
    if (digits_a.size() != digits_b.size()) return digits_a.size() < digits_b.size();
    if (digits_a != digits_b) return digits_a < digits_b;
    // 7 and 007: one number, two keys.
    return a < b;
}

std::optional<std::int64_t> order_time_ms(const Order& order) {
    // Falls back to modifiedTime, which may itself be absent.
    if (order.transactionTime) return order.lastFillTime ? order.lastFillTime : order.modifiedTime;
    if (order.issueTime) return order.createdTime;
    return std::nullopt;
}

bool match_before(const KeyedOrder& a, const KeyedOrder& b) {
    const std::string_view time_a = order_sort_key(*a.order);
    const std::string_view time_b = order_sort_key(*b.order);
    if (time_a != time_b) return time_a < time_b;
    const std::optional<std::int64_t> ms_a = order_time_ms(*a.order);
    const std::optional<std::int64_t> ms_b = order_time_ms(*b.order);
    // An absent optional compares below any value, so an order without milliseconds comes first.
    if (ms_a != ms_b) return ms_a < ms_b;
    return age_key_before(*a.key, *b.key);
}

}  // namespace ostrelin::tui
