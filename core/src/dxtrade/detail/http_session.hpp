#pragma once
// The stream thread's view of the DXtrade HTTP session: copies of the fixed
// session values and second references to the broker's shared jar, account
// and paper flags.

#include <memory>
#include <string>

#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/paper_flags.hpp"

namespace ostrelin::dxtrade {

struct DxHttpSession {
    std::string base_url;
    std::string csrf_token;
    std::string tracking_id;
    std::shared_ptr<SharedCookieJar> cookies;
    std::shared_ptr<SharedAccountId> account_id;
    // Kept up to date as ACCOUNTS messages arrive; the broker reads it.
    std::shared_ptr<SharedPaperFlags> paper_flags;
};

}  // namespace ostrelin::dxtrade
