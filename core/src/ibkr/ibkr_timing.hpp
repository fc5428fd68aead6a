#pragma once
// The waits of the IBKR adapter. Production uses the defaults; tests shorten
// them to run the same sequences quickly.

#include <chrono>

namespace ostrelin::ibkr {

struct IbkrTiming {
    // From one position poll to the next.
    std::chrono::milliseconds poll_period{10'000};
    // The longest TWS is waited for on any one reply: each of the handshake's
    // and of every request's. Nothing else bounds a reply.
    std::chrono::milliseconds reply_wait{10'000};

    // The poll period at most the tests' cap, when one is set; the bound on
    // TWS's answers stays, so a loaded machine cannot cut it short.
    IbkrTiming capped_for_tests() const;
};

}  // namespace ostrelin::ibkr
