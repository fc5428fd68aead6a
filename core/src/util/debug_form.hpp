/*
 * Declares the debug_form overloads and defines the generic ones, which call debug_form on each
 * element, so nested optionals, vectors and maps come out as nested Some(...), [...] and {...}.
 * Every template is declared before any is defined, so each body's recursive call can find the
 * others, as a vector of optionals needs.
 */
#pragma once
// Debug forms of values for diagnostic lines: texts quoted and escaped,
// None / Some(...), floats in their debug text, lists in [...] and maps in
// {...} (entries in the map's iteration order).

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelin {

// Matches map-like types by key_type, mapped_type and pair-shaped elements; a vector has neither
// type, so it never takes this overload.
template <class M>
concept DebugMap = requires(const M& map) {
    typename M::key_type;
    typename M::mapped_type;
    map.begin()->first;
    map.begin()->second;
};

std::string debug_form(std::string_view text);
inline std::string debug_form(const std::string& text) {
    return debug_form(std::string_view(text));
}
inline std::string debug_form(const char* text) { return debug_form(std::string_view(text)); }
std::string debug_form(double value);
std::string debug_form(bool value);

// bool is excluded so it gets only the true/false overload, never to_string's 1 or 0.
template <std::integral I>
    requires(!std::same_as<I, bool>)
std::string debug_form(I value);
template <class T>
std::string debug_form(const std::optional<T>& value);
template <class T>
std::string debug_form(const std::vector<T>& items);
template <DebugMap M>
std::string debug_form(const M& map);

template <std::integral I>
    requires(!std::same_as<I, bool>)
std::string debug_form(I value) {
    return std::to_string(value);
}

template <class T>
std::string debug_form(const std::optional<T>& value) {
    return value ? "Some(" + debug_form(*value) + ")" : "None";
}

template <class T>
std::string debug_form(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_form(items[i]);
    }
    return out + "]";
}

// Entries follow the map's own iteration order, so a hash map's output order is not fixed.
template <DebugMap M>
std::string debug_form(const M& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ", ";
        first = false;
        out += debug_form(key);
        out += ": ";
        out += debug_form(value);
    }
    return out + "}";
}

}  // namespace ostrelin
