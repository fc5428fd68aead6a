#pragma once
// gzip encoding for scripted replies.

#include <string>
#include <string_view>

namespace ostrelin::fake {

// text as one gzip member (RFC 1952): header, raw deflate, CRC-32, size.
std::string gzip(std::string_view text);

}  // namespace ostrelin::fake
