#pragma once
// The stream's reader thread as its broker sees it: disconnect ends the
// reader's wait at once and joins the thread within a bound.

#include <chrono>
#include <mutex>
#include <stop_token>

#include "join_handle.hpp"

namespace ostrelin::dxtrade {

// A stopped reader ends within moments; the bound covers a machine under load.
inline constexpr std::chrono::milliseconds kReaderJoinBound{1000};

class StreamControl {
public:
    // What the reader's socket watches.
    std::stop_token token() const { return stop_.get_token(); }
    void adopt(JoinHandle reader);
    // False when the reader was still running at the bound.
    bool stop_and_join(std::chrono::milliseconds bound = kReaderJoinBound);

private:
    std::mutex mutex_;
    std::stop_source stop_;
    JoinHandle reader_;
};

}  // namespace ostrelin::dxtrade
