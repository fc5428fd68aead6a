/*
 * Fakes a trading gateway session made of field-list frames. serve_demo does the handshake and
 * sends the account list, the next valid order id and status notices. It then passes each request
 * frame to DemoSession::respond and sends back every frame returned. respond picks a canned answer
 * by the first field and keeps placed and cancelled orders in orders_, which later open-order
 * queries and cancels see. DemoOptions add other clients' orders, a rejected symbol, a cap on
 * answered position requests, a lost link at connect, and a time after which requests go
 * unanswered.
 */
#include "fakes/tws/demo.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace ostrelin::fake {

namespace {

// Three sample stocks, the only ones that symbol search, contract details and order placement
// accept.
const std::vector<SymbolSample>& known_symbols() {
    static const std::vector<SymbolSample> symbols = {
        {265598, "AAPL", "STK", "NASDAQ", "USD", {"OPT", "WAR"}, "APPLE INC"},
        {272093, "MSFT", "STK", "NASDAQ", "USD", {"OPT"}, "MICROSOFT CORP"},
        {4815747, "NVDA", "STK", "NASDAQ", "USD", {"OPT"}, "NVIDIA CORP"},
    };
    return symbols;
}

// Field i as an int; 0 when the field is missing or not a number, as atoi gives.
int number(const Fields& f, std::size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; }

// Orders in these states are left out of open-order answers and cannot be cancelled.
bool terminal(const std::string& status) {
    return status == "Filled" || status == "Cancelled" || status == "ApiCancelled" ||
           status == "Inactive";
}

// An order of another client with the id the connecting client gets first,
// and two orders entered in TWS, which all carry order id 0.
std::vector<StockOrder> foreign_orders() {
    StockOrder other_client{.order_id = kDemoFirstOrderId,
                            .con_id = 272093,
                            .symbol = "MSFT",
                            .action = "SELL",
                            .quantity = "5",
                            .limit_price = "430"};
    other_client.client_id = 7;
    other_client.perm_id = 2'000'000'001;
    StockOrder entered{.order_id = 0, .quantity = "1", .limit_price = "170"};
    entered.perm_id = 3'000'000'001;
    // Shares order id 0 with entered; only the price and perm id tell the two apart.
    StockOrder entered_too = entered;
    entered_too.limit_price = "171";
    entered_too.perm_id = 3'000'000'002;
    return {other_client, entered, entered_too};
}

}  // namespace

DemoSession::DemoSession(int version, int client_id, DemoOptions options)
    : version_(version), client_id_(client_id), options_(std::move(options)) {
    // Seeds one open limit order 90 of the connecting client; its perm id follows place's rule of
    // 1'000'000'000 plus the order id.
    StockOrder resting;
    resting.order_id = 90;
    resting.con_id = 4815747;
    resting.symbol = "NVDA";
    resting.quantity = "50";
    resting.limit_price = "120";
    resting.account = kDemoAccount;
    resting.client_id = client_id;
    resting.perm_id = 1'000'000'090;
    orders_[resting.order_id] = resting;
}

std::vector<Fields> DemoSession::respond(const Fields& request) {
    if (request.empty()) return {};
    const std::string& id = request[0];
    // Most requests carry their request id in field 2; 92 and 81 read field 1 instead.
    const int req_id = number(request, 2);
    if (id == "17") return {managed_accounts({kDemoAccount})};
    if (id == "74") {
        // After n answered requests the rest get nothing: with n = 1 the first sees 0 >= 1, false,
        // and is answered; the second sees 1 >= 1 and is not.
        if (options_.answered_positions && position_requests_++ >= *options_.answered_positions)
            return {};
        const std::string account = request.size() > 3 ? request[3] : "";
        // Any other account, a missing field 3 included, gets only the end marker.
        if (account != kDemoAccount) return {position_end(req_id)};
        return {position(req_id, kDemoAccount, 265598, "AAPL", "100", "150.5"),
                position(req_id, kDemoAccount, 272093, "MSFT", "-20", "410.25"),
                position_end(req_id)};
    }
    if (id == "16" || id == "5") {
        std::vector<Fields> out;
        const auto add = [&](const StockOrder& order) {
            out.push_back(open_order(version_, order));
            out.push_back(order_status(order, order.status, "0", order.quantity, "0"));
        };
        // orders_ is keyed by order id, so own orders come in ascending id, then foreign ones,
        // then the end marker. Each gives an open-order frame and a status with nothing filled and
        // its full quantity remaining.
        for (const auto& [order_id, order] : orders_)
            if (!terminal(order.status)) add(order);
        if (options_.foreign_orders)
            for (const auto& order : foreign_orders()) add(order);
        out.push_back(open_order_end());
        return out;
    }
    if (id == "62") {
        std::vector<Fields> out;
        const std::vector<std::pair<const char*, const char*>> rows = {
            {"AccountType", "INDIVIDUAL"},        {"NetLiquidation", "100250.75"},
            {"TotalCashValue", "52000.00"},       {"BuyingPower", "200000.00"},
            {"EquityWithLoanValue", "100250.75"}, {"InitMarginReq", "12000.00"},
            {"MaintMarginReq", "9000.00"},        {"AvailableFunds", "88250.75"},
            {"UnrealizedPnL", "1234.50"},         {"RealizedPnL", "0.00"}};
        for (const auto& [tag, value] : rows)
            out.push_back(account_summary(req_id, kDemoAccount, tag, value,
                                          std::string(tag) == "AccountType" ? "" : "USD"));
        out.push_back(account_summary_end(req_id));
        return out;
    }
    if (id == "92") return {pnl(number(request, 1), "152.5", "1234.5", "0")};
    if (id == "3") return place(request);
    if (id == "4") return cancel(number(request, 2));
    if (id == "81") {
        // Prefix match on the upper-cased pattern: "ms" becomes "MS" and finds one sample, and an
        // empty or missing pattern matches all three.
        std::string pattern = request.size() > 2 ? request[2] : "";
        std::ranges::transform(pattern, pattern.begin(),
                               [](unsigned char c) { return std::toupper(c); });
        std::vector<SymbolSample> found;
        for (const auto& s : known_symbols())
            if (s.symbol.starts_with(pattern)) found.push_back(s);
        return {symbol_samples(number(request, 1), found)};
    }
    if (id == "9") {
        // Field 4 must equal a sample symbol exactly; anything else gets error 200.
        const std::string symbol = request.size() > 4 ? request[4] : "";
        for (const auto& s : known_symbols())
            if (s.symbol == symbol) {
                StockDetails details;
                details.symbol = s.symbol;
                details.con_id = s.con_id;
                details.long_name = s.description;
                return {contract_data(version_, req_id, details), contract_data_end(req_id)};
            }
        return {
            error_message(req_id, 200, "No security definition has been found for the request")};
    }
    return {};
}

