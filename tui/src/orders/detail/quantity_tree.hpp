#pragma once
// Entries in an order of their own, each with a quantity, and the sum of the
// quantities before any entry or position, all in O(log n): a red-black tree
// whose nodes keep their subtree's quantity.

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <utility>

namespace ostrelin::tui {

namespace quantity_tree {

// The node update: each node holds the quantity of its subtree.
template <class NodeConstIterator, class NodeIterator, class Compare, class Allocator>
struct SubtreeQuantity {
    using metadata_type = double;

    void operator()(NodeIterator node, NodeConstIterator end) const {
        double sum = (*node)->second.quantity;
        const NodeConstIterator left = node.get_l_child();
        const NodeConstIterator right = node.get_r_child();
        if (left != end) sum += left.get_metadata();
        if (right != end) sum += right.get_metadata();
        // The library's own updates write their metadata the same way.
        const_cast<metadata_type&>(node.get_metadata()) = sum;
    }

    virtual NodeConstIterator node_begin() const = 0;
    virtual NodeConstIterator node_end() const = 0;
    virtual ~SubtreeQuantity() = default;
};

}  // namespace quantity_tree

// Entry must have a `quantity`; keys are unique under Before.
template <class Key, class Entry, class Before>
class QuantityTree {
    using Tree = __gnu_pbds::tree<Key, Entry, Before, __gnu_pbds::rb_tree_tag,
                                  quantity_tree::SubtreeQuantity>;

public:
    using const_iterator = typename Tree::const_iterator;

    bool empty() const { return tree_.empty(); }
    const_iterator begin() const { return tree_.begin(); }
    const_iterator end() const { return tree_.end(); }
    const_iterator find(const Key& key) const { return tree_.find(key); }

    void insert(const Key& key, Entry entry) { tree_.insert({key, std::move(entry)}); }
    void erase(const Key& key) { tree_.erase(key); }

    double total() const {
        const auto root = tree_.node_begin();
        return root == tree_.node_end() ? 0.0 : root.get_metadata();
    }

    // The entry under `key` (end() when there is none) and the quantity of
    // the entries before it.
    std::pair<double, const_iterator> find_with_before(const Key& key) const {
        const Before& before = tree_.get_cmp_fn();
        double sum = 0;
        for (auto node = tree_.node_begin(); node != tree_.node_end();) {
            const auto& [at, entry] = **node;
            const auto left = node.get_l_child();
            if (before(key, at)) {
                node = left;
                continue;
            }
            if (left != tree_.node_end()) sum += left.get_metadata();
            if (!before(at, key)) return {sum, *node};
            sum += entry.quantity;
            node = node.get_r_child();
        }
        return {sum, tree_.end()};
    }

    // The entry `position` falls in, counting the quantities from the first
    // entry on (the quantity before it <= position < the quantity through
    // it), and the quantity before it; end() and the total past the last.
    std::pair<double, const_iterator> at_position(double position) const {
        double sum = 0;
        for (auto node = tree_.node_begin(); node != tree_.node_end();) {
            const auto left = node.get_l_child();
            const double left_sum = left == tree_.node_end() ? 0.0 : left.get_metadata();
            if (position < sum + left_sum) {
                node = left;
                continue;
            }
            sum += left_sum;
            const double quantity = (*node)->second.quantity;
            if (position < sum + quantity) return {sum, *node};
            sum += quantity;
            node = node.get_r_child();
        }
        return {sum, tree_.end()};
    }

private:
    Tree tree_;
};

}  // namespace ostrelin::tui
