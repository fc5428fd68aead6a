/*
 * Runs the DXtrade sign-in in a fixed order: HTTP agent, stored credentials, CSRF page, JSON
 * login, WebSocket replay, account switch, live-account guard and default stock route. A stop is
 * checked after each step that a stop only cuts short. The cookie jar, the order account id and
 * the paper flags then go into shared objects held both by the broker and by the HTTP session of
 * the stream starter. A StreamControl links the broker to that stream. Success returns the account
 * state, the broker, the unstarted stream, any warnings and the order route.
 */
#include "dxtrade/connect.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/credentials.hpp"
#include "debug_log.hpp"
#include "dxtrade/detail/account_switch_at_connect.hpp"
#include "dxtrade/detail/http_session.hpp"
#include "dxtrade/detail/live_guard.hpp"
#include "dxtrade/detail/stream_control.hpp"
#include "dxtrade/detail/stream_thread.hpp"
#include "dxtrade/detail/ws_connect.hpp"
#include "dxtrade/dxtrade_broker.hpp"
#include "dxtrade/headers.hpp"
#include "net/stop.hpp"
#include "net/test_ca.hpp"
#include "util/debug_form.hpp"

namespace ostrelin::dxtrade {

namespace {

using nlohmann::json;

// A JSON exception raised while following the path counts as a failed login.
bool login_succeeded(const json& reply) {
    try {
        const json::json_pointer pointer("/loginInfoTO/successful");
        // Only a JSON boolean true counts; a string "true" does not.
        return reply.contains(pointer) && reply.at(pointer) == json(true);
    } catch (const json::exception&) {
        return false;
    }
}

// dump throws on strings that are not valid UTF-8; the failure message then shows an empty reply.
std::string pretty(const json& value) {
    try {
        return value.dump(2);
    } catch (const json::exception&) {
        return {};
    }
}

// Steps that a stop cuts short without failing (the replay, the drain, the
// pauses) are followed by this check.
Result<void> not_stopped(const std::stop_token& stop) {
    if (net::stop_requested(stop))
        return fail(Error::io(fmt::format("connect stopped: {}", net::stop_reason())));
    return {};
}

}  // namespace

std::string trim_base_url(std::string_view configured) {
    while (configured.ends_with('/')) configured.remove_suffix(1);
    return std::string(configured);
}

// For <meta name="csrf" content="abc"> this gives "abc"; a content attribute before the name
// marker is not looked at.
std::string csrf_token_in_page(std::string_view page) {
    constexpr std::string_view kName = R"(name="csrf")";
    constexpr std::string_view kContent = R"(content=")";
    const std::size_t name = page.find(kName);
    if (name == std::string_view::npos) return {};
    const std::size_t content = page.find(kContent, name);
    if (content == std::string_view::npos) return {};
    const std::size_t start = content + kContent.size();
    const std::size_t end = page.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(page.substr(start, end - start));
}

Result<std::string> fetch_csrf_token(net::Agent& agent, std::string_view base_url, CookieJar& jar,
                                     LogSink& log) {
    const auto reply = agent.get(base_url, navigation_headers());
    if (!reply) return fail(reply.error().to_error());
    // Cookies are merged before the body is read, so the jar keeps them even when the text fails.
    merge_set_cookies(jar, *reply, log);
    const auto page = reply->text();
    if (!page) return fail(page.error());
    return csrf_token_in_page(*page);
}

Result<void> dxtrade_login(net::Agent& agent, std::string_view base_url, CookieJar& jar,
                           std::string_view username, std::string_view password, LogSink& log) {
    // The replace handler puts a replacement character in place of invalid UTF-8 rather than
    // throwing, and ensure_ascii off keeps other characters as they are.
    const json body = {{"password", password}, {"username", username}};
    const auto reply =
        agent.send(net::Method::Post, fmt::format("{}/api/auth/login", base_url),
                   login_headers(base_url, cookie_header(jar)),
                   net::Body::json(body.dump(-1, ' ', false, json::error_handler_t::replace)));
    if (!reply) return fail(reply.error().to_error());
    merge_set_cookies(jar, *reply, log);
    const auto value = reply->json();
    if (!value) return fail(value.error());
    if (!login_succeeded(*value)) return fail(Error::login("Login failed: " + pretty(*value)));
    return {};
}

