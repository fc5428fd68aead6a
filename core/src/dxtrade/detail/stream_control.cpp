/*
 * Signals stop first, then joins the handle read under the mutex, outside the lock, so adopt is
 * not blocked during the wait.
 */
#include "dxtrade/detail/stream_control.hpp"

namespace ostrelin::dxtrade {

void StreamControl::adopt(JoinHandle reader) {
    std::lock_guard lock(mutex_);
    reader_ = std::move(reader);
}

bool StreamControl::stop_and_join(std::chrono::milliseconds bound) {
    stop_.request_stop();
    JoinHandle reader;
    {
        std::lock_guard lock(mutex_);
        reader = reader_;
    }
    return reader.join_for(bound);
}

}  // namespace ostrelin::dxtrade
