#pragma once
// The DXtrade session cookies (name to value only) and the locks under which
// the broker and the stream thread share them with the current account id.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log_sink.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

using CookieJar = std::unordered_map<std::string, std::string>;

struct SharedCookieJar {
    std::mutex mutex;
    CookieJar jar;
};

struct SharedAccountId {
    std::mutex mutex;
    std::optional<std::string> id;
};

// "name=value" of every entry joined by "; ", in the jar's order; empty for an empty jar.
std::string cookie_header(const CookieJar& jar);

// Stores the name and value of every Set-Cookie header of the reply, in order;
// attributes are ignored and nothing is ever removed.
void merge_set_cookies(CookieJar& jar, const net::Response& reply);

// The names in a Cookie header text, for log lines.
std::vector<std::string> cookie_names(std::string_view cookie_header_text);

// "[sls] Cookie keys: [...] (len=N)" through the debug log.
void log_cookie_keys(const CookieJar& jar, LogSink& log);

}  // namespace ostrelin::dxtrade
