#include "draw/drawn_view.hpp"

#include <algorithm>
#include <type_traits>

namespace ostrelin::tui {

DrawnView::TableMark DrawnView::mark_of(const term::TableState& table) {
    return {table.selected, table.offset};
}

DrawnView::BookMark DrawnView::mark_of(const OrderBook& book) {
    return {book.generation(), book.size()};
}

// Each member of the view beside the value kept for it. The binding names
// every member, so a member added to ScreenView does not compile here until
// it is kept too: a screen input that is not compared would leave a stale frame.
template <class Kept, class Part>
bool DrawnView::each_part(Kept& kept, const ScreenView& view, Part part) {
    const auto& [accounts, current_account, metrics, quotes, positions, orders, positions_table,
                 orders_table, focus_orders, active_symbol, mode, order_form, config_form,
                 account_index, connected, connecting, stream_ended, link_lost, broker_type,
                 broker_name, status, key_help, journal_off, hotkeys, hotkey_label, version] = view;
    return part(kept.accounts, accounts) && part(kept.current_account, current_account) &&
           part(kept.metrics, metrics) && part(kept.quotes, quotes) &&
           part(kept.positions, positions) && part(kept.orders, mark_of(orders)) &&
           part(kept.positions_table, mark_of(positions_table)) &&
           part(kept.orders_table, mark_of(orders_table)) &&
           part(kept.focus_orders, focus_orders) && part(kept.active_symbol, active_symbol) &&
           part(kept.mode, mode) && part(kept.order_form, order_form) &&
           part(kept.config_form, config_form) && part(kept.account_index, account_index) &&
           part(kept.connected, connected) && part(kept.connecting, connecting) &&
           part(kept.stream_ended, stream_ended) && part(kept.link_lost, link_lost) &&
           part(kept.broker_type, broker_type) && part(kept.broker_name, broker_name) &&
           part(kept.status, status) && part(kept.key_help, key_help) &&
           part(kept.journal_off, journal_off) && part(kept.hotkeys, hotkeys) &&
           part(kept.hotkey_label, hotkey_label) && part(kept.version, version);
}

bool DrawnView::same(const ScreenView& view) const {
    // Numbers that compare equal draw alike (-0 shows as 0); a NaN never
    // compares equal, so a view holding one is drawn every turn.
    return kept_ && each_part(values_, view, [](const auto& kept, const auto& value) {
               if constexpr (requires { kept == value; }) {
                   return kept == value;
               } else {
                   return std::ranges::equal(kept, value);
               }
           });
}

void DrawnView::keep(const ScreenView& view) {
    // Assigned over the values kept, so their storage is reused.
    each_part(values_, view, [](auto& kept, const auto& value) {
        if constexpr (std::is_assignable_v<decltype(kept), decltype(value)>) {
            kept = value;
        } else {
            kept.assign(value.begin(), value.end());
        }
        return true;
    });
    kept_ = true;
}

}  // namespace ostrelin::tui
