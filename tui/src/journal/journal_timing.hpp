#pragma once
// The waits of the order journal. Production uses the defaults; tests
// shorten them to keep the same sequence quick.

#include <chrono>

namespace ostrelin::tui {

struct JournalTiming {
    // How long one write waits for another connection's lock.
    std::chrono::milliseconds busy_timeout{5'000};
    // After Stop, how long a busy database is tried before the rows still
    // waiting go to the kept-rows file.
    std::chrono::milliseconds retry_after_stop{30'000};
    // How long an append waits for the kept-rows file another program holds
    // before its rows go to a numbered file; once per journal thread, so
    // well within the quit's wait for the rows to be kept.
    std::chrono::milliseconds kept_file_lock_wait{1'000};
};

}  // namespace ostrelin::tui
