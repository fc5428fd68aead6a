#include "dxtrade/wire/field_lists.hpp"

#include <functional>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

// The array form reads fields in list order, which is the records' own
// member order; a key listed twice would never be read the second time.
template <json::ListedRecord R>
void expect_members_in_declaration_order(std::string_view record_name) {
    const R record{};
    const char* previous = nullptr;
    std::set<std::string_view> keys;
    json::for_each_row<R>([&](const auto& row) {
        const auto* at = reinterpret_cast<const char*>(&(record.*row.member));
        if (previous != nullptr) {
            EXPECT_TRUE(std::less<>()(previous, at)) << row.key;
        }
        previous = at;
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    });
    EXPECT_FALSE(keys.empty()) << record_name;
}

TEST(FieldLists, ListEachRecordsMembersOnceInDeclarationOrder) {
    expect_members_in_declaration_order<QuoteWire>("QuoteWire");
    expect_members_in_declaration_order<TradeWire>("TradeWire");
    expect_members_in_declaration_order<OrderLeg>("OrderLeg");
    expect_members_in_declaration_order<Order>("Order");
    expect_members_in_declaration_order<PositionKey>("PositionKey");
    expect_members_in_declaration_order<Position>("Position");
}

}  // namespace
}  // namespace ostrelin::dxtrade
