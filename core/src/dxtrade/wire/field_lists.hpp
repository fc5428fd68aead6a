/*
 * Gives each shared record a FieldList specialization whose rows tuple holds, per field, the
 * member pointer, the value kind that reads it and the JSON key. listed_fields<T>() in the wire
 * readers turns these rows into Record tables, so the rows here are the single place a shared
 * record's fields are defined. Kinds decide how absence is handled: Opt kinds leave a member
 * empty, while Lenient kinds and Raw are given their own reading by json/value_kinds.hpp. Because
 * row order is the array form's, inserting a row in the middle moves the position of every row
 * after it.
 */
#pragma once
// The fields of the records that both stream readers read: the exact reader
// (wire/) and the fast path (stream/) build their tables from these lists,
// whose order is also the array form's.

#include <tuple>

#include "dxtrade/wire/quotes.hpp"
#include "json/field_list.hpp"
#include "json/record_reader.hpp"
#include "json/value_kinds.hpp"
#include "records.hpp"

namespace ostrelin::json {

// markPrice and date become Quote.last and Quote.time in quote_from_wire; a quote without symbol
// is dropped there.
template <>
struct FieldList<dxtrade::QuoteWire> {
    static constexpr std::tuple rows{
        row<&dxtrade::QuoteWire::symbol, Opt<Text>>("symbol"),
        row<&dxtrade::QuoteWire::bid, Opt<Float>>("bid"),
        row<&dxtrade::QuoteWire::ask, Opt<Float>>("ask"),
        row<&dxtrade::QuoteWire::markPrice, Opt<Float>>("markPrice"),
        row<&dxtrade::QuoteWire::date, Opt<Int64>>("date"),
    };
};

// quote_from_trade uses symbol, last, time and volume; quantity and lastDirection are read but
// never make it into a Quote.
template <>
struct FieldList<dxtrade::TradeWire> {
    static constexpr std::tuple rows{
        row<&dxtrade::TradeWire::symbol, Opt<Text>>("symbol"),
        row<&dxtrade::TradeWire::last, Opt<Float>>("last"),
        row<&dxtrade::TradeWire::volume, Opt<Int64>>("volume"),
        row<&dxtrade::TradeWire::quantity, Opt<Int64>>("quantity"),
        row<&dxtrade::TradeWire::time, Opt<Int64>>("time"),
        row<&dxtrade::TradeWire::lastDirection, Opt<Int64>>("lastDirection"),
    };
};

// Every amount of a leg is LenientAmount, matching the amounts of Order below.
template <>
struct FieldList<OrderLeg> {
    static constexpr std::tuple rows{
        row<&OrderLeg::instrument, Opt<Text>>("instrument"),
        row<&OrderLeg::positionEffect, Opt<Text>>("positionEffect"),
        row<&OrderLeg::price, LenientAmount>("price"),
        row<&OrderLeg::legRatio, LenientAmount>("legRatio"),
        row<&OrderLeg::quantity, LenientAmount>("quantity"),
        row<&OrderLeg::filledQuantity, LenientAmount>("filledQuantity"),
        row<&OrderLeg::remainingQuantity, LenientAmount>("remainingQuantity"),
        row<&OrderLeg::averagePrice, LenientAmount>("averagePrice"),
    };
};

// null gives no leg list.
using OrderLegs = Opt<List<Rec<OrderLeg>>>;

// Twenty-eight rows; orderId and orderChainId are LenientText, amounts LenientAmount, and
// instruments is kept as Raw JSON instead of being read into records.
template <>
struct FieldList<Order> {
    static constexpr std::tuple rows{
        row<&Order::account, Opt<Text>>("account"),
        row<&Order::orderId, LenientText>("orderId"),
        row<&Order::orderCode, Opt<Text>>("orderCode"),
        row<&Order::version, Opt<Int64>>("version"),
        row<&Order::clientOrderId, Opt<Text>>("clientOrderId"),
        row<&Order::actionCode, Opt<Text>>("actionCode"),
        row<&Order::legCount, Opt<Int64>>("legCount"),
        row<&Order::type, Opt<Text>>("type"),
        row<&Order::instrument, Opt<Text>>("instrument"),
        row<&Order::status, Opt<Text>>("status"),
        row<&Order::finalStatus, Opt<Bool>>("finalStatus"),
        row<&Order::side, Opt<Text>>("side"),
        row<&Order::tif, Opt<Text>>("tif"),
        row<&Order::legs, OrderLegs>("legs"),
        row<&Order::issueTime, Opt<Text>>("issueTime"),
        row<&Order::transactionTime, Opt<Text>>("transactionTime"),
        row<&Order::orderChainId, LenientText>("orderChainId"),
        row<&Order::quantity, LenientAmount>("quantity"),
        row<&Order::limitPrice, LenientAmount>("limitPrice"),
        row<&Order::averagePrice, LenientAmount>("averagePrice"),
        row<&Order::filledQuantity, LenientAmount>("filledQuantity"),
        row<&Order::remainingQuantity, LenientAmount>("remainingQuantity"),
        row<&Order::rejectReason, Opt<Text>>("rejectReason"),
        row<&Order::timeInForce, Opt<Text>>("timeInForce"),
        row<&Order::instruments, Opt<Raw>>("instruments"),
        row<&Order::createdTime, Opt<Int64>>("createdTime"),
        row<&Order::modifiedTime, Opt<Int64>>("modifiedTime"),
        row<&Order::lastFillTime, Opt<Int64>>("lastFillTime"),
    };
};

// Read both nested in Position through Opt<Rec<PositionKey>> and alone through read_position_key.
template <>
struct FieldList<PositionKey> {
    static constexpr std::tuple rows{
        row<&PositionKey::instrumentId, LenientText>("instrumentId"),
        row<&PositionKey::positionCode, Opt<Text>>("positionCode"),
    };
};

// Fourteen rows; takeProfit and stopLoss are kept as Raw JSON.
template <>
struct FieldList<Position> {
    static constexpr std::tuple rows{
        row<&Position::uid, Opt<Text>>("uid"),
        row<&Position::accountId, Opt<Text>>("accountId"),
        row<&Position::positionKey, Opt<Rec<PositionKey>>>("positionKey"),
        row<&Position::quantity, Opt<Float>>("quantity"),
        row<&Position::cost, Opt<Float>>("cost"),
        row<&Position::costBasis, Opt<Float>>("costBasis"),
        row<&Position::openCost, Opt<Float>>("openCost"),
        row<&Position::marginRate, Opt<Float>>("marginRate"),
        row<&Position::time, Opt<Int64>>("time"),
        row<&Position::modifiedTime, Opt<Int64>>("modifiedTime"),
        row<&Position::userLogin, Opt<Text>>("userLogin"),
        row<&Position::takeProfit, Opt<Raw>>("takeProfit"),
        row<&Position::stopLoss, Opt<Raw>>("stopLoss"),
        row<&Position::symbol, Opt<Text>>("symbol"),
    };
};

}  // namespace ostrelin::json
