// The same keys and kinds as the exact reader's tables of these records.
#include "dxtrade/stream/detail/fast_bodies.hpp"

#include "dxtrade/stream/detail/fast_record.hpp"

namespace ostrelin::dxtrade::fast {

using kind::LenientAmount;
using kind::LenientText;
using kind::OptBool;
using kind::OptFloat;
using kind::OptInt64;
using kind::OptRawJson;
using kind::OptRecord;
using kind::OptRecordList;
using kind::OptText;

template <>
struct Table<QuoteWire> {
    static constexpr FieldDef<QuoteWire> fields[] = {
        field<&QuoteWire::symbol, OptText>("symbol"),
        field<&QuoteWire::bid, OptFloat>("bid"),
        field<&QuoteWire::ask, OptFloat>("ask"),
        field<&QuoteWire::markPrice, OptFloat>("markPrice"),
        field<&QuoteWire::date, OptInt64>("date"),
    };
};

template <>
struct Table<TradeWire> {
    static constexpr FieldDef<TradeWire> fields[] = {
        field<&TradeWire::symbol, OptText>("symbol"),
        field<&TradeWire::last, OptFloat>("last"),
        field<&TradeWire::volume, OptInt64>("volume"),
        field<&TradeWire::quantity, OptInt64>("quantity"),
        field<&TradeWire::time, OptInt64>("time"),
        field<&TradeWire::lastDirection, OptInt64>("lastDirection"),
    };
};

template <>
struct Table<OrderLeg> {
    static constexpr FieldDef<OrderLeg> fields[] = {
        field<&OrderLeg::instrument, OptText>("instrument"),
        field<&OrderLeg::positionEffect, OptText>("positionEffect"),
        field<&OrderLeg::price, LenientAmount>("price"),
        field<&OrderLeg::legRatio, LenientAmount>("legRatio"),
        field<&OrderLeg::quantity, LenientAmount>("quantity"),
        field<&OrderLeg::filledQuantity, LenientAmount>("filledQuantity"),
        field<&OrderLeg::remainingQuantity, LenientAmount>("remainingQuantity"),
        field<&OrderLeg::averagePrice, LenientAmount>("averagePrice"),
    };
};

template <>
struct Table<Order> {
    static constexpr FieldDef<Order> fields[] = {
        field<&Order::account, OptText>("account"),
        field<&Order::orderId, LenientText>("orderId"),
        field<&Order::orderCode, OptText>("orderCode"),
        field<&Order::version, OptInt64>("version"),
        field<&Order::clientOrderId, OptText>("clientOrderId"),
        field<&Order::actionCode, OptText>("actionCode"),
        field<&Order::legCount, OptInt64>("legCount"),
        field<&Order::type, OptText>("type"),
        field<&Order::instrument, OptText>("instrument"),
        field<&Order::status, OptText>("status"),
        field<&Order::finalStatus, OptBool>("finalStatus"),
        field<&Order::side, OptText>("side"),
        field<&Order::tif, OptText>("tif"),
        field<&Order::legs, OptRecordList<OrderLeg>>("legs"),
        field<&Order::issueTime, OptText>("issueTime"),
        field<&Order::transactionTime, OptText>("transactionTime"),
        field<&Order::orderChainId, LenientText>("orderChainId"),
        field<&Order::quantity, LenientAmount>("quantity"),
        field<&Order::limitPrice, LenientAmount>("limitPrice"),
        field<&Order::averagePrice, LenientAmount>("averagePrice"),
        field<&Order::filledQuantity, LenientAmount>("filledQuantity"),
        field<&Order::remainingQuantity, LenientAmount>("remainingQuantity"),
        field<&Order::rejectReason, OptText>("rejectReason"),
        field<&Order::timeInForce, OptText>("timeInForce"),
        field<&Order::instruments, OptRawJson>("instruments"),
        field<&Order::createdTime, OptInt64>("createdTime"),
        field<&Order::modifiedTime, OptInt64>("modifiedTime"),
        field<&Order::lastFillTime, OptInt64>("lastFillTime"),
    };
};

template <>
struct Table<PositionKey> {
    static constexpr FieldDef<PositionKey> fields[] = {
        field<&PositionKey::instrumentId, LenientText>("instrumentId"),
        field<&PositionKey::positionCode, OptText>("positionCode"),
    };
};

template <>
struct Table<Position> {
    static constexpr FieldDef<Position> fields[] = {
        field<&Position::uid, OptText>("uid"),
        field<&Position::accountId, OptText>("accountId"),
        field<&Position::positionKey, OptRecord<PositionKey>>("positionKey"),
        field<&Position::quantity, OptFloat>("quantity"),
        field<&Position::cost, OptFloat>("cost"),
        field<&Position::costBasis, OptFloat>("costBasis"),
        field<&Position::openCost, OptFloat>("openCost"),
        field<&Position::marginRate, OptFloat>("marginRate"),
        field<&Position::time, OptInt64>("time"),
        field<&Position::modifiedTime, OptInt64>("modifiedTime"),
        field<&Position::userLogin, OptText>("userLogin"),
        field<&Position::takeProfit, OptRawJson>("takeProfit"),
        field<&Position::stopLoss, OptRawJson>("stopLoss"),
        field<&Position::symbol, OptText>("symbol"),
    };
};

std::optional<std::vector<QuoteWire>> read_quote_wires(od::value& body, int depth) {
    return read_list<QuoteWire>(body, depth);
}

std::optional<std::vector<TradeWire>> read_trade_wires(od::value& body, int depth) {
    return read_list<TradeWire>(body, depth);
}

std::optional<std::vector<Order>> read_orders(od::value& body, int depth) {
    return read_list<Order>(body, depth);
}

std::optional<std::vector<Position>> read_positions(od::value& body, int depth) {
    return read_list<Position>(body, depth);
}

}  // namespace ostrelin::dxtrade::fast
