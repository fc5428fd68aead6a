/*
 * Scripts the fake DXtrade session for a demo run: a first WebSocket replay (tracking id, account,
 * metrics, positions, orders, two quotes, then live ticks), HTTP handlers for closing positions,
 * placing orders and the order history, and a tick alternating AAPL and MSFT quotes. DemoOptions
 * selects the variants: malformed list elements, orders in one message, in batches of 50 or pushed
 * late, texts split in two, rejections, fixed or stalled order replies, odd cookies and redirects.
 * State shared between handler calls (open positions, the next order id, the tick step) sits in
 * shared_ptrs the handlers capture, and the positions list is guarded by a mutex.
 */
#include "fakes/dxtrade/demo_session.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fakes/dxtrade/atmosphere.hpp"

namespace ostrelin::fake {

namespace {

using nlohmann::json;

// Wall-clock milliseconds since the epoch; the two calls in position() or order() may differ by a
// millisecond.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The position code equals the uid, which is what the close handler matches against.
json position(std::string_view uid, std::string_view symbol, std::string_view instrument_id,
              double quantity, double cost) {
    return {{"uid", uid},
            {"accountId", kDemoAccount},
            {"positionKey", {{"instrumentId", instrument_id}, {"positionCode", uid}}},
            {"symbol", symbol},
            {"quantity", quantity},
            {"cost", cost},
            {"costBasis", cost},
            {"openCost", cost},
            {"time", now_ms()},
            {"modifiedTime", now_ms()}};
}

json order(std::string_view id, int version, std::string_view symbol, std::string_view side,
           std::string_view type, double quantity, std::optional<double> limit,
           std::string_view status, double filled) {
    // finalStatus is true for anything but WORKING; remainingQuantity is quantity less filled for
    // a working order and 0 otherwise.
    json o = {
        {"account", kDemoAccount},
        {"orderId", id},
        {"orderCode", id},
        {"orderChainId", id},
        {"version", version},
        {"legCount", 1},
        {"type", type},
        {"instrument", symbol},
        {"status", status},
        {"finalStatus", status != "WORKING"},
        {"side", side},
        {"tif", "DAY"},
        {"quantity", quantity},
        {"filledQuantity", filled},
        {"remainingQuantity", status == "WORKING" ? quantity - filled : 0.0},
        {"createdTime", now_ms()},
        {"modifiedTime", now_ms()},
        {"legs",
         json::array(
             {{{"instrument", symbol}, {"positionEffect", "OPENING"}, {"quantity", quantity}}})}};
    // Only limit orders get a limitPrice key; a market order has none at all.
    if (limit) o["limitPrice"] = *limit;
    return o;
}

// Order `i` of a busy day after the three demo orders: filled or cancelled, a few seconds apart.
json day_order(int i, bool one_symbol) {
    static constexpr std::array<std::string_view, 4> symbols = {"AAPL", "MSFT", "TSLA", "NVDA"};
    // Every fourth order is cancelled with nothing filled. For i=4: cancelled, BUY, quantity 14,
    // limit 104; for i=5: filled 15 of 15, SELL, limit 105, on MSFT unless one_symbol.
    const bool filled = i % 4 != 0;
    json o = order("ORD-" + std::to_string(1000 + i), 2,
                   one_symbol ? symbols[0] : symbols[static_cast<std::size_t>(i) % 4],
                   i % 2 == 0 ? "BUY" : "SELL", "LIMIT", 10 + i % 7, 100.0 + i % 13,
                   filled ? "FILLED" : "CANCELLED", filled ? 10 + i % 7 : 0);
    // Times start at 09:00:00 and step by 5 s: i=3 gives 09:00:15, and i=800 gives 4000 s, which
    // is 10:06:40; the hour wraps after 8 hours.
    const int seconds = i * 5;
    o["transactionTime"] = fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", 9 + seconds / 3600 % 8,
                                       seconds / 60 % 60, seconds % 60);
    return o;
}

// The same two positions open the replay and seed the close handler's list.
json demo_positions() {
    return json::array({position("POS-AAPL", "AAPL", "1001", 100, 18950.0),
                        position("POS-MSFT", "MSFT", "1002", -50, -20900.0)});
}

// A list message with elements no JSON writer writes (either may be empty),
// put in front and at the end of the list.
std::string with_raw_elements(std::string_view type, const json& list, std::string_view front,
                              std::string_view back) {
    // front goes in as written, and a comma is added only between non-empty parts, so an empty
    // front and back give a plain list; a list of a and b with back X gives "a,b,X".
    std::string elements(front);
    for (const json& element : list) elements += (elements.empty() ? "" : ",") + element.dump();
    if (!back.empty()) elements += (elements.empty() ? "" : ",") + std::string(back);
    // The envelope is built as text too, so the raw elements reach the client exactly as given.
    return atmosphere_frame(R"({"type":")" + std::string(type) + R"(","accountId":")" +
                            std::string(kDemoAccount) + R"(","body":[)" + elements + "]}");
}

