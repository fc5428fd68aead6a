#pragma once
// When a network wait ends early: a quit the user asked for (a signal, a
// terminal that went away), or the caller's stop, which says that the
// connection the wait serves is being torn down.

#include <chrono>
#include <stop_token>

#include "util/quit_request.hpp"

namespace ostrelin::net {

// The quit request comes without a wake-up, so waits look at it this often.
inline constexpr std::chrono::milliseconds kQuitPoll{50};

inline bool stop_requested(const std::stop_token& stop) {
    return quit_requested() || stop.stop_requested();
}

// The description of a wait that a stop ended.
inline const char* stop_reason() {
    return quit_requested() ? "quit requested" : "the connection is closing";
}

// Sleeps for `duration`; false when a stop came first (it returns at once then).
bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop);

}  // namespace ostrelin::net
