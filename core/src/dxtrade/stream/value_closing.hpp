#pragma once
// Follows JSON text as it comes, only as far as telling where its first value
// closes (strings with their escapes, bracket depth), so a message being
// joined is read once it can be whole rather than at every piece.

#include <string_view>

namespace ostrelin::dxtrade {

class ValueClosing {
public:
    // Takes the next text; true once the first value has closed (it stays so).
    bool feed(std::string_view text);
    bool closed() const { return closed_; }

private:
    long depth_ = 0;
    bool in_string_ = false;
    bool escape_ = false;
    bool closed_ = false;
};

}  // namespace ostrelin::dxtrade