std::string orders_message(const json& orders, bool bad_elements) {
    // With bad_elements the real orders sit between one element whose status is a number and one
    // whose quantity is too large for a double.
    if (!bad_elements) return orders_frame(kDemoAccount, orders);
    return with_raw_elements("ORDERS", orders, R"({"orderId":"BAD-1","status":5})",
                             R"({"orderId":"BAD-2","quantity":1e400})");
}

// Each step of the script, a long text cut in two messages.
WsScript split_texts(WsScript script, std::size_t at) {
    WsScript out;
    for (WsStep& step : script) {
        // Non-text steps, texts no longer than `at` bytes, and a zero `at` pass through unchanged.
        if (step.kind != WsStep::Kind::Text || step.data.size() <= at || at == 0) {
            out.push_back(std::move(step));
            continue;
        }
        // The cut steps back over UTF-8 continuation bytes so it never splits a character: "abcé"
        // with at=4 has a continuation byte at 4, so it cuts at 3 into "abc" and "é". data[at] is
        // in range because the text is longer than `at`.
        std::size_t cut = at;
        while (cut > 0 && (static_cast<unsigned char>(step.data[cut]) & 0xC0) == 0x80) --cut;
        // Each step is cut once only, so the second piece may still be longer than `at`.
        out.push_back(WsStep::text(step.data.substr(0, cut)));
        out.push_back(WsStep::text(step.data.substr(cut)));
    }
    return out;
}

// Steps in order: tracking, ACCOUNTS, metrics, positions, orders, quotes, then the live step last,
// appended after any split.
WsScript first_replay(const DemoOptions& options) {
    const json account = account_json(kDemoAccount, "PAPER-DEMO", true);
    WsScript script = {
        WsStep::text(tracking_frame("d3a0d3a0-0000-4000-8000-000000000001")),
        WsStep::text(accounts_frame(account, json::array({account}))),
        WsStep::text(metrics_frame(kDemoAccount, {{"equity", 100250.75},
                                                  {"availableFunds", 80000.0},
                                                  {"stockBuyingPower", 160000.0},
                                                  {"openPl", 250.75},
                                                  {"dayNetPl", 120.5},
                                                  {"dayOpenPl", 100.0},
                                                  {"dayClosedPl", 20.5},
                                                  {"initialMargin", 20000.0},
                                                  {"maintenanceMargin", 15000.0},
                                                  {"netLiquidation", 100250.75},
                                                  {"cashWithoutLoan", 80000.0},
                                                  {"settledFunds", 80000.0}})),
        WsStep::text(options.bad_elements
                         ? with_raw_elements("POSITIONS", demo_positions(),
                                             R"({"uid":"BAD-P","quantity":"10"})", "")
                         : positions_frame(kDemoAccount, demo_positions())),
    };
    json demo =
        json::array({order("ORD-1", 1, "AAPL", "BUY", "LIMIT", 10, 185.0, "WORKING", 0),
                     order("ORD-2", 2, "MSFT", "SELL", "MARKET", 5, std::nullopt, "FILLED", 5),
                     order("ORD-3", 2, "TSLA", "BUY", "LIMIT", 3, 150.0, "CANCELLED", 0)});
    // Orders past the three demo ones go out later with live_message, in one ORDERS frame with
    // one_message, or otherwise in batches of 50: orders=120 gives batches 3 to 52, 53 to 102 and
    // 103 to 119.
    if (options.live_message) {
        script.push_back(WsStep::text(orders_message(demo, options.bad_elements)));
    } else if (options.one_message) {
        // Day orders start at index 3, so options.orders counts the three demo orders, and a value
        // of 3 or less adds none.
        for (int i = 3; i < options.orders; ++i) demo.push_back(day_order(i, options.one_symbol));
        script.push_back(WsStep::text(orders_message(demo, options.bad_elements)));
    } else {
        script.push_back(WsStep::text(orders_message(demo, options.bad_elements)));
        // The rest of the day's orders, 50 to a message as the history replay sends them.
        for (int first = 3; first < options.orders; first += 50) {
            json batch = json::array();
            for (int i = first; i < std::min(options.orders, first + 50); ++i)
                batch.push_back(day_order(i, options.one_symbol));
            // Batches always use orders_frame, so with bad_elements only the first ORDERS message
            // carries the malformed elements.
            script.push_back(WsStep::text(orders_frame(kDemoAccount, batch)));
        }
    }
    script.push_back(WsStep::text(quote_frame("AAPL", 190.10, 190.12)));
    script.push_back(WsStep::text(quote_frame("MSFT", 418.40, 418.46)));
    if (options.live_message) {
        // Well after the replay's windows (3 s at most after its ACCOUNTS).
        script.push_back(WsStep::wait(std::chrono::seconds(5)));
        json day = json::array();
        // The same day orders as the other layouts, all in one frame pushed after the wait.
        for (int i = 3; i < options.orders; ++i) day.push_back(day_order(i, options.one_symbol));
        script.push_back(WsStep::text(orders_frame(kDemoAccount, day)));
    }
    // The split covers every text step, the tracking frame included, but not the live step
    // appended next.
    if (options.split_at) script = split_texts(std::move(script), *options.split_at);
    script.push_back(WsStep::live(options.tick));
    return script;
}

