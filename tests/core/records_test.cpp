/*
 * Table tests for the record helpers: order_key chooses an order's chain id whenever one is
 * present and otherwise its order id, while position_symbol and position_close_code fall back to
 * the position key's code. Each case sets only the fields the expectation depends on.
 */
#include "records.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

using Text = std::optional<std::string>;

// Presence decides, not content: chain "" with id "O1" gives "", and with neither set there is no
// key at all.
TEST(OrderKey, ChainIdWhenPresentEvenEmptyElseOrderId) {
    struct Case {
        Text chain;
        Text id;
        Text key;
    };
    const std::vector<Case> cases = {
        {"C1", "O1", "C1"},
        {"", "O1", ""},
        {std::nullopt, "O1", "O1"},
        {std::nullopt, "", ""},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Order order;
        order.orderChainId = c.chain;
        order.orderId = c.id;
        EXPECT_EQ(order_key(order), c.key)
            << "chain " << c.chain.value_or("-") << ", id " << c.id.value_or("-");
    }
}

// The close code takes the uid first, then the key's code, and is "" when both are missing; the
// shown symbol keeps an empty symbol instead of falling back, and a key without a code leaves the
// symbol absent.
TEST(PositionRules, SymbolAndCloseCodeFallBackToThePositionCode) {
    struct Case {
        const char* name;
        Text uid;
        Text symbol;
        std::optional<PositionKey> key;
        Text shown;
        std::string close_code;
    };
    const std::vector<Case> cases = {
        {"everything", "U1", "AAPL", PositionKey{"77", "PC"}, "AAPL", "U1"},
        {"no uid", std::nullopt, "AAPL", PositionKey{"77", "PC"}, "AAPL", "PC"},
        {"only the key", std::nullopt, std::nullopt, PositionKey{"77", "PC"}, "PC", "PC"},
        {"empty symbol stays", std::nullopt, "", PositionKey{"77", "PC"}, "", "PC"},
        {"key without code", "U1", std::nullopt, PositionKey{"77", std::nullopt}, std::nullopt,
         "U1"},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Position position;
        position.uid = c.uid;
        position.symbol = c.symbol;
        position.positionKey = c.key;
        EXPECT_EQ(position_symbol(position), c.shown) << c.name;
        EXPECT_EQ(position_close_code(position), c.close_code) << c.name;
    }
}

}  // namespace
}  // namespace ostrelin
