#include "json/value_text.hpp"

#include <cmath>

#include <fmt/format.h>

#include "util/number_text.hpp"

namespace ostrelin::json {

namespace {

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_float(std::string& out, double value) {
    if (std::isfinite(value)) {
        out += json_float_text(value);
    } else {
        out += "null";
    }
}

void append_compact(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Type::number_float: append_float(out, value.get<double>()); return;
        case Type::string: append_string(out, value.get_ref<const std::string&>()); return;
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                append_compact(out, element);
            }
            out += ']';
            return;
        }
        case Type::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                append_string(out, key);
                out += ':';
                append_compact(out, member);
            }
            out += '}';
            return;
        }
        case Type::binary: {
            out += '[';
            bool first = true;
            for (const auto byte : value.get_binary()) {
                if (!first) out += ',';
                first = false;
                out += std::to_string(byte);
            }
            out += ']';
            return;
        }
        case Type::null:
        case Type::discarded: break;
    }
    out += "null";
}

}  // namespace

std::string compact_json_text(const nlohmann::json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

std::string json_value_to_string(const nlohmann::json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get_ref<const std::string&>();
    return compact_json_text(value);
}

}  // namespace ostrelin::json