// The positions still open, read and replaced by each close request under the mutex.
struct OpenPositions {
    std::mutex mutex;
    json list;
};

// The order as the stream reports it once the server has accepted it, and
// the reply, which names its id when asked to.
DxTradeSession::OrderAnswer working_order(const std::string& body, std::atomic<int>& next_id,
                                          bool id_in_reply, bool bad_elements) {
    // Parsing with nullptr and false yields a discarded value instead of throwing, so an
    // unparsable or non-object body is answered with an empty OrderAnswer.
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return {};
    // Ids come from the shared counter, which install_demo_session starts at 100, so the first
    // order is ORD-100; the atomic increment keeps each id distinct.
    const std::string id = "ORD-" + std::to_string(next_id++);
    const json& legs = request.value("legs", json::array());
    const std::string symbol = legs.empty() ? "" : legs[0].value("symbol", "");
    // The quantity is taken as its absolute value; the symbol comes from the first leg and is
    // empty when there are no legs.
    const double quantity = std::abs(request.value("quantity", 0.0));
    std::optional<double> limit;
    if (request.contains("limitPrice")) limit = request["limitPrice"].get<double>();
    json o = order(id, 1, symbol, request.value("orderSide", ""), request.value("orderType", ""),
                   quantity, limit, "WORKING", 0);
    o["tif"] = request.value("timeInForce", "DAY");
    // The push lists the order under the request's accountId, or the demo account when none is
    // given; the bad_elements path goes through orders_message, which always names the demo
    // account.
    DxTradeSession::OrderAnswer answer{
        {bad_elements ? orders_message(json::array({o}), true)
                      : orders_frame(request.value("accountId", std::string(kDemoAccount)),
                                     json::array({o}))}};
    // Without id_in_reply, reply is left as OrderAnswer's own default.
    if (id_in_reply) answer.reply = json{{"orderId", id}, {"status", "OK"}}.dump();
    return answer;
}

// A rejection arrives as a MESSAGE frame of category TRADE_LOG whose orderKey echoes the request's
// requestId.
DxTradeSession::OrderAnswer rejected_order(const std::string& body, const std::string& reason) {
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return {};
    const json& legs = request.value("legs", json::array());
    const std::string symbol = legs.empty() ? "" : legs[0].value("symbol", "");
    const json parameters = {{"orderStatus", "REJECTED"},
                             {"rejectReason", reason},
                             {"symbol", symbol},
                             {"orderKey", request.value("requestId", "")}};
    return {{message_frame("MESSAGE", json::array({{{"messageCategory", "TRADE_LOG"},
                                                    {"parametersTO", parameters}}}))}};
}

std::string utc_now_text() {
    // Flooring drops the fraction of a second, so the text holds whole seconds only.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

}  // namespace

// A working AAPL limit order per n, with even n buying and odd n selling, stamped with the current
// UTC time.
std::string arriving_order_frame(int n) {
    json o = order("ORD-A" + std::to_string(n), 1, "AAPL", n % 2 == 0 ? "BUY" : "SELL", "LIMIT", 10,
                   190.0, "WORKING", 0);
    o["transactionTime"] = utc_now_text();
    return orders_frame(kDemoAccount, json::array({o}));
}

