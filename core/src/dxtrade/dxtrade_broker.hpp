#pragma once
// DxTradeBroker: the Broker over the DXtrade server's REST endpoints. Every
// operation is a blocking request made from the UI thread; positions and
// orders arrive only on the stream.

#include <memory>
#include <optional>
#include <string>

#include "broker.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/headers.hpp"
#include "dxtrade/paper_flags.hpp"
#include "log_sink.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

class StreamControl;

struct DxTradeBrokerParts {
    std::string base_url;
    std::string csrf_token;
    std::string tracking_id;
    net::Agent agent;
    std::shared_ptr<SharedCookieJar> cookies;
    std::shared_ptr<SharedAccountId> account_id;
    bool allow_live = false;
    LogSink* log = &stderr_sink();
    // The stream reader that disconnect ends; none before a stream exists.
    std::shared_ptr<StreamControl> stream;
    // The accounts' paper flags, which the stream thread keeps up to date.
    std::shared_ptr<SharedPaperFlags> paper_flags = std::make_shared<SharedPaperFlags>();
};

class DxTradeBroker final : public Broker {
public:
    explicit DxTradeBroker(DxTradeBrokerParts parts);

    // The common header set with the jar's current Cookie line, taken under
    // the cookie-jar lock; valid until the next call (UI thread only).
    const net::Headers& request_headers();

    // Refused, with nothing sent, for an account the paper flags do not
    // mark as paper while allow_live is false. A 200 reply whose body says
    // "status":"REJECTED" is Error::order("rejected: {rejectReason}"); one
    // that never came back once the order went out is Error::order("no
    // reply — ..."), since the server may have placed it.
    Result<PlacedOrder> place_order(const OrderRequest& order) override;
    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) override;
    Result<std::string> close_position(std::string_view account_id, std::string_view position_code,
                                       std::string_view symbol) override;
    Result<std::vector<SymbolMatch>> search_symbols(std::string_view query) override;
    Result<Instrument> get_instrument(std::string_view symbol) override;
    Result<void> switch_account(std::string_view account_id) override;
    Result<void> subscribe_quotes(const std::vector<std::string>& symbols) override;
    Result<void> subscribe_depth(const std::vector<std::string>& add,
                                 const std::vector<std::string>& remove) override;
    Result<void> subscribe_time_and_sales(const std::vector<std::string>& add,
                                          const std::vector<std::string>& remove) override;
    // The REST API has no positions; they come on the stream.
    Result<std::optional<std::vector<Position>>> refresh_positions() override {
        return std::nullopt;
    }
    Result<std::vector<Order>> refresh_orders() override { return std::vector<Order>{}; }
    std::string_view broker_name() const override { return "dxtrade"; }
    Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override;
    Result<void> request_short_locate(std::string_view symbol, std::int64_t quantity) override;
    Result<void> accept_short_locate(std::string_view locate_order_id) override;
    Result<void> decline_short_locate(std::string_view locate_id) override;
    // Closes the stream's WebSocket and joins its reader within a bound.
    void disconnect() override;

    // The current account id (a copy).
    std::optional<std::string> current_account_id();

private:
    struct ShortLocateTexts;
    Result<void> short_locate(const ShortLocateTexts& texts, const std::string& url);
    net::HttpResult send(net::Method method, const std::string& path,
                         const std::optional<std::string>& json_body);

    SessionValues session_;
    // Only the Cookie value changes between requests.
    net::Headers headers_;
    // The random number of the next order's request id, drawn ahead: drawing
    // it is a system call, which would stand on the key's way to the order.
    int next_request_number_;
    net::Agent agent_;
    std::shared_ptr<SharedCookieJar> cookies_;
    std::shared_ptr<SharedAccountId> account_id_;
    bool allow_live_;
    LogSink& log_;
    std::shared_ptr<StreamControl> stream_;
    std::shared_ptr<SharedPaperFlags> paper_flags_;
};

// The body of a successful reply as text, or the failure as an Error.
Result<std::string> reply_text(const net::HttpResult& reply);

}  // namespace ostrelin::dxtrade
