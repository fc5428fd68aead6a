#include "fakes/tws/demo.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace ostrelin::fake {

namespace {

const std::vector<SymbolSample>& known_symbols() {
    static const std::vector<SymbolSample> symbols = {
        {265598, "AAPL", "STK", "NASDAQ", "USD", {"OPT", "WAR"}, "APPLE INC"},
        {272093, "MSFT", "STK", "NASDAQ", "USD", {"OPT"}, "MICROSOFT CORP"},
        {4815747, "NVDA", "STK", "NASDAQ", "USD", {"OPT"}, "NVIDIA CORP"},
    };
    return symbols;
}

int number(const Fields& f, std::size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; }

bool terminal(const std::string& status) {
    return status == "Filled" || status == "Cancelled" || status == "ApiCancelled" ||
           status == "Inactive";
}

}  // namespace

DemoSession::DemoSession(int version, DemoOptions options) : version_(version), options_(options) {
    StockOrder resting;
    resting.order_id = 90;
    resting.con_id = 4815747;
    resting.symbol = "NVDA";
    resting.quantity = "50";
    resting.limit_price = "120";
    resting.account = kDemoAccount;
    orders_[resting.order_id] = resting;
}

std::vector<Fields> DemoSession::respond(const Fields& request) {
    if (request.empty()) return {};
    const std::string& id = request[0];
    const int req_id = number(request, 2);
    if (id == "17") return {managed_accounts({kDemoAccount})};
    if (id == "61") {
        if (options_.answered_positions && position_requests_++ >= *options_.answered_positions)
            return {};
        return {position(kDemoAccount, 265598, "AAPL", "100", "150.5"),
                position(kDemoAccount, 272093, "MSFT", "-20", "410.25"), position_end()};
    }
    if (id == "16" || id == "5") {
        std::vector<Fields> out;
        for (const auto& [order_id, order] : orders_) {
            if (terminal(order.status)) continue;
            out.push_back(open_order(version_, order));
            out.push_back(order_status(order, order.status, "0", order.quantity, "0"));
        }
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
        std::string pattern = request.size() > 2 ? request[2] : "";
        std::ranges::transform(pattern, pattern.begin(),
                               [](unsigned char c) { return std::toupper(c); });
        std::vector<SymbolSample> found;
        for (const auto& s : known_symbols())
            if (s.symbol.starts_with(pattern)) found.push_back(s);
        return {symbol_samples(number(request, 1), found)};
    }
    if (id == "9") {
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
    if (request.size() != expected)
        return {error_message(order_id, 320,
                              fmt::format("Error reading request: placeOrder has {} fields, {} "
                                          "expected at server version {}",
                                          request.size(), expected, version_))};
    StockOrder order;
    order.order_id = order_id;
    order.symbol = request[3];
    order.action = request[16];
    order.quantity = request[17];
    order.order_type = request[18];
    order.limit_price = request[19];
    order.tif = request[21];
    order.account = request[23].empty() ? kDemoAccount : request[23];
    for (const auto& s : known_symbols())
        if (s.symbol == order.symbol) order.con_id = s.con_id;
    std::vector<Fields> out;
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
    orders_[order_id] = order;
    return out;
}

std::vector<Fields> DemoSession::cancel(int order_id) {
    auto it = orders_.find(order_id);
    if (it == orders_.end() || terminal(it->second.status))
        return {error_message(
            order_id, 10147,
            fmt::format("OrderId {} that needs to be cancelled is not found.", order_id))};
    it->second.status = "Cancelled";
    return {order_status(it->second, "Cancelled", "0", it->second.quantity, "0"),
            error_message(order_id, 202, "Order Canceled - reason:")};
}

void serve_demo(GatewayConnection& connection, int version, DemoOptions options) {
    if (!connection.accept_api(version, {kDemoAccount}, 1000)) return;
    connection.send(error_message(-1, 2104, "Market data farm connection is OK:usfarm"));
    connection.send(error_message(-1, 2158, "Sec-def data farm connection is OK:secdefnj"));
    DemoSession session(version, options);
    while (auto request = connection.read_frame(std::chrono::hours(24)))
        for (const auto& reply : session.respond(*request))
            if (!connection.send(reply)) return;
}

}  // namespace ostrelin::fake