std::vector<Fields> DemoSession::place(const Fields& request) {
    const int order_id = number(request, 1);
    const std::size_t expected = place_order_field_count(version_);
    // A frame with any other field count than the version expects gets error 320 naming both
    // counts.
    if (request.size() != expected)
        return {error_message(order_id, 320,
                              fmt::format("Error reading request: placeOrder has {} fields, {} "
                                          "expected at server version {}",
                                          request.size(), expected, version_))};
    StockOrder order;
    order.order_id = order_id;
    order.client_id = client_id_;
    order.perm_id = 1'000'000'000 + order_id;
    order.symbol = request[3];
    order.action = request[16];
    order.quantity = request[17];
    order.order_type = request[18];
    order.limit_price = request[19];
    order.tif = request[21];
    // An empty account field falls back to the demo account.
    order.account = request[23].empty() ? kDemoAccount : request[23];
    const auto known = std::ranges::find(known_symbols(), order.symbol, &SymbolSample::symbol);
    // Both rejections return before orders_ is written, so a rejected order is never listed or
    // cancellable.
    if (known == known_symbols().end())
        return {
            error_message(order_id, 200, "No security definition has been found for the request")};
    if (order.symbol == options_.reject_symbol)
        return {error_message(
            order_id, 201, "Order rejected - reason:The order's price is outside the price band")};
    order.con_id = known->con_id;
    std::vector<Fields> out;
    // A market order fills at once at the fixed price 100; each fill takes the next exec id,
    // zero-padded to eight digits, so counter 5 gives 0000e0d5.00000005.01.01.
    if (order.order_type == "MKT") {
        const std::string price = "100";
        const std::string exec_id = fmt::format("0000e0d5.{:08}.01.01", next_exec_++);
        order.status = "Filled";
        out.push_back(open_order(version_, order));
        out.push_back(order_status(order, "Filled", order.quantity, "0", price));
        out.push_back(exec_details(version_, order, exec_id, order.quantity, price));
        out.push_back(commission_report(exec_id, "1.0"));
    } else {
        order.status = "PreSubmitted";
        out.push_back(open_order(version_, order));
        out.push_back(order_status(order, "PreSubmitted", "0", order.quantity, "0"));
        order.status = "Submitted";
        out.push_back(order_status(order, "Submitted", "0", order.quantity, "0"));
    }
    // An order id already in orders_ is replaced.
    orders_[order_id] = order;
    return out;
}

std::vector<Fields> DemoSession::cancel(int order_id) {
    auto it = orders_.find(order_id);
    // Unknown ids and orders already terminal get error 10147; a cancelled order stays in orders_
    // as Cancelled, so cancelling it again also gets 10147.
    if (it == orders_.end() || terminal(it->second.status))
        return {error_message(
            order_id, 10147,
            fmt::format("OrderId {} that needs to be cancelled is not found.", order_id))};
    it->second.status = "Cancelled";
    return {order_status(it->second, "Cancelled", "0", it->second.quantity, "0"),
            error_message(order_id, 202, "Order Canceled - reason:")};
}

void serve_demo(GatewayConnection& connection, int version, DemoOptions options) {
    if (!connection.read_greeting() || !connection.send(server_hello(version))) return;
    auto start = connection.read_frame();
    // The first frame after the hello must start with 71 and carry the client id in field 2;
    // otherwise the session ends without a reply.
    if (!start || start->size() < 3 || (*start)[0] != "71") return;
    const int client_id = std::atoi((*start)[2].c_str());
    connection.send(managed_accounts({kDemoAccount}));
    if (options.link_lost_at_connect)
        connection.send(error_message(
            -1, 1100, "Connectivity between IB and Trader Workstation has been lost."));
    connection.send(next_valid_id(kDemoFirstOrderId));
    connection.send(error_message(-1, 2104, "Market data farm connection is OK:usfarm"));
    connection.send(error_message(-1, 2158, "Sec-def data farm connection is OK:secdefnj"));
    // Read before options is moved into the session below.
    const auto muted_at =
        options.mute_after ? std::optional(std::chrono::steady_clock::now() + *options.mute_after)
                           : std::nullopt;
    DemoSession session(version, client_id, std::move(options));
    // Each read waits up to 24 hours; once muted, frames are still read but never answered. The
    // loop ends when a read gives nothing or a send fails.
    while (auto request = connection.read_frame(std::chrono::hours(24))) {
        if (muted_at && std::chrono::steady_clock::now() >= *muted_at) continue;
        for (const auto& reply : session.respond(*request))
            if (!connection.send(reply)) return;
    }
}

}  // namespace ostrelin::fake
