/*
 * Turns an order's identity into the id text the rest of the code uses, and reads such a text
 * back.
 */
#include "ibkr/detail/order_identity.hpp"

#include <fmt/format.h>

namespace ostrelin::ibkr {

std::string order_id_text(const OrderIdentity& identity, int own_client_id) {
    // Order id 0 with perm 77 gives "perm 77"; client 3, order 5 gives "3:5", or just "5" when 3
    // is this client.
    if (identity.order_id == 0) return fmt::format("perm {}", identity.perm_id);
    if (identity.client_id == own_client_id) return std::to_string(identity.order_id);
    return fmt::format("{}:{}", identity.client_id, identity.order_id);
}

bool names_order_elsewhere(std::string_view text) {
    return text.starts_with("perm ") || text.find(':') != std::string_view::npos;
}

}  // namespace ostrelin::ibkr
