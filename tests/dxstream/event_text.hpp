#pragma once
// A text of a decoded event that tells apart everything the two body readers
// could differ in: floats by their bits (so -0.0 is not 0.0), JSON values by
// their text (1 and 1.0 differ), absent from empty.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dxtrade/stream/events.hpp"
#include "dxtrade/wire/field_lists.hpp"
#include "event_kind.hpp"

namespace ostrelin::dxtrade::testing {

namespace event_text_detail {

inline void put(std::string& out, const std::string& text) {
    out += fmt::format("{}\"{}\"", text.size(), text);
}
inline void put(std::string& out, double value) {
    out += fmt::format("f{:x}", std::bit_cast<std::uint64_t>(value));
}
inline void put(std::string& out, std::int64_t value) { out += fmt::format("i{}", value); }
inline void put(std::string& out, bool value) { out += value ? "true" : "false"; }

// Compact text tells the kinds apart: 1 and 1.0 are written as such.
inline void put(std::string& out, const RawJson& value) {
    out += fmt::format("<{}>", value.text());
}

// Declared ahead so that the list and optional forms below find them.
template <json::ListedRecord R>
void put(std::string& out, const R& record);
inline void put(std::string& out, const Quote& quote);
template <class T>
void put(std::string& out, const std::vector<T>& items);

template <class T>
void put(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    put(out, *value);
    out += ')';
}

template <class T>
void put(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (const auto& item : items) {
        put(out, item);
        out += ';';
    }
    out += ']';
}

template <class... Fields>
void put_all(std::string& out, const Fields&... fields) {
    ((put(out, fields), out += ','), ...);
}

// Every listed field, so a field added to a record's list is compared too.
template <json::ListedRecord R>
void put(std::string& out, const R& record) {
    json::for_each_row<R>([&](const auto& row) {
        put(out, record.*row.member);
        out += ',';
    });
}

inline void put(std::string& out, const Quote& q) {
    put_all(out, q.bid, q.ask, q.last, q.time, q.volume, q.symbol);
}

}  // namespace event_text_detail

// The kinds the fast path yields in full; any other kind by its name.
inline std::string event_text(const DxWsEvent& event) {
    using namespace event_text_detail;
    std::string out = kind_of(event) + ":";
    if (const auto* e = std::get_if<dx_event::Quotes>(&event)) put(out, e->quotes);
    if (const auto* e = std::get_if<dx_event::Trades>(&event)) put(out, e->quotes);
    if (const auto* e = std::get_if<dx_event::Orders>(&event))
        put_all(out, e->account_id, e->orders);
    if (const auto* e = std::get_if<dx_event::Positions>(&event))
        put_all(out, e->account_id, e->positions);
    return out;
}

}  // namespace ostrelin::dxtrade::testing
