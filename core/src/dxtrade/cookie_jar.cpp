/*
 * Keeps session cookies in first-seen order, bounded by net::kMaxCookies with a set-sequence per
 * entry. Incoming Set-Cookie values are parsed, checked with net::cookie_fault and stored. The jar
 * is rendered as a Cookie header, and its names can go to the debug log.
 */
#include "dxtrade/cookie_jar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "debug_log.hpp"
#include "net/cookie_check.hpp"
#include "util/debug_form.hpp"

namespace ostrelin::dxtrade {

namespace {

// Text made only of whitespace trims to empty.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

CookieJar::CookieJar(std::initializer_list<Entry> entries) {
    for (const auto& [name, value] : entries) set(name, value);
}

// A name already present keeps its place and only gets a new value and a new sequence number.
void CookieJar::set(std::string name, std::string value) {
    const auto same = std::ranges::find(entries_, name, &Entry::first);
    if (same != entries_.end()) {
        same->second = std::move(value);
        last_set_[static_cast<std::size_t>(same - entries_.begin())] = next_sequence_++;
        return;
    }
    if (entries_.size() >= net::kMaxCookies) {
        // With sequences [5, 2, 7] the entry at index 1 goes, being the one set longest ago; both
        // vectors are erased at the same index so they stay aligned.
        const auto oldest = std::ranges::min_element(last_set_) - last_set_.begin();
        entries_.erase(entries_.begin() + oldest);
        last_set_.erase(last_set_.begin() + oldest);
    }
    entries_.emplace_back(std::move(name), std::move(value));
    last_set_.push_back(next_sequence_++);
}

const std::string& CookieJar::at(std::string_view name) const {
    const auto entry = std::ranges::find(entries_, name, &Entry::first);
    if (entry == entries_.end()) throw std::out_of_range("no cookie of that name");
    return entry->second;
}

bool CookieJar::contains(std::string_view name) const {
    return std::ranges::find(entries_, name, &Entry::first) != entries_.end();
}

// Names are unique within a jar, so equal sizes plus a match for each entry of a means the same
// contents in any order.
bool operator==(const CookieJar& a, const CookieJar& b) {
    return a.size() == b.size() && std::ranges::all_of(a, [&b](const CookieJar::Entry& entry) {
               const auto other = std::ranges::find(b, entry.first, &CookieJar::Entry::first);
               return other != b.end() && other->second == entry.second;
           });
}

std::string cookie_header(const CookieJar& jar) {
    std::string out;
    for (const auto& [name, value] : jar) {
        if (!out.empty()) out += "; ";
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

void merge_set_cookies(CookieJar& jar, const net::Response& reply, LogSink& log) {
    for (const std::string& header : reply.header_values("Set-Cookie")) {
        // Only the part before the first ';' is kept: "sid=1; Path=/; HttpOnly" gives "sid=1".
        const std::string_view pair = std::string_view(header).substr(0, header.find(';'));
        const auto eq = pair.find('=');
        // A header without '=' carries no name and value and is skipped.
        if (eq == std::string_view::npos) continue;
        std::string name(trim(pair.substr(0, eq)));
        std::string value(trim(pair.substr(eq + 1)));
        // A refused cookie is logged by name and fault, never by value.
        if (const auto fault = net::cookie_fault(name, value)) {
            write_debug_line(log, net::cookie_refusal_text({std::move(name), *fault}));
            continue;
        }
        jar.set(std::move(name), std::move(value));
    }
}

// "a=1; b=2" gives ["a", "b"]; a part without '=' is named whole, and empty text gives one empty
// name.
std::vector<std::string> cookie_names(std::string_view text) {
    std::vector<std::string> names;
    for (;;) {
        const auto end = text.find("; ");
        const std::string_view part = text.substr(0, end);
        names.emplace_back(part.substr(0, part.find('=')));
        if (end == std::string_view::npos) return names;
        text.remove_prefix(end + 2);
    }
}

void log_cookie_keys(const CookieJar& jar, LogSink& log) {
    const std::string header = cookie_header(jar);
    write_debug_line(log, fmt::format("[sls] Cookie keys: {} (len={})",
                                      debug_form(cookie_names(header)), header.size()));
}

}  // namespace ostrelin::dxtrade
