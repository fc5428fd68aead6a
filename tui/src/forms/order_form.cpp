/*
 * Gives the order form its focus-dependent editing: the trimmed symbol, flipping of the focused
 * two-way choice, and a pointer to the focused text entry for typing into.
 */
#include "forms/order_form.hpp"

#include "forms/text_edit.hpp"

namespace ostrelin::tui {

std::string_view OrderForm::trimmed_symbol() const { return trim(symbol); }

void OrderForm::toggle() {
    switch (field) {
        case OrderField::Side:
            // Each choice has exactly two values, so toggling twice restores it; the text fields
            // fall through and leave the form unchanged.
            side = side == OrderSide::Buy ? OrderSide::Sell : OrderSide::Buy;
            break;
        case OrderField::Type:
            order_type = order_type == OrderType::Limit ? OrderType::Market : OrderType::Limit;
            break;
        case OrderField::Tif:
            tif = tif == TimeInForce::Day ? TimeInForce::Gtc : TimeInForce::Day;
            break;
        case OrderField::Symbol:
        case OrderField::Quantity:
        case OrderField::Price: break;
    }
}

std::string* OrderForm::focused_text() {
    switch (field) {
        case OrderField::Symbol: return &symbol;
        case OrderField::Quantity: return &quantity;
        case OrderField::Price: return &price;
        case OrderField::Side:
        case OrderField::Type:
        case OrderField::Tif: return nullptr;
    }
    // Reached only if `field` holds a value outside the six enumerators, which a cast could
    // produce; callers then get no entry to edit.
    return nullptr;
}

}  // namespace ostrelin::tui
