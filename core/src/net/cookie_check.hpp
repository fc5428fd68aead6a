#pragma once
// What a cookie from a server must be before any later request carries it:
// a Cookie line with a CR, a control byte or a byte beyond ASCII makes the
// server refuse every request until the session is new.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelin::net {

// The most cookies a store keeps; a new one beyond them pushes out the one
// set longest ago.
inline constexpr std::size_t kMaxCookies = 200;

// Why a cookie is not stored: an empty name, or the first byte at fault
// (0x00-0x1F, 0x7F, ";" or one above 0x7F) in its name or its value.
struct CookieFault {
    enum class Part { Name, Value };
    Part part = Part::Name;
    // None: the name is empty.
    std::optional<unsigned char> byte;

    bool operator==(const CookieFault&) const = default;
};

std::optional<CookieFault> cookie_fault(std::string_view name, std::string_view value);

struct RefusedCookie {
    std::string name;
    CookieFault fault;

    bool operator==(const RefusedCookie&) const = default;
};

// "[cookie] Set-Cookie {name} not stored: byte 0x0D in its value", the name
// made safe for a log line; never the value.
std::string cookie_refusal_text(const RefusedCookie& refused);

}  // namespace ostrelin::net
