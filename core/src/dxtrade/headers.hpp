#pragma once
// The browser-like header sets of every request to the DXtrade server.

#include <string>
#include <string_view>

#include "net/http.hpp"

namespace ostrelin::dxtrade {

inline constexpr std::string_view BROWSER_USER_AGENT =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/133.0.0.0 "
    "Safari/537.36";

// The session values the headers carry, fixed for the life of a connection.
struct SessionValues {
    std::string base_url;  // without trailing "/"
    std::string csrf_token;
    std::string tracking_id;
};

// Every REST call of the broker (16 headers).
net::Headers common_headers(const SessionValues& session, std::string cookie);
// The account-switch request (15: the common set without the tracking id).
net::Headers account_switch_headers(std::string_view base_url, std::string_view csrf_token,
                                    std::string cookie);
// The JSON login (14).
net::Headers login_headers(std::string_view base_url, std::string cookie);
// The page fetch that holds the CSRF token (11, no Cookie).
net::Headers navigation_headers();
// The REST write of the default stock route (3).
net::Headers settings_write_headers(std::string_view csrf_token, std::string cookie);
// The stream thread's session refresh (8).
net::Headers session_refresh_headers(std::string_view csrf_token, std::string_view tracking_id,
                                     std::string cookie);

}  // namespace ostrelin::dxtrade
