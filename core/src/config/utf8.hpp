#pragma once
// UTF-8 checks for text that comes from outside (files, environment, the user).

#include <cstddef>
#include <optional>
#include <string_view>

// is_valid_utf8 comes from the shared helper.
#include "util/utf8.hpp"

namespace ostrelin {

// The length of valid UTF-8 text in UTF-16 code units; nullopt for invalid text.
std::optional<std::size_t> utf16_length(std::string_view text);

}  // namespace ostrelin
