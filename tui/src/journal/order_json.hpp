#pragma once
// The journal's raw_json: one compact JSON object per order with every key
// always written, absent values and non-finite numbers as null.

#include <string>

#include "records.hpp"

namespace ostrelin::tui {

// The 24 keys from `account` to `timeInForce`; the empty text when the order
// cannot be written (a text that is not UTF-8).
std::string order_raw_json(const Order& order);

}  // namespace ostrelin::tui
