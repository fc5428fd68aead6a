/*
 * Counts bracket depth character by character, ignoring brackets inside strings and after escapes;
 * the closer that returns depth to zero sets closed_, after which any further text is skipped.
 */
#include "dxtrade/stream/value_closing.hpp"

namespace ostrelin::dxtrade {

bool ValueClosing::feed(std::string_view text) {
    for (const char c : text) {
        if (closed_) break;
        if (in_string_) {
            if (escape_) {
                escape_ = false;
            } else if (c == '\\') {
                escape_ = true;
            } else if (c == '"') {
                in_string_ = false;
            }
        } else if (c == '"') {
            in_string_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if ((c == '}' || c == ']') && depth_ > 0) {
            closed_ = --depth_ == 0;
        }
    }
    return closed_;
}

}  // namespace ostrelin::dxtrade