void install_demo_session(DxTradeSession& session, const DemoOptions& options) {
    session.ws_scripts({first_replay(options)});
    // A close takes the position away: the stream then sends the positions left.
    auto open = std::make_shared<OpenPositions>();
    open->list = demo_positions();
    // The handler captures the session by reference, so the session must outlive it; the positions
    // list stays alive through the shared_ptr.
    session.server().on(
        "POST", session.path("/api/positions/close"),
        Handler([&session, open](const Request& request) {
            const json body = json::parse(request.body, nullptr, false);
            // A body without a code gives "", which matches no position, so the whole list is
            // pushed back unchanged.
            const std::string code =
                body.is_object() ? body.value("/positionKey/positionCode"_json_pointer, "") : "";
            json left = json::array();
            {
                std::lock_guard lock(open->mutex);
                // Every position carrying the named code is removed and the others keep their
                // order; the copy is pushed after the lock is released.
                for (const json& p : open->list)
                    if (p["positionKey"]["positionCode"] != code) left.push_back(p);
                open->list = left;
            }
            // The remaining positions are pushed before the HTTP reply is returned.
            session.push(positions_frame(kDemoAccount, left));
            return Reply::with(200, "{}", {{"Content-Type", "application/json"}});
        }));
    // Shared by each order callback, so orders are numbered ORD-100, ORD-101 and so on.
    auto next_id = std::make_shared<std::atomic<int>>(100);
    // A reject reason replaces working orders entirely: every order is answered with a rejection
    // push.
    if (options.reject_reason) {
        session.on_order([reason = *options.reject_reason](const std::string& body) {
            return rejected_order(body, reason);
        });
    } else {
        session.on_order([next_id, id_in_reply = options.order_id_in_reply,
                          bad = options.bad_elements](const std::string& body) {
            return working_order(body, *next_id, id_in_reply, bad);
        });
    }
    session.order_push_delay(options.order_push_delay);
    // Either option fixes the /api/orders/single reply: a REJECTED status with reject_reply,
    // otherwise the cut-off text {"orderId": ; stall applies whenever stall_order is set.
    if (options.reject_reply || options.stall_order) {
        Reply reply = Reply::with(
            200,
            options.reject_reply
                ? json{{"status", "REJECTED"}, {"rejectReason", *options.reject_reply}}.dump()
                : R"({"orderId":)",
            {{"Content-Type", "application/json"}});
        reply.stall = options.stall_order;
        session.server().on("POST", session.path("/api/orders/single"), reply);
    }
    // The login reply sets a session cookie plus Set-Cookie headers holding control characters,
    // bytes that are not valid UTF-8 and an empty name.
    if (options.odd_cookies)
        session.login(Reply::with(200, R"({"loginInfoTO":{"successful":true}})",
                                  {{"Content-Type", "application/json"},
                                   {"Set-Cookie", "JSESSIONID=login1; Path=/"},
                                   {"Set-Cookie", "CR=x\ry: z"},
                                   {"Set-Cookie",
                                    "ODD=a\x01"
                                    "b"},
                                   {"Set-Cookie", "UTF=\xc3\xa9\xff"},
                                   {"Set-Cookie", "=novalue"}}));
    // Each redirect answers GET, POST, PUT and DELETE on its path with 307 to the given URL.
    for (const auto& [path, url] : options.redirects) {
        const Reply redirect = Reply::with(307, "", {{"Location", url}});
        for (const char* method : {"GET", "POST", "PUT", "DELETE"})
            session.server().on(method, session.path(path), redirect);
        if (path == kConnectorPath) session.server().on_websocket(session.path(path), {});
    }
    // History orders are numbered from 3 like the day orders, so history_orders=2 gives ORD-1003
    // and ORD-1004; the frame is built once here and pushed on every history request.
    if (options.history_orders > 0) {
        json day = json::array();
        for (int i = 3; i < options.history_orders + 3; ++i)
            day.push_back(day_order(i, options.one_symbol));
        session.server().on(
            "POST", session.path("/api/orders/historyToOrders"),
            Handler([&session, frame = orders_frame(kDemoAccount, day)](const Request&) {
                session.push(frame);
                return Reply::with(200, "{}", {{"Content-Type", "application/json"}});
            }));
    }
    // Even steps quote AAPL and odd steps MSFT, with wave running from -0.05 to +0.04 over each 10
    // steps.
    auto step = std::make_shared<std::atomic<int>>(0);
    session.on_tick([step] {
        const int n = (*step)++;
        // Step 0 gives AAPL 190.05/190.07; step 1 has wave -0.04, so MSFT moves the other way to
        // 418.44/418.50.
        const double wave = 0.01 * ((n % 10) - 5);
        return n % 2 == 0 ? quote_frame("AAPL", 190.10 + wave, 190.12 + wave)
                          : quote_frame("MSFT", 418.40 - wave, 418.46 - wave);
    });
}

}  // namespace ostrelin::fake
