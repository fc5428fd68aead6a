#pragma once
// The HTTP agent's own cookie store: the usual browser rules for domain, path,
// secure flag and expiry. libcurl's cookie engine is not used because it writes
// its Cookie line before the caller's headers, and ours must come after them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/cookie_check.hpp"
#include "net/url.hpp"

namespace ostrelin::net {

class CookieStore {
public:
    using Clock = std::chrono::system_clock;

    // Records one Set-Cookie header value received in a reply from url. A cookie
    // for a domain the host does not belong to is refused; one that is already
    // expired removes any stored cookie of the same name, domain and path.
    // One whose name or value no request may carry (cookie_fault) is not
    // stored and is returned. Beyond kMaxCookies the one set longest ago goes.
    std::optional<RefusedCookie> store(const UrlParts& url, std::string_view set_cookie,
                                       Clock::time_point now);

    // The cookies that match url as "name=value" pairs joined by ";", longer
    // paths first, then older cookies first; empty when none match.
    std::string header_for(const UrlParts& url, Clock::time_point now) const;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        bool host_only = true;
        bool secure = false;
        std::optional<Clock::time_point> expires;
        std::uint64_t created = 0;
        // When it was last stored or replaced.
        std::uint64_t last_set = 0;
    };

    std::vector<Cookie> cookies_;
    std::uint64_t next_sequence_ = 0;
};

}  // namespace ostrelin::net
