#pragma once
// A record's fields as one list of (key, member, kind) rows, in the record's
// declaration order. The exact reader, the stream's fast path and the tests
// each build what they need from this one list, so a field added here reaches
// all of them. A record lists its fields by specialising FieldList<R>:
//
//   template <> struct FieldList<Level> {
//       static constexpr std::tuple rows{
//           row<&Level::price, Opt<Float>>("price"),
//           row<&Level::size, Opt<Int64>>("size"),
//       };
//   };

#include <array>
#include <string_view>
#include <tuple>

namespace ostrelin::json {

template <auto Member, class Kind>
struct FieldRow {
    static constexpr auto member = Member;
    using kind = Kind;
    std::string_view key;
};

template <auto Member, class Kind>
constexpr FieldRow<Member, Kind> row(std::string_view key) {
    return {key};
}

template <class R>
struct FieldList;

template <class R>
concept ListedRecord = requires {
    FieldList<R>::rows;
};

// Calls `visit` with each row, in list order.
template <ListedRecord R, class Visit>
constexpr void for_each_row(Visit&& visit) {
    std::apply([&visit](const auto&... rows) { (visit(rows), ...); }, FieldList<R>::rows);
}

// An array of `make(row)` for each row, in list order.
template <ListedRecord R, class Make>
constexpr auto map_rows(Make make) {
    return std::apply([&make](const auto&... rows) { return std::array{make(rows)...}; },
                      FieldList<R>::rows);
}

}  // namespace ostrelin::json
