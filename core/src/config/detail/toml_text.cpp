#include "config/detail/toml_text.hpp"

#include <array>
#include <charconv>
#include <sstream>

#include <toml++/toml.h>

namespace ostrelin {

std::string toml_quoted(std::string_view text) {
    std::ostringstream out;
    out << toml::toml_formatter(toml::value<std::string>(std::string(text)),
                                toml::format_flags::allow_unicode_strings);
    return std::move(out).str();
}

std::string toml_float_text(double value) {
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    std::string text(buffer.data(), end);
    // A whole number must keep a fraction to stay a float; inf and nan are words.
    if (text.find_first_of(".eain") == std::string::npos) text += ".0";
    return text;
}

}  // namespace ostrelin
