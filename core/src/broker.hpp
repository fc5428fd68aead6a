#pragma once
// The contract between the front end and the broker adapters.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker_update.hpp"
#include "error.hpp"
#include "join_handle.hpp"
#include "order_request.hpp"
#include "records.hpp"
#include "state.hpp"
#include "util/channel.hpp"

namespace ostrelin {

// A placed order's reply: the text the status shows, and the id the order's
// updates will carry when the reply gave one.
struct PlacedOrder {
    std::string reply;
    std::optional<std::string> order_id;

    bool operator==(const PlacedOrder&) const = default;
};

class Broker {
public:
    virtual ~Broker() = default;

    // Orders, cancels and closes name the account the caller shows as current;
    // an empty id leaves the account to the broker.
    virtual Result<PlacedOrder> place_order(const OrderRequest& order) = 0;
    virtual Result<std::string> cancel_order(std::string_view account_id,
                                             std::string_view order_id) = 0;
    virtual Result<std::string> close_position(std::string_view account_id,
                                               std::string_view position_code,
                                               std::string_view symbol) = 0;
    virtual Result<std::vector<SymbolMatch>> search_symbols(std::string_view query) = 0;
    virtual Result<Instrument> get_instrument(std::string_view symbol) = 0;
    virtual Result<void> switch_account(std::string_view account_id) = 0;
    virtual Result<void> subscribe_quotes(const std::vector<std::string>& symbols) = 0;
    virtual Result<void> subscribe_depth(const std::vector<std::string>& add,
                                         const std::vector<std::string>& remove) = 0;
    virtual Result<void> subscribe_time_and_sales(const std::vector<std::string>& add,
                                                  const std::vector<std::string>& remove) = 0;
    // nullopt: this broker cannot fetch positions on demand (they only stream).
    virtual Result<std::optional<std::vector<Position>>> refresh_positions() = 0;
    virtual Result<std::vector<Order>> refresh_orders() = 0;
    virtual std::string_view broker_name() const = 0;
    virtual Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) = 0;
    virtual Result<void> request_short_locate(std::string_view symbol, std::int64_t quantity) = 0;
    virtual Result<void> accept_short_locate(std::string_view locate_order_id) = 0;
    virtual Result<void> decline_short_locate(std::string_view locate_id) = 0;
    virtual void disconnect() = 0;
};

struct StreamStart {
    Receiver<BrokerUpdate> updates;
    // The stream's thread; its broker's disconnect ends and joins it.
    JoinHandle handle;
};

using StreamStarter = std::move_only_function<Result<StreamStart>()>;

struct Connected {
    State state;
    std::shared_ptr<Broker> broker;
    StreamStarter start_stream;
    // What the connect could not fetch, each "{what} not fetched, press r:
    // {error}"; the connect itself succeeded.
    std::vector<std::string> warnings;
    // DXtrade: the STOCK order route found at connect for the account current
    // then, for when the state holds no route of that account.
    std::optional<std::string> order_route;
};

}  // namespace ostrelin
