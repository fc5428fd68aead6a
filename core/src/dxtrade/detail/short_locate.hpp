#pragma once
// Pieces of the short-locate calls that read a failed request's reply.

#include <optional>
#include <string>
#include <string_view>

#include "dxtrade/cookie_jar.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

// The body of a failed request, with its "[sls]" line; an error reply's
// cookies are merged into the jar under its lock.
std::string short_locate_http_outcome(const net::Failure& failure, SharedCookieJar& cookies,
                                      LogSink& log);

// "REJECTED: {subject} rejected by broker ({reason})" when the body is JSON
// with a non-empty `message` (else `error`) string.
std::optional<std::string> broker_rejection_text(std::string_view body, std::string_view subject);

}  // namespace ostrelin::dxtrade
