#pragma once
// The DXtrade session cookies (name to value only) and the locks under which
// the broker and the stream thread share them with the current account id.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log_sink.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

// The session cookies by name, at most net::kMaxCookies of them: a new name
// beyond them pushes out the one set longest ago. Entries keep the order in
// which their names first came.
class CookieJar {
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = const_iterator;
    using value_type = Entry;

    CookieJar() = default;
    // Each entry set in turn.
    CookieJar(std::initializer_list<Entry> entries);

    // Stores or replaces the value of name.
    void set(std::string name, std::string value);
    // The value of name; std::out_of_range when there is none.
    const std::string& at(std::string_view name) const;
    bool contains(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // The same names with the same values, in any order.
    friend bool operator==(const CookieJar& a, const CookieJar& b);

private:
    std::vector<Entry> entries_;
    // When each entry was last set, beside it.
    std::vector<std::uint64_t> last_set_;
    std::uint64_t next_sequence_ = 0;
};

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
// attributes are ignored and nothing is removed but what the jar's bound
// pushes out. A cookie no request may carry (net::cookie_fault) is left out
// with a debug line naming it and the byte at fault.
void merge_set_cookies(CookieJar& jar, const net::Response& reply, LogSink& log);

// The names in a Cookie header text, for log lines.
std::vector<std::string> cookie_names(std::string_view cookie_header_text);

// "[sls] Cookie keys: [...] (len=N)" through the debug log.
void log_cookie_keys(const CookieJar& jar, LogSink& log);

}  // namespace ostrelin::dxtrade
