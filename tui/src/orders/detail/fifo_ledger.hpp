#pragma once
// One instrument's opening fills and closing orders in time order, with each
// closing order's realized P&L kept up to date as orders come and change.
//
// Every closing order of the day is matched against the opening fills of the
// whole day, oldest first, in the closing orders' own time order: what one
// takes is gone for the next. So a change matches again only the closing
// orders from the first one it can have moved: a changed closing order moves
// itself and every later one; a changed opening fill moves the first closing
// order that took from it or from a later fill, or that found the fills used
// up, and every one after it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orders/realized_pnl.hpp"

namespace ostrelin::tui {

// Where an order stands in time order: its time text, then, among equal
// times, its key as the rows order them. Both must outlive the entry.
struct LedgerPlace {
    std::string_view time;
    const std::string* key = nullptr;
};

class FifoLedger {
public:
    void add(LedgerPlace place, const OpeningFill& fill);
    void add(LedgerPlace place, const ClosingOrder& closing);
    // The entry added at `place`.
    void remove_fill(LedgerPlace place);
    void remove_closing(LedgerPlace place);
    // Matches again what the changes since the last settle can have moved.
    void settle();

    // The settled P&L of the closing order at `place`; absent while the
    // instrument has no opening fill at all.
    std::optional<double> pnl(LedgerPlace place) const;

private:
    // The first opening fill not used up, and what is left of it once a
    // closing order has taken part of it.
    struct Front {
        std::size_t fill = 0;
        double left = 0;
        bool partial = false;
    };
    struct Fill {
        LedgerPlace place;
        OpeningFill fill;
    };
    struct Closing {
        LedgerPlace place;
        ClosingOrder order;
        double pnl = 0;
        // The front after this order took its fills.
        Front after;
        // How many fills from the first this and the earlier closing orders
        // looked at; all of them (npos) once one found them used up.
        std::size_t reach = 0;
    };

    void fills_changed_at(std::size_t index);
    void match(Closing& closing, Front& front, std::size_t& reach) const;

    std::vector<Fill> fills_;
    std::vector<Closing> closings_;
    // closings_ from here on are to be matched again.
    std::size_t unsettled_ = 0;
};

}  // namespace ostrelin::tui
