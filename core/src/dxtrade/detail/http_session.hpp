#pragma once
// The stream thread's view of the DXtrade HTTP session: copies of the fixed
// session values and second references to the broker's shared jar and account.

#include <memory>
#include <string>

#include "dxtrade/cookie_jar.hpp"

namespace ostrelin::dxtrade {

struct DxHttpSession {
    std::string base_url;
    std::string csrf_token;
    std::string tracking_id;
    std::shared_ptr<SharedCookieJar> cookies;
    std::shared_ptr<SharedAccountId> account_id;
};

}  // namespace ostrelin::dxtrade
