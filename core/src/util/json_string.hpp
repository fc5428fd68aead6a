#pragma once
// Text written as a JSON string, the one escaping every JSON writer here uses.

#include <string>
#include <string_view>

namespace ostrelin {

// Appends `text` in quotes: `"` and `\` escaped, \b \f \n \r \t by name, the
// other control bytes as \u00XX; every other byte, UTF-8 included, as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ostrelin