Result<Connected> connect_dxtrade(const Config& config, const DxTiming& timing, LogSink& log,
                                  const std::stop_token& stop) {
    // The stop token and the test CA file travel together to the HTTP agent, the WebSocket and the
    // later steps.
    const DxTransport transport{stop, net::test_ca_file()};
    auto agent = net::Agent::create({.user_agent = std::string(BROWSER_USER_AGENT),
                                     .timeout = HTTP_REQUEST_TIMEOUT,
                                     .ca_file = transport.ca_file,
                                     .log = &log,
                                     .stop = stop});
    if (!agent) return fail(agent.error());
    const std::string base_url = trim_base_url(config.broker.base_url);
    // Credentials are read before any request, so a store failure ends the connect without network
    // traffic.
    auto credentials = load_credentials();
    if (!credentials) return fail(credentials.error());
    CookieJar jar;

    auto csrf_token = fetch_csrf_token(*agent, base_url, jar, log);
    if (!csrf_token) return fail(csrf_token.error());
    if (auto login =
            dxtrade_login(*agent, base_url, jar, credentials->username, credentials->password, log);
        !login)
        return fail(login.error());
    // Once the login has used them, the loaded username and password are dropped.
    credentials = Credentials{};

    // The WebSocket carries the cookies gathered by the page fetch and the login.
    auto first = connect_ws(base_url, cookie_header(jar), timing, log, transport);
    if (!first) return fail(first.error());
    if (auto stopped = not_stopped(stop); !stopped) return fail(stopped.error());
    // The account the switch aims at, as the first replay left it.
    const std::optional<std::string> target =
        config.account.id ? config.account.id : first->state.current_account_id();
    // An unset configured account is passed as nullopt.
    auto connection =
        switch_account_at_connect(*agent, base_url, *csrf_token, jar, config.account.id,
                                  std::move(*first), timing, log, transport);
    if (!connection) return fail(connection.error());
    if (auto stopped = not_stopped(stop); !stopped) return fail(stopped.error());
    // The account every order will name; the guard checks this one.
    std::optional<std::string> order_account =
        config.account.id ? config.account.id : connection->state.current_account_id();
    // The guard runs before the route step, so a refused live account writes no settings on the
    // socket.
    if (auto guard =
            check_live_account_guard(config.account.allow_live, connection->state, order_account);
        !guard)
        return fail(guard.error());
    // The route is optional; stop is the only failure checked after it.
    std::optional<std::string> order_route =
        ensure_default_stock_route(connection->state, target, connection->socket,
                                   {*agent, base_url, *csrf_token, jar, log, stop}, timing);
    if (auto stopped = not_stopped(stop); !stopped) return fail(stopped.error());

    write_debug_line(log, fmt::format("[connect] Final cookie keys: {}",
                                      debug_form(cookie_names(cookie_header(jar)))));

    // The jar, the account id and the paper flags are shared: the broker and the session below
    // each hold a pointer to the same objects.
    auto cookies = std::make_shared<SharedCookieJar>();
    cookies->jar = std::move(jar);
    auto account_id = std::make_shared<SharedAccountId>();
    account_id->id = std::move(order_account);
    auto stream = std::make_shared<StreamControl>();
    auto paper_flags = std::make_shared<SharedPaperFlags>();
    record_paper_flags(*paper_flags, connection->state.current_account, connection->state.accounts);
    auto broker = std::make_shared<DxTradeBroker>(DxTradeBrokerParts{
        .base_url = base_url,
        .csrf_token = *csrf_token,
        .tracking_id = connection->tracking_id,
        .agent = std::move(*agent),
        .cookies = cookies,
        .account_id = account_id,
        .allow_live = config.account.allow_live,
        .log = &log,
        .stream = stream,
        .paper_flags = paper_flags,
    });
    // The session takes the same pointers the broker copied, so a switch made through the broker
    // is seen by the stream.
    DxHttpSession session{base_url,           *csrf_token,           connection->tracking_id,
                          std::move(cookies), std::move(account_id), std::move(paper_flags)};
    std::vector<std::string> warnings;
    // A notice from the switch step is handed to the caller as a warning.
    if (std::optional<std::string>& notice = connection->notice; notice)
        warnings.push_back(std::move(*notice));
    return Connected{std::move(connection->state), std::move(broker),
                     DxStreamStarter(std::move(connection->socket), std::move(session), timing, log,
                                     std::move(stream), std::move(connection->frames)),
                     std::move(warnings), std::move(order_route)};
}

}  // namespace ostrelin::dxtrade
