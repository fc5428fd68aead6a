#pragma once
// Which order a TWS message is about. TWS scopes order ids by client id and
// gives orders entered in TWS itself the id 0; the permId it assigns is
// unique, so it tells apart two orders that share the rest.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tws/records.hpp"

namespace ostrelin::ibkr {

struct OrderIdentity {
    int client_id = 0;
    int order_id = 0;
    long long perm_id = 0;  // 0 while TWS has not told it

    static OrderIdentity of(const tws::OpenOrder& o) {
        return {o.client_id, o.order_id, o.perm_id};
    }
    static OrderIdentity of(const tws::OrderStatus& s) {
        return {s.client_id, s.order_id, s.perm_id};
    }
};

// The order id as the screen, the journal and cancel know it: this client's
// own orders by their order id, another client's as "{clientId}:{orderId}",
// an order entered in TWS (id 0) as "perm {permId}".
std::string order_id_text(const OrderIdentity& identity, int own_client_id);

// Whether an order id text names an order placed by another client or in TWS.
bool names_order_elsewhere(std::string_view order_id_text);

// Values kept per order. Two identities name the same order when client id
// and order id agree and their perm ids do too, or one of them is not known
// yet; a perm id learnt later stays with the order.
template <class T>
class ByOrderIdentity {
public:
    // The value of the order the identity names; null when none is kept.
    T* find(const OrderIdentity& identity) {
        Entry* entry = find_entry(identity);
        return entry ? &entry->value : nullptr;
    }

    // The value of the order the identity names, a new one when none is kept.
    T& at(const OrderIdentity& identity) {
        if (Entry* entry = find_entry(identity)) return entry->value;
        auto& bucket = entries_[{identity.client_id, identity.order_id}];
        return bucket.emplace_back(Entry{identity.perm_id, T{}}).value;
    }

private:
    struct Entry {
        long long perm_id;
        T value;
    };

    Entry* find_entry(const OrderIdentity& identity) {
        const auto it = entries_.find({identity.client_id, identity.order_id});
        if (it == entries_.end() || it->second.empty()) return nullptr;
        std::vector<Entry>& bucket = it->second;
        // Unknown perm id: the newest order under that id is the one meant.
        if (identity.perm_id == 0) return &bucket.back();
        Entry* unknown = nullptr;
        for (Entry& entry : bucket) {
            if (entry.perm_id == identity.perm_id) return &entry;
            if (entry.perm_id == 0) unknown = &entry;
        }
        if (unknown) unknown->perm_id = identity.perm_id;
        return unknown;
    }

    std::map<std::pair<int, int>, std::vector<Entry>> entries_;
};

}  // namespace ostrelin::ibkr
