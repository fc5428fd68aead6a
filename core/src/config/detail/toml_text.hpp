#pragma once
// TOML value texts shared by the reader's messages and the writer.

#include <string>
#include <string_view>

namespace ostrelin {

// A TOML basic string: quoted, with control characters, quotes and
// backslashes escaped; other characters kept as they are.
std::string toml_quoted(std::string_view text);

// A TOML float that reads back to the same double: 1.0, 0.05, 1e+16, inf, nan.
std::string toml_float_text(double value);

}  // namespace ostrelin
