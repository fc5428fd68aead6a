#pragma once
// What the frame on screen was drawn from. A frame is a function of the
// ScreenView and the terminal's size alone, so a turn whose view holds the
// same values as the last one drawn has nothing new to show: building,
// diffing and writing the frame can be skipped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "draw/screen_view.hpp"

namespace ostrelin::tui {

class DrawnView {
public:
    // Whether `view` holds the values of the view kept last (never before
    // the first keep).
    bool same(const ScreenView& view) const;
    // After a frame was drawn from `view` (with the scroll offsets drawing
    // left in its tables).
    void keep(const ScreenView& view);

private:
    // The parts of a table the frame shows; the rows it keeps are a cache.
    struct TableMark {
        std::optional<std::size_t> selected;
        std::size_t offset = 0;
        bool operator==(const TableMark&) const = default;
    };
    // The order book changes its generation with every order stored.
    struct BookMark {
        std::uint64_t generation = 0;
        std::size_t size = 0;
        bool operator==(const BookMark&) const = default;
    };

    // A value for each member of ScreenView.
    struct Values {
        std::vector<Account> accounts;
        std::optional<Account> current_account;
        std::optional<AccountMetrics> metrics;
        std::unordered_map<std::string, Quote> quotes;
        std::vector<Position> positions;
        BookMark orders;
        TableMark positions_table;
        TableMark orders_table;
        bool focus_orders = false;
        std::optional<std::string> active_symbol;
        Mode mode = Mode::Normal;
        OrderForm order_form;
        ConfigForm config_form;
        std::size_t account_index = 0;
        bool connected = false;
        bool connecting = false;
        bool stream_ended = false;
        bool link_lost = false;
        BrokerType broker_type = BrokerType::Dxtrade;
        std::string broker_name;
        std::string status;
        std::vector<KeyHelp> key_help;
        bool journal_off = false;
        std::vector<HotkeyBinding> hotkeys;
        std::string (*hotkey_label)(const HotkeyBinding&) = nullptr;
        std::string version;
    };

    static TableMark mark_of(const term::TableState& table);
    static BookMark mark_of(const OrderBook& book);
    template <class Kept, class Part>
    static bool each_part(Kept& kept, const ScreenView& view, Part part);

    bool kept_ = false;
    Values values_;
};

}  // namespace ostrelin::tui
