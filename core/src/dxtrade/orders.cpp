// Order placement with its buying-power pre-check, cancels and position closes.

#include <utility>

#include <fmt/format.h>

#include "dxtrade/detail/request_id.hpp"
#include "dxtrade/dxtrade_broker.hpp"
#include "dxtrade/order_payload.hpp"
#include "dxtrade/order_reply.hpp"
#include "net/url.hpp"
#include "util/outside_text.hpp"
#include "util/quit_request.hpp"
#include "util/utf8.hpp"

namespace ostrelin::dxtrade {

namespace {

// The pre-check's figures, or its first 500 characters when it has none.
std::string pre_check_line(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        const auto bp = json.find("resultingBP");
        if (bp != json.end() && bp->is_number()) {
            const auto effect = json.find("estimatedBPEffect");
            const double estimated =
                effect != json.end() && effect->is_number() ? effect->get<double>() : 0.0;
            bool pdt = false;
            if (const auto metrics = json.find("metrics");
                metrics != json.end() && metrics->is_object())
                if (const auto flag = metrics->find("potentialDayTrader");
                    flag != metrics->end() && flag->is_boolean())
                    pdt = flag->get<bool>();
            return fmt::format(
                "[order] pre-check: resultingBP={:.2f}, estimatedBPEffect={:.4f}, PDT={}\n",
                bp->get<double>(), estimated, pdt);
        }
    }
    return fmt::format("[order] pre-check response: {}\n", outside_text(utf8_prefix(body, 500)));
}

Result<PlacedOrder> not_sent(LogSink& log) {
    log.write_line("[order] not sent: quit requested after the pre-check\n");
    return fail(Error::http("order not sent: quit requested"));
}

// The order went out and its answer did not come back whole: calling it
// failed would invite a second order beside one the server may hold.
Result<PlacedOrder> no_reply(LogSink& log, std::string_view why) {
    log.write_line(
        fmt::format("[order] no reply ({}) — the server may have placed it\n", outside_body(why)));
    return fail(
        Error::order("no reply — the server may have placed it; press r before trying again"));
}

}  // namespace

Result<PlacedOrder> DxTradeBroker::place_order(const OrderRequest& order) {
    if (auto allowed = check_order_account(allow_live_, *paper_flags_, order.account_id); !allowed)
        return fail(allowed.error());
    const std::string request_id =
        fmt::format("gwt-uid-{}-{}", next_request_number_, session_.tracking_id);
    const WireOrder wire{order.symbol,
                         std::string(to_text(order.side)),
                         std::string(to_text(order.type)),
                         order.quantity,
                         order.limit_price,
                         order.stop_price,
                         std::string(to_text(order.time_in_force)),
                         order.position_effect,
                         order.instrument_id};
    const net::Headers& headers = request_headers();
    const std::optional<net::Body> body =
        net::Body::json(order_payload(wire, order.account_id, request_id, order.route));

    const std::string pre_check_url = session_.base_url + "/api/prospectiveMetrics/orders/single";
    const std::string order_url = session_.base_url + "/api/orders/single";
    // A request's lines wait while a quick server answers, and come once the
    // order has its answer: written on the way, they would hold up the next
    // request and take the processor a server on the same machine needs. A
    // slow server gets them while it holds the request. Their order stays.
    bool sent_lines_written = false;
    const auto write_sent_lines = [&] {
        if (std::exchange(sent_lines_written, true)) return;
        log_.write_line(fmt::format("[order] payload: {}\n", outside_json(body->data)));
        log_.write_line(fmt::format("[order] POST {} (pre-check)\n", pre_check_url));
    };
    const auto pre_check =
        agent_.send(net::Method::Post, pre_check_url, headers, body, write_sent_lines);
    const auto write_pre_check_lines = [&] {
        write_sent_lines();
        if (pre_check) log_.write_line(pre_check_line(pre_check->text().value_or("")));
        else
            log_.write_line(fmt::format("[order] pre-check failed (continuing): {}\n",
                                        outside_body(pre_check.error().description)));
    };

    // The server has seen this number: the next order draws its own.
    const auto draw_next_number = [&] { next_request_number_ = request_number(random_uuid()); };
    // A quit after the pre-check must not let the order go out while the
    // program ends: the journal would never see what the server placed.
    if (quit_requested()) {
        draw_next_number();
        write_pre_check_lines();
        return not_sent(log_);
    }
    bool order_lines_written = false;
    const auto write_order_lines = [&] {
        if (std::exchange(order_lines_written, true)) return;
        write_pre_check_lines();
        log_.write_line(fmt::format("[order] POST {} (order)\n", order_url));
    };
    auto placed = agent_.send(net::Method::Post, order_url, headers, body, write_order_lines);
    draw_next_number();
    write_order_lines();
    if (!placed && placed.error().stopped) {
        if (!placed.error().request_sent) return not_sent(log_);
        log_.write_line("[order] aborted by quit — the server may have placed it\n");
        return fail(Error::http("order aborted by quit; the server may have placed it"));
    }
    if (!placed && placed.error().unanswered()) return no_reply(log_, placed.error().description);
    if (placed) {
        if (const std::optional<std::string>& cut = placed->body_error())
            return no_reply(log_, *cut);
    }
    auto text = reply_text(placed);
    if (!text) return fail(text.error());
    return read_order_reply(std::move(*text));
}

Result<std::string> DxTradeBroker::cancel_order(std::string_view account_id,
                                                std::string_view order_id) {
    const std::string path = fmt::format("/api/orders/cancel?accountId={}&orderChainId={}",
                                         net::percent_encode_component(account_id),
                                         net::percent_encode_component(order_id));
    return reply_text(send(net::Method::Delete, path, std::nullopt));
}

Result<std::string> DxTradeBroker::close_position(std::string_view account_id,
                                                  std::string_view position_code,
                                                  std::string_view symbol) {
    std::optional<std::string> account;
    if (!account_id.empty()) account = std::string(account_id);
    const std::string request_id =
        fmt::format("gwt-uid-{}-{}", request_number(random_uuid()), uuid_text(random_uuid()));
    return reply_text(send(net::Method::Post, "/api/positions/close",
                           close_position_payload(account, position_code, symbol, request_id)));
}

}  // namespace ostrelin::dxtrade
