#pragma once
// Records read straight from the text, by tables built from the records'
// field lists (json/field_list.hpp), each exact kind read by its fast kind.
// Only the object form is read here; a record in array form, or any field
// the kind does not accept, makes the reading give up (false) so that the
// exact reader decides.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxtrade/stream/detail/fast_value.hpp"
#include "json/field_list.hpp"
#include "json/lenient.hpp"
#include "json/record_reader.hpp"
#include "json/value_kinds.hpp"
#include "raw_json.hpp"

namespace ostrelin::dxtrade::fast {

template <class R>
struct FieldDef {
    std::string_view key;
    bool (*read)(R&, od::value&, int depth);
};

namespace kind {

// null: absent; a string: itself.
struct OptText {
    using type = std::optional<std::string>;
    static bool read(od::value& value, type& out, int) {
        const auto read = scalar(value);
        if (!read) return false;
        if (read->kind == Scalar::Kind::Null) {
            out.reset();
            return true;
        }
        if (read->kind != Scalar::Kind::String) return false;
        out.emplace(read->text);
        return true;
    }
};

// null: absent; any number as a float.
struct OptFloat {
    using type = std::optional<double>;
    static bool read(od::value& value, type& out, int) {
        const auto read = scalar(value);
        if (!read) return false;
        if (read->kind == Scalar::Kind::Null) {
            out.reset();
            return true;
        }
        if (!read->is_number()) return false;
        out = read->as_double();
        return true;
    }
};

// null: absent; an integer within the signed 64-bit range.
struct OptInt64 {
    using type = std::optional<std::int64_t>;
    static bool read(od::value& value, type& out, int) {
        const auto read = scalar(value);
        if (!read) return false;
        switch (read->kind) {
            case Scalar::Kind::Null: out.reset(); return true;
            case Scalar::Kind::Signed: out = read->signed_value; return true;
            case Scalar::Kind::Unsigned:
                if (read->unsigned_value >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    return false;
                }
                out = static_cast<std::int64_t>(read->unsigned_value);
                return true;
            default: return false;
        }
    }
};

struct OptBool {
    using type = std::optional<bool>;
    static bool read(od::value& value, type& out, int) {
        const auto read = scalar(value);
        if (!read) return false;
        if (read->kind == Scalar::Kind::Null) {
            out.reset();
            return true;
        }
        if (read->kind != Scalar::Kind::Bool) return false;
        out = read->boolean;
        return true;
    }
};

// A number: its value; any other well-formed value: absent.
struct LenientAmount {
    using type = std::optional<double>;
    static bool read(od::value& value, type& out, int depth) {
        od::json_type type;
        if (value.type().get(type)) return false;
        if (type == od::json_type::object || type == od::json_type::array) {
            out.reset();
            return skip_checked(value, depth);
        }
        const auto read = scalar(value);
        if (!read) return false;
        if (read->is_number()) {
            out = read->as_double();
        } else {
            out.reset();
        }
        return true;
    }
};

// null: absent; a string: itself; anything else: the lenient reader's text of it.
struct LenientText {
    using type = std::optional<std::string>;
    static bool read(od::value& value, type& out, int depth) {
        od::json_type type;
        if (value.type().get(type)) return false;
        if (type == od::json_type::object || type == od::json_type::array) {
            auto read = any_value(value, depth);
            if (!read) return false;
            out = json::deserialize_opt_string_lenient(std::move(*read));
            return true;
        }
        const auto read = scalar(value);
        if (!read) return false;
        if (read->kind == Scalar::Kind::String) {
            out.emplace(read->text);
        } else {
            out = json::deserialize_opt_string_lenient(read->to_json());
        }
        return true;
    }
};

// null: absent; any other value as its compact text.
struct OptRawJson {
    using type = std::optional<RawJson>;
    static bool read(od::value& value, type& out, int depth) {
        thread_local std::string text;
        if (!compact_text(value, depth, text)) return false;
        if (text == "null") {
            out.reset();
        } else {
            out.emplace(text);
        }
        return true;
    }
};

}  // namespace kind

template <class R>
bool read_record(od::value& value, R& out, int depth);

namespace kind {

// null: absent; an object: the nested record.
template <class R>
struct OptRecord {
    using type = std::optional<R>;
    static bool read(od::value& value, type& out, int depth) {
        if (is_null(value)) {
            out.reset();
            return true;
        }
        R record{};
        if (!read_record(value, record, depth)) return false;
        out = std::move(record);
        return true;
    }
};

// null: absent; an array of nested records.
template <class R>
struct OptRecordList {
    using type = std::optional<std::vector<R>>;
    static bool read(od::value& value, type& out, int depth);
};

}  // namespace kind

// The fast kind that reads what an exact kind reads; a record listing a kind
// without one here does not compile.
template <class Exact>
struct FastKind;
template <>
struct FastKind<json::Opt<json::Text>> {
    using type = kind::OptText;
};
template <>
struct FastKind<json::Opt<json::Float>> {
    using type = kind::OptFloat;
};
template <>
struct FastKind<json::Opt<json::Int64>> {
    using type = kind::OptInt64;
};
template <>
struct FastKind<json::Opt<json::Bool>> {
    using type = kind::OptBool;
};
template <>
struct FastKind<json::LenientAmount> {
    using type = kind::LenientAmount;
};
template <>
struct FastKind<json::LenientText> {
    using type = kind::LenientText;
};
template <>
struct FastKind<json::Opt<json::Raw>> {
    using type = kind::OptRawJson;
};
template <class R>
struct FastKind<json::Opt<json::Rec<R>>> {
    using type = kind::OptRecord<R>;
};
template <class R>
struct FastKind<json::Opt<json::List<json::Rec<R>>>> {
    using type = kind::OptRecordList<R>;
};

namespace detail {

// One table entry: `Member` read by `Kind` under `key`.
template <class R, auto Member, class Kind>
constexpr FieldDef<R> field(std::string_view key) {
    return {key, [](R& record, od::value& value, int depth) {
                return Kind::read(value, record.*Member, depth);
            }};
}

// A record's table: its field list, each exact kind read by its fast kind.
template <json::ListedRecord R>
inline constexpr auto table = json::map_rows<R>([](auto listed) {
    using Row = decltype(listed);
    return field<R, Row::member, typename FastKind<typename Row::kind>::type>(listed.key);
});

// Servers send the keys in much the same order as the table, so the search
// starts after the last key found.
template <class R>
const FieldDef<R>* find_field(std::string_view key, std::size_t& next) {
    constexpr std::size_t count = table<R>.size();
    for (std::size_t tried = 0; tried < count; ++tried) {
        const std::size_t index = (next + tried) % count;
        if (table<R>[index].key == key) {
            next = index + 1;
            return &table<R>[index];
        }
    }
    return nullptr;
}

}  // namespace detail

// `depth` counts the containers open around the value. A repeated key is
// read again and keeps its last value, as the exact reader's value does.
template <class R>
bool read_record(od::value& value, R& out, int depth) {
    od::object object;
    if (depth >= kMaxDepth || value.get_object().get(object)) return false;
    std::size_t next = 0;
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field)) return false;
        const auto key = plain_key(field);
        if (!key) return false;
        const FieldDef<R>* def = detail::find_field<R>(*key, next);
        const bool read =
            def ? def->read(out, field.value(), depth + 1) : skip_checked(field.value(), depth + 1);
        if (!read) return false;
    }
    return true;
}

// A JSON array of records.
template <class R>
std::optional<std::vector<R>> read_list(od::value& value, int depth) {
    od::array array;
    if (depth >= kMaxDepth || value.get_array().get(array)) return std::nullopt;
    std::vector<R> out;
    for (auto element : array) {
        od::value item;
        if (element.get(item)) return std::nullopt;
        R& record = out.emplace_back();
        if (!read_record(item, record, depth + 1)) return std::nullopt;
    }
    return out;
}

template <class R>
bool kind::OptRecordList<R>::read(od::value& value, type& out, int depth) {
    if (is_null(value)) {
        out.reset();
        return true;
    }
    auto read = read_list<R>(value, depth);
    if (!read) return false;
    out = std::move(*read);
    return true;
}

}  // namespace ostrelin::dxtrade::fast
