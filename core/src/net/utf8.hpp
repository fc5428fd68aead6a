#pragma once
// Reply bodies as text: invalid UTF-8 replaced, never rejected.

#include <string>
#include <string_view>

namespace ostrelin::net {

// Returns bytes as UTF-8 text, each maximal invalid subsequence replaced by one
// U+FFFD REPLACEMENT CHARACTER (the substitution the Unicode standard recommends).
std::string lossy_utf8(std::string_view bytes);

}  // namespace ostrelin::net
