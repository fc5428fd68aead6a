#pragma once
// Short names of decoded events, so tests compare lists of kinds.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "dxtrade/stream/events.hpp"

namespace ostrelin::dxtrade::testing {

// The alternative's own type name without its namespaces, so a new kind
// names itself ("Instrument" for the INSTRUMENTS alternative, which is
// update::Instrument).
template <class T>
std::string alternative_name() {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), &std::free);
    const std::string name = status == 0 ? demangled.get() : typeid(T).name();
    const std::size_t last = name.rfind("::");
    return last == std::string::npos ? name : name.substr(last + 2);
}

// The alternative's name; Unhandled also names its type ("Unhandled:X").
inline std::string kind_of(const DxWsEvent& event) {
    std::string name = std::visit(
        [](const auto& alternative) {
            return alternative_name<std::decay_t<decltype(alternative)>>();
        },
        event);
    if (const auto* unhandled = std::get_if<dx_event::Unhandled>(&event)) {
        name += ":" + unhandled->type;
    }
    return name;
}

inline std::vector<std::string> kinds_of(const std::vector<DxWsEvent>& events) {
    std::vector<std::string> kinds;
    for (const auto& event : events) kinds.push_back(kind_of(event));
    return kinds;
}

}  // namespace ostrelin::dxtrade::testing
