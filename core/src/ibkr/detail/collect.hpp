#pragma once
// Reading a request's responses up to its end marker within a bounded wait.

#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "error.hpp"
#include "tws/subscription.hpp"

namespace ostrelin::ibkr {

// A wait as the error texts give it: "10", "0.25".
inline std::string seconds_text(std::chrono::milliseconds wait) {
    return fmt::format("{:g}", static_cast<double>(wait.count()) / 1000.0);
}

// Hands every response to `each` until the end marker; an error when the
// responses end any other way or the wait runs out.
template <class T, class Each>
Result<void> collect(tws::Subscription<T>& responses, std::string_view what,
                     std::chrono::milliseconds wait, Each each) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (auto response = responses.next_until(deadline)) {
            each(std::move(*response));
            continue;
        }
        switch (responses.end()) {
            case tws::SubscriptionEnd::Finished: return {};
            case tws::SubscriptionEnd::Open:
                return fail(Error::config(
                    fmt::format("no reply to the {} within {} s", what, seconds_text(wait))));
            default:
                return fail(
                    responses.error().value_or(Error::io(fmt::format("the {} ended", what))));
        }
    }
}

}  // namespace ostrelin::ibkr
