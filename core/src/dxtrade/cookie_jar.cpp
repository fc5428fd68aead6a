#include "dxtrade/cookie_jar.hpp"

#include <fmt/format.h>

#include "debug_log.hpp"
#include "util/debug_form.hpp"

namespace ostrelin::dxtrade {

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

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

void merge_set_cookies(CookieJar& jar, const net::Response& reply) {
    for (const std::string& header : reply.header_values("Set-Cookie")) {
        const std::string_view pair = std::string_view(header).substr(0, header.find(';'));
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        jar.insert_or_assign(std::string(trim(pair.substr(0, eq))),
                             std::string(trim(pair.substr(eq + 1))));
    }
}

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
