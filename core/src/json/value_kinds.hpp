#pragma once
// The value kinds of the DXtrade records. A kind reads one field value from a
// dynamic JSON value (taking it over) or from JSON text at the reader:
//   using type = ...;
//   static ReadResult<type> from_value(nlohmann::json& value);
//   static TextResult<type> from_text(TextReader& reader);

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/error_text.hpp"
#include "json/read_result.hpp"
#include "json/text_reader.hpp"
#include "raw_json.hpp"

namespace ostrelin::json {

// A JSON string.
struct Text {
    using type = std::string;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

// A JSON integer within the signed 64-bit range.
struct Int64 {
    using type = std::int64_t;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

// A JSON integer within the signed 32-bit range.
struct Int32 {
    using type = std::int32_t;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

// Any JSON number, as a 64-bit float.
struct Float {
    using type = double;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

struct Bool {
    using type = bool;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

// Any JSON value, null included, held as received.
struct AnyJson {
    using type = nlohmann::json;
    static ReadResult<type> from_value(nlohmann::json& value) { return std::move(value); }
    static TextResult<type> from_text(TextReader& reader) { return reader.parse_value(); }
};

// Any JSON value, null included, kept as its compact text.
struct Raw {
    using type = RawJson;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

// Lenient text, float and amount (see lenient.hpp); absent when null.
struct LenientText {
    using type = std::optional<std::string>;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

struct LenientFloat {
    using type = std::optional<double>;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

struct LenientAmount {
    using type = std::optional<double>;
    static ReadResult<type> from_value(nlohmann::json& value);
    static TextResult<type> from_text(TextReader& reader);
};

// True (and the literal consumed) when the next value is null.
TextResult<bool> take_text_null(TextReader& reader);

// null gives absent; anything else is read as K.
template <class K>
struct Opt {
    using type = std::optional<typename K::type>;

    static ReadResult<type> from_value(nlohmann::json& value) {
        if (value.is_null()) return type();
        auto inner = K::from_value(value);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return type(std::move(*inner));
    }

    static TextResult<type> from_text(TextReader& reader) {
        auto null = take_text_null(reader);
        if (!null) return std::unexpected(std::move(null.error()));
        if (*null) return type();
        auto inner = K::from_text(reader);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return type(std::move(*inner));
    }
};

// A JSON array whose every element reads as K.
template <class K>
struct List {
    using type = std::vector<typename K::type>;
    static constexpr std::string_view expecting = "a sequence";

    static ReadResult<type> from_value(nlohmann::json& value) {
        if (!value.is_array()) return std::unexpected(invalid_type(found_text(value), expecting));
        auto& elements = value.get_ref<nlohmann::json::array_t&>();
        type out;
        out.reserve(elements.size());
        for (auto& element : elements) {
            auto item = K::from_value(element);
            if (!item) return std::unexpected(std::move(item.error()));
            out.push_back(std::move(*item));
        }
        return out;
    }

    static TextResult<type> from_text(TextReader& reader) {
        return reader.seq<type>(expecting, [&reader]() -> TextResult<type> {
            type out;
            bool first = true;
            while (true) {
                auto more = reader.next_element(first);
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) return out;
                auto item = K::from_text(reader);
                if (!item) return std::unexpected(std::move(item.error()));
                out.push_back(std::move(*item));
            }
        });
    }
};

// A JSON object whose every value reads as K; a repeated key keeps its last value.
template <class K, class M = std::unordered_map<std::string, typename K::type>>
struct MapOf {
    using type = M;
    static constexpr std::string_view expecting = "a map";

    static ReadResult<type> from_value(nlohmann::json& value) {
        if (!value.is_object()) return std::unexpected(invalid_type(found_text(value), expecting));
        type out;
        for (auto& [key, member] : value.get_ref<nlohmann::json::object_t&>()) {
            auto item = K::from_value(member);
            if (!item) return std::unexpected(std::move(item.error()));
            out.insert_or_assign(key, std::move(*item));
        }
        return out;
    }

    static TextResult<type> from_text(TextReader& reader) {
        return reader.map<type>(expecting, [&reader]() -> TextResult<type> {
            type out;
            bool first = true;
            while (true) {
                auto key = reader.next_key(first);
                if (!key) return std::unexpected(std::move(key.error()));
                if (!*key) return out;
                if (auto colon = reader.parse_object_colon(); !colon) {
                    return std::unexpected(std::move(colon.error()));
                }
                auto item = K::from_text(reader);
                if (!item) return std::unexpected(std::move(item.error()));
                out.insert_or_assign(std::move(**key), std::move(*item));
            }
        });
    }
};

}  // namespace ostrelin::json
