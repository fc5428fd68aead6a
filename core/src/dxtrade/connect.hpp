#pragma once
// The DXtrade sign-in as the server's browser front end does it: page fetch
// with the CSRF token, JSON login, WebSocket with the initial replay, account
// switch, live-account guard and default route; then the broker and the
// stream starter.

#include <stop_token>
#include <string>
#include <string_view>

#include "broker.hpp"
#include "config/config.hpp"
#include "dxtrade/connect_timing.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "error.hpp"
#include "log_sink.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

inline constexpr std::chrono::milliseconds HTTP_REQUEST_TIMEOUT{30'000};

// The configured URL with every trailing "/" removed.
std::string trim_base_url(std::string_view configured);

// The content of the first content="..." after the first name="csrf"; empty
// when either marker or the closing quote is missing.
std::string csrf_token_in_page(std::string_view page);

// GETs the page at the base URL, merges its cookies and scrapes the token.
Result<std::string> fetch_csrf_token(net::Agent& agent, std::string_view base_url, CookieJar& jar,
                                     LogSink& log = stderr_sink());

// POSTs the credentials; success only when /loginInfoTO/successful is true.
Result<void> dxtrade_login(net::Agent& agent, std::string_view base_url, CookieJar& jar,
                           std::string_view username, std::string_view password,
                           LogSink& log = stderr_sink());

// Blocking; runs on the connect worker. The connect, the broker and its
// stream write their lines to `log`. A stop (or a quit request) ends every
// wait of the connect at once, and the connect fails; it also ends the
// broker's requests, so it is requested only when the connection goes.
// OSTRELIN_TEST_CA_FILE, when set, is the only CA trusted (tests).
Result<Connected> connect_dxtrade(const Config& config, const DxTiming& timing = {},
                                  LogSink& log = stderr_sink(), const std::stop_token& stop = {});

}  // namespace ostrelin::dxtrade
