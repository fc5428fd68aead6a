#pragma once
// Decoded stream events as broker updates.

#include <vector>

#include "broker_update.hpp"
#include "dxtrade/stream/events.hpp"
#include "dxtrade/wire/accounts.hpp"
#include "records.hpp"
#include "state.hpp"

namespace ostrelin::dxtrade {

// The server's account record as the common account; the id as text.
Account into_account(DxTradeAccount account);

// One PriceUpdate per quote, in list order.
std::vector<BrokerUpdate> price_updates_from_quotes(std::vector<Quote> quotes);

// Zero or more updates, in the order the state must apply them.
std::vector<BrokerUpdate> expand_dx_event(DxWsEvent event);

// expand_dx_event, each update applied to the state before the next.
void apply_dx_event(State& state, DxWsEvent event);

}  // namespace ostrelin::dxtrade
