/*
 * Builds HTTP errors from client failures and renders every error kind as user-facing text,
 * prefixing most messages with their kind.
 */
#include "error.hpp"

#include <fmt/format.h>

namespace ostrelin {

namespace {
// 10 * 1024 * 1024 = 10,485,760 bytes; a larger body is left out of the message.
constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;
}

Error Error::live_account_guard(std::string account, std::optional<bool> paper_money) {
    return {ErrorKind::LiveAccountGuard, std::move(account), paper_money};
}

Error Error::from_http(const HttpFailure& failure) {
    // No status means no reply arrived, so the client's own description is the whole message.
    if (!failure.status) return http(failure.description);
    std::string body;
    // An absent or oversized body leaves body empty, giving e.g. "HTTP 502 from <url>: " with
    // nothing after the colon.
    if (failure.body && failure.body->size() <= kMaxBodyBytes) body = *failure.body;
    return http(fmt::format("HTTP {} from {}: {}", *failure.status, failure.url, body));
}

std::string Error::display() const {
    switch (kind_) {
        case ErrorKind::Config: return "config error: " + message_;
        case ErrorKind::Login: return "login failed: " + message_;
        case ErrorKind::Http: return "HTTP error: " + message_;
        case ErrorKind::WebSocket: return "WebSocket error: " + message_;
        case ErrorKind::Json: return "JSON error: " + message_;
        case ErrorKind::Io: return "IO error: " + message_;
        case ErrorKind::Order: return message_;
        case ErrorKind::LiveAccountGuard: {
            std::string paper = "None";
            // Renders the optional flag as None, Some(true) or Some(false).
            if (paper_money_) paper = *paper_money_ ? "Some(true)" : "Some(false)";
            return fmt::format(
                "live account guard: account {} is not a paper account (paperMoney={}). Set "
                "allow_live = true to trade on live accounts.",
                message_, paper);
        }
    }
    // Reached only for a kind_ value outside the listed enumerators.
    return message_;
}

}  // namespace ostrelin
