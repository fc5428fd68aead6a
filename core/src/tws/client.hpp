#pragma once
// Our own client of the TWS API socket protocol (TWS / IB Gateway), server
// versions 176..187.
//
// Usage:
//   auto client = tws::Client::connect("127.0.0.1:4002", client_id, reply_wait);
//   client->request_managed_accounts(reply_wait);     // message 17 -> 15
//   auto positions = client->positions("DU1");        // rows, then the end marker
//   while (auto row = positions->next_for(wait)) { ... }
//   int id = client->next_order_id();                 // fetch-and-increment, seeded by nextValidId
//   client->place_order(id, tws::Contract::stock("AAPL"), order);
//   auto cancel = client->cancel_order(id);           // statuses and notices of that order
//   auto updates = client->order_updates();           // every order event and notice
//   auto pnl = client->pnl(account);                  // P&L updates until released
// Subscriptions: next() blocks, try_next() never blocks, next_for(timeout) is bounded;
// a quit request (util/quit_request.hpp) ends every blocking wait, the connect's
// included, with Disconnected / an Io error "quit requested";
// end() says Open / Finished (end marker) / Failed (TWS error for the request id,
// error() holds "TWS error <code>: <text>") / Disconnected (connection closed or client
// released). Releasing a subscription cancels streaming requests (positions 75,
// account summary 63, PnL 93). close(), or releasing the last shared reference to the
// Client, closes the socket and ends every subscription with Disconnected, which wakes
// any thread blocked in next().
// Errors: ErrorKind::Io means the connection could not be made or completed, or is gone
// (texts hold the system's "Connection refused", or begin "connection reset" when
// TWS/Gateway closed or reset the socket during the handshake, e.g. after error 326 for a
// duplicate client id; a silent gateway gives "... sent no server version within N ms").
// Treat Io from a request as the "reset connection" case: the client does not reconnect.
// ErrorKind::Config means TWS refused a request, the server is too old or redirected us,
// a request's wait timed out or an argument cannot be sent (non-ASCII text, NaN).
// Error::message() is the client's text; display() adds the kind's prefix.
// Pnl figures are optional: absent when the server version lacks them or TWS sends DBL_MAX.

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "error.hpp"
#include "tws/events.hpp"
#include "tws/records.hpp"
#include "tws/subscription.hpp"

namespace ostrelin::tws {

namespace detail {
class Connection;
}

struct ConnectOptions {
    // The TCP connect's bound; TWS's replies take the caller's reply wait.
    std::chrono::milliseconds connect_timeout{5000};
    // Ends the connect's waits at once, as a quit request does.
    std::stop_token stop;
};

class Client {
public:
    // "host:port"; ready once TWS sent the managed accounts and the next valid
    // order id. `reply_wait` bounds each of TWS's handshake replies (the
    // server version, then managedAccounts and nextValidId).
    static Result<std::shared_ptr<Client>> connect(std::string_view address, int client_id,
                                                   std::chrono::milliseconds reply_wait,
                                                   const ConnectOptions& options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int server_version() const;
    const std::string& connection_time() const { return connection_time_; }
    int client_id() const { return client_id_; }
    // The account codes TWS sent at connect, in its order.
    const std::vector<std::string>& managed_accounts() const { return accounts_; }
    // False once the connection closed.
    bool connected() const;
    // Closes the connection now, also while other references live: every
    // subscription ends with Disconnected and later requests fail.
    void close();

    // Atomic counters; each call returns the value before its increment.
    int next_order_id();
    int next_request_id();

    Result<std::vector<std::string>> request_managed_accounts(std::chrono::milliseconds timeout);
    // The account's rows under a request id of their own, then Finished at
    // the end marker; cancelled on release.
    Result<Subscription<PositionRow>> positions(std::string_view account);
    // Open orders and statuses, then Finished at openOrderEnd.
    Result<Subscription<OpenOrdersEvent>> all_open_orders();
    // Rows, then Finished at accountSummaryEnd; cancelled on release.
    Result<Subscription<AccountSummaryRow>> account_summary(std::string_view group,
                                                            std::string_view tags);
    // Every order status, open order, execution, commission report and notice
    // (errors with id -1 or an order id); never Finished. The first one opened
    // also receives what TWS said of its link before anyone listened.
    Result<Subscription<OrderEvent>> order_updates();
    // PnL updates for the account; cancelled on release.
    Result<Subscription<Pnl>> pnl(std::string_view account, std::string_view model_code = "");
    // After TWS lost its data (notice 1101): every PnL request still held is
    // cancelled and sent again under a fresh request id; its subscription
    // goes on with the new updates.
    void request_again();
    // Sends the order; nothing is awaited.
    Result<void> place_order(int order_id, const Contract& contract, const StockOrder& order);
    // Sends the cancellation; the subscription carries statuses and notices of that order.
    Result<Subscription<OrderEvent>> cancel_order(int order_id);
    // One reply, then Finished.
    Result<Subscription<std::vector<ContractDescription>>> matching_symbols(
        std::string_view pattern);
    // Details, then Finished at contractDataEnd.
    Result<Subscription<ContractDetails>> contract_details(const Contract& contract);

private:
    Client(std::shared_ptr<detail::Connection> connection, std::string connection_time,
           int client_id, std::vector<std::string> accounts);

    std::shared_ptr<detail::Connection> connection_;
    std::string connection_time_;
    int client_id_;
    std::vector<std::string> accounts_;
    std::thread reader_;
};

}  // namespace ostrelin::tws
