#pragma once
// The one table-driven record reader. A record is a fixed list of fields
// (key, value kind, what an absent key gives); it reads from an object (keys
// matched exactly) or from an array (fields by position), from a dynamic JSON
// value or from JSON text. Each record type declares its table by
// specialising Record<R>:
//
//   template <> struct Record<Level> {
//       static constexpr std::string_view name = "struct Level";
//       static constexpr std::string_view array_name = "struct Level with 2 elements";
//       static constexpr FieldDef<Level> fields[] = {
//           field<&Level::price, Float>("price", Need::Required),
//           field<&Level::size, Opt<Int64>>("size"),
//       };
//   };
//
// array_name is used only when a field needs its array position. A record
// whose fields a FieldList gives takes its table from there:
//
//   static constexpr auto fields = listed_fields<Level>();

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "json/error_text.hpp"
#include "json/field_list.hpp"
#include "json/read_result.hpp"
#include "json/text_reader.hpp"
#include "json/value_kinds.hpp"

namespace ostrelin::json {

// What a field gives when its key or array position is missing.
enum class Need {
    Default,        // its default, both forms
    ArrayPosition,  // its default when the key is absent; the array form needs the position
    Required,       // "missing field" when the key is absent; the array form needs the position
};

template <class R>
struct FieldDef {
    std::string_view key;
    Need need;
    ReadResult<void> (*from_value)(R&, nlohmann::json&);
    TextResult<void> (*from_text)(R&, TextReader&);
};

template <class R>
struct Record;

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using record = C;
};

template <class R>
int field_index(std::string_view key) {
    const auto& fields = Record<R>::fields;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (fields[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

template <class R>
std::string missing_required(std::uint64_t seen) {
    const auto& fields = Record<R>::fields;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (fields[i].need == Need::Required && (seen & (std::uint64_t{1} << i)) == 0) {
            return missing_field(fields[i].key);
        }
    }
    return {};
}

template <class R>
TextResult<R> record_seq_from_text(TextReader& reader) {
    const auto& fields = Record<R>::fields;
    R record{};
    bool first = true;
    bool ended = false;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (!ended) {
            auto more = reader.next_element(first);
            if (!more) return std::unexpected(std::move(more.error()));
            if (*more) {
                if (auto read = fields[i].from_text(record, reader); !read) {
                    return std::unexpected(std::move(read.error()));
                }
                continue;
            }
            ended = true;
        }
        if (fields[i].need != Need::Default) {
            return std::unexpected(TextError{invalid_length(i, Record<R>::array_name)});
        }
    }
    return record;
}

template <class R>
TextResult<R> record_map_from_text(TextReader& reader) {
    R record{};
    std::uint64_t seen = 0;
    bool first = true;
    while (true) {
        auto key = reader.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        const std::optional<std::string>& name = *key;
        if (!name) break;
        const int index = field_index<R>(*name);
        if (index >= 0) {
            const std::uint64_t bit = std::uint64_t{1} << index;
            if (seen & bit) return std::unexpected(TextError{duplicate_field(*name)});
            seen |= bit;
        }
        if (auto colon = reader.parse_object_colon(); !colon) {
            return std::unexpected(std::move(colon.error()));
        }
        auto read =
            index >= 0 ? Record<R>::fields[index].from_text(record, reader) : reader.ignore_value();
        if (!read) return std::unexpected(std::move(read.error()));
    }
    if (auto missing = missing_required<R>(seen); !missing.empty()) {
        return std::unexpected(TextError{std::move(missing)});
    }
    return record;
}

}  // namespace detail

// Reads a record from a dynamic JSON value, taking its contents over.
template <class R>
ReadResult<R> read_record(nlohmann::json& value) {
    static_assert(std::size(Record<R>::fields) <= 64);
    const auto& fields = Record<R>::fields;
    R record{};
    if (value.is_object()) {
        std::uint64_t seen = 0;
        for (auto& [key, member] : value.get_ref<nlohmann::json::object_t&>()) {
            const int index = detail::field_index<R>(key);
            if (index < 0) continue;
            seen |= std::uint64_t{1} << index;
            if (auto read = fields[index].from_value(record, member); !read) {
                return std::unexpected(std::move(read.error()));
            }
        }
        if (auto missing = detail::missing_required<R>(seen); !missing.empty()) {
            return std::unexpected(std::move(missing));
        }
        return record;
    }
    if (value.is_array()) {
        auto& elements = value.get_ref<nlohmann::json::array_t&>();
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i < elements.size()) {
                if (auto read = fields[i].from_value(record, elements[i]); !read) {
                    return std::unexpected(std::move(read.error()));
                }
            } else if (fields[i].need != Need::Default) {
                return std::unexpected(invalid_length(i, Record<R>::array_name));
            }
        }
        if (elements.size() > std::size(fields)) {
            return std::unexpected(invalid_length(elements.size(), "fewer elements in array"));
        }
        return record;
    }
    return std::unexpected(invalid_type(found_text(value), Record<R>::name));
}

// Reads a record from JSON text at the reader's position.
template <class R>
TextResult<R> read_record(TextReader& reader) {
    return reader.seq_or_map<R>(
        Record<R>::name, [&reader] { return detail::record_seq_from_text<R>(reader); },
        [&reader] { return detail::record_map_from_text<R>(reader); });
}

// Reads a whole text as one record: only white space may follow it.
template <class R>
ReadResult<R> read_record_text(std::string_view text) {
    TextReader reader(text);
    auto record = read_record<R>(reader);
    if (!record) return std::unexpected(record.error().text());
    if (auto end = reader.end(); !end) return std::unexpected(end.error().text());
    return std::move(*record);
}

// The kind of a nested record.
template <class R>
struct Rec {
    using type = R;
    static ReadResult<R> from_value(nlohmann::json& value) { return read_record<R>(value); }
    static TextResult<R> from_text(TextReader& reader) { return read_record<R>(reader); }
};

// A list body: a JSON array of records.
template <class R>
ReadResult<std::vector<R>> read_record_list(nlohmann::json& value) {
    return List<Rec<R>>::from_value(value);
}

// One table entry: the field `Member` read by kind `Kind` under `key`.
template <auto Member, class Kind>
constexpr auto field(std::string_view key, Need need = Need::Default) {
    using R = typename detail::MemberOf<decltype(Member)>::record;
    return FieldDef<R>{
        key,
        need,
        [](R& record, nlohmann::json& value) -> ReadResult<void> {
            auto read = Kind::from_value(value);
            if (!read) return std::unexpected(std::move(read.error()));
            record.*Member = std::move(*read);
            return {};
        },
        [](R& record, TextReader& reader) -> TextResult<void> {
            auto read = Kind::from_text(reader);
            if (!read) return std::unexpected(std::move(read.error()));
            record.*Member = std::move(*read);
            return {};
        },
    };
}

// The table of a record's FieldList; every field takes its default when missing.
template <ListedRecord R>
constexpr auto listed_fields() {
    return map_rows<R>([](auto listed) {
        using Row = decltype(listed);
        return field<Row::member, typename Row::kind>(listed.key);
    });
}

}  // namespace ostrelin::json
