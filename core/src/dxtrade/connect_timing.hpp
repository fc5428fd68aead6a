#pragma once
// The waits of the DXtrade connect and stream. Production uses the defaults;
// tests shorten them to keep the same sequence quick.

#include <chrono>

namespace ostrelin::dxtrade {

struct DxTiming {
    // Read time-out while replaying the first pushed messages.
    std::chrono::milliseconds replay_read_timeout{15'000};
    // Window in which the first ACCOUNTS message is awaited.
    std::chrono::milliseconds first_window{12'000};
    // Window after ACCOUNTS that gathers what the server sends with it.
    std::chrono::milliseconds second_window{3'000};
    // Sleep after the account-switch request.
    std::chrono::milliseconds switch_settle{2'000};
    // Window in which the old socket is drained after the switch.
    std::chrono::milliseconds post_switch_drain{2'000};
    std::chrono::milliseconds drain_read_timeout{500};
    // Sleep after the default-route settings were written on the socket.
    std::chrono::milliseconds settings_write_pause{500};
    // Read time-out of the stream thread, also the Tick interval in silence.
    std::chrono::milliseconds stream_read_timeout{5'000};

    // The waits always sat out at most the tests' cap, when one is set. The
    // reads that end when the server answers (the replay, the first window)
    // keep their bounds: a loaded machine must not cut them short.
    DxTiming capped_for_tests() const;
};

}  // namespace ostrelin::dxtrade
