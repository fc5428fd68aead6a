#pragma once
// The scripted session of the fake-dxtrade executable: a paper account with
// metrics, two positions and a few orders, quotes that tick, and every order
// received pushed back as WORKING (or, given a reject reason, rejected with
// it in a trade-log MESSAGE), and each position closed taken out of the
// positions pushed next. With more than three `orders` the replay goes on
// with a busy day's filled and cancelled orders up to that many.

#include <chrono>
#include <optional>
#include <string>

#include "fakes/dxtrade/session.hpp"

namespace ostrelin::fake {

inline constexpr std::string_view kDemoAccount = "DEMO1";

void install_demo_session(DxTradeSession& session,
                          std::chrono::milliseconds tick = std::chrono::milliseconds(1000),
                          std::optional<std::string> reject_reason = std::nullopt, int orders = 3);

}  // namespace ostrelin::fake
