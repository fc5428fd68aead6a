#include "json/value_text.hpp"

#include <cmath>
#include <vector>

#include "json/text_reader.hpp"
#include "util/json_string.hpp"
#include "util/number_text.hpp"

namespace ostrelin::json {

namespace {

void append_float(std::string& out, double value) {
    if (std::isfinite(value)) {
        out += json_float_text(value);
    } else {
        out += "null";
    }
}

void append_scalar(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Type::number_float: append_float(out, value.get<double>()); return;
        case Type::string: append_json_string(out, value.get_ref<const std::string&>()); return;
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
        case Type::array:
        case Type::object:
        case Type::null:
        case Type::discarded: break;
    }
    out += "null";
}

// One open array or object and how far it has been written.
struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
};

// Iterative, so a value of any depth is written without deep recursion.
void append_compact(std::string& out, const nlohmann::json& root) {
    std::vector<Frame> open;
    const nlohmann::json* value = &root;
    while (true) {
        if (value != nullptr) {
            if (value->is_array() || value->is_object()) {
                out += value->is_array() ? '[' : '{';
                open.push_back({value, value->cbegin()});
            } else {
                append_scalar(out, *value);
            }
            value = nullptr;
        }
        if (open.empty()) return;
        Frame& frame = open.back();
        if (frame.next == frame.container->cend()) {
            out += frame.container->is_array() ? ']' : '}';
            open.pop_back();
            continue;
        }
        if (frame.next != frame.container->cbegin()) out += ',';
        if (frame.container->is_object()) {
            append_json_string(out, frame.next.key());
            out += ':';
        }
        value = &*frame.next;
        ++frame.next;
    }
}

}  // namespace

std::string compact_json_text(const nlohmann::json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

std::optional<std::string> first_object_key(std::string_view compact_text) {
    if (!compact_text.starts_with("{\"")) return std::nullopt;
    TextReader reader(compact_text.substr(2));
    auto key = reader.parse_string();
    if (!key) return std::nullopt;
    return std::move(*key);
}

std::string json_value_to_string(const nlohmann::json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get_ref<const std::string&>();
    return compact_json_text(value);
}

}  // namespace ostrelin::json
