#pragma once
// Outcome of reading a DXtrade record: the value, or the reader's error text.

#include <expected>
#include <string>

namespace ostrelin::json {

template <class T>
using ReadResult = std::expected<T, std::string>;

}  // namespace ostrelin::json
