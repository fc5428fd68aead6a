#include "net/cookie_check.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/outside_text.hpp"

namespace ostrelin::net {

namespace {

bool storable(unsigned char c) { return c >= 0x20 && c < 0x7F && c != ';'; }

std::optional<unsigned char> first_fault(std::string_view text) {
    const auto bad = std::ranges::find_if_not(text, [](char c) { return storable(c); });
    if (bad == text.end()) return std::nullopt;
    return static_cast<unsigned char>(*bad);
}

}  // namespace

std::optional<CookieFault> cookie_fault(std::string_view name, std::string_view value) {
    if (name.empty()) return CookieFault{CookieFault::Part::Name, std::nullopt};
    if (const auto byte = first_fault(name)) return CookieFault{CookieFault::Part::Name, byte};
    if (const auto byte = first_fault(value)) return CookieFault{CookieFault::Part::Value, byte};
    return std::nullopt;
}

std::string cookie_refusal_text(const RefusedCookie& refused) {
    const CookieFault& fault = refused.fault;
    if (!fault.byte) return "[cookie] Set-Cookie with an empty name not stored";
    return fmt::format("[cookie] Set-Cookie {} not stored: byte 0x{:02X} in its {}",
                       outside_text(refused.name), *fault.byte,
                       fault.part == CookieFault::Part::Name ? "name" : "value");
}

}  // namespace ostrelin::net
