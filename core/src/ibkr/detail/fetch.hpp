#pragma once
// One-shot request-and-collect fetches over a client handle, each bounded by
// the given wait. They report a failed or unfinished fetch as an error, so
// callers never mistake it for an account without positions, orders or figures.

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "log_sink.hpp"
#include "records.hpp"
#include "tws/client.hpp"

namespace ostrelin::ibkr {

// The 30 requested tags; "$LEDGER:ALL" brings the UnrealizedPnL and RealizedPnL rows.
inline constexpr std::string_view ACCOUNT_SUMMARY_TAGS =
    "AccountType,NetLiquidation,TotalCashValue,SettledCash,AccruedCash,BuyingPower,"
    "EquityWithLoanValue,PreviousEquityWithLoanValue,GrossPositionValue,RegTEquity,"
    "RegTMargin,SMA,InitMarginReq,MaintMarginReq,AvailableFunds,ExcessLiquidity,Cushion,"
    "FullInitMarginReq,FullMaintMarginReq,FullAvailableFunds,FullExcessLiquidity,"
    "LookAheadNextChange,LookAheadInitMarginReq,LookAheadMaintMarginReq,"
    "LookAheadAvailableFunds,LookAheadExcessLiquidity,HighestSeverity,DayTradesRemaining,"
    "Leverage,$LEDGER:ALL";

// Non-zero positions of the account, in arrival order. A failed request is
// one line on the log, as for the open orders.
Result<std::vector<Position>> fetch_positions(tws::Client& client, std::string_view account,
                                              LogSink& log, std::chrono::milliseconds wait);
// Open orders of every account, each with the latest status seen before it.
Result<std::vector<Order>> fetch_open_orders(tws::Client& client, LogSink& log,
                                             std::chrono::milliseconds wait);
// Absent when no readable row of the account came.
Result<std::optional<AccountMetrics>> fetch_account_summary(tws::Client& client,
                                                            std::string_view account,
                                                            std::chrono::milliseconds wait);

}  // namespace ostrelin::ibkr
