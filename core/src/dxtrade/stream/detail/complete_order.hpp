#pragma once
// Fills what the server left out of an ORDERS element, from the envelope's
// account id and the order's own wire fields. Shared by both body readers.

#include <string>

#include "records.hpp"

namespace ostrelin::dxtrade {

// A field the server sent is never replaced.
void complete_order(Order& order, const std::string& account_id);

}  // namespace ostrelin::dxtrade
