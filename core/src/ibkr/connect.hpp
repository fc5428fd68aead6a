#pragma once
// Connecting to TWS / IB Gateway: accounts, guard, initial snapshot, the
// long-lived subscriptions, and the start of the adapter's threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "broker.hpp"
#include "config/config.hpp"
#include "ibkr/ibkr_broker.hpp"
#include "ibkr/ibkr_timing.hpp"
#include "tws/client.hpp"

namespace ostrelin::ibkr {

inline constexpr std::string_view DEFAULT_GATEWAY_ADDRESS = "127.0.0.1:4002";
inline constexpr std::int32_t DEFAULT_CLIENT_ID = 2001;
// Added to the base client id; every connect_ibkr call takes the next value.
extern std::atomic<std::int32_t> CLIENT_ID_OFFSET;

struct IbkrStreamStarter {
    tws::Subscription<tws::OrderEvent> order_updates;
    tws::Subscription<tws::Pnl> pnl_updates;
    std::shared_ptr<IbkrBroker> broker;
    std::shared_ptr<std::atomic<bool>> shutdown;
};

// The connect, the broker and its threads write their lines to `log`. A
// snapshot fetch that fails leaves its part empty and adds a warning to the
// Connected; the connect goes on. The stop ends it at its next wait, its
// socket closed.
Result<Connected> connect_ibkr(const Config& config, LogSink& log = stderr_sink(),
                               const IbkrTiming& timing = {}, const std::stop_token& stop = {});
// Starts the order-stream, P&L, figures and position-polling threads, which
// the broker's disconnect joins; the handle returned holds none of them. When
// one cannot be started, those already running are stopped with the broker.
Result<StreamStart> start_ibkr_streams(IbkrStreamStarter starter);

// The advice appended to a failed connect's error text (empty when none fits).
std::string_view connect_hint(std::string_view error_text);
// The managed accounts, asking again at once after a reset; at most 4 attempts.
Result<std::vector<std::string>> managed_accounts_with_retry(
    const std::function<Result<std::vector<std::string>>()>& request);
// The configured id when listed, else the first code.
std::string select_account(const std::vector<std::string>& codes,
                           const std::optional<std::string>& configured);

}  // namespace ostrelin::ibkr
