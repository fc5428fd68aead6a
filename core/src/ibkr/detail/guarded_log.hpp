#pragma once
// A log sink the adapter's threads write through: it forwards to the sink it
// was given until closed, so a thread still running after disconnect gave up
// on joining it never writes to a sink that may be gone by then.

#include <mutex>
#include <string_view>

#include "log_sink.hpp"

namespace ostrelin::ibkr {

class GuardedLog final : public LogSink {
public:
    explicit GuardedLog(LogSink& target) : target_(target) {}

    void write_line(std::string_view line) override {
        std::lock_guard lock(mutex_);
        if (open_) target_.write_line(line);
    }
    // Lines written from now on are dropped.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

private:
    std::mutex mutex_;
    LogSink& target_;
    bool open_ = true;
};

}  // namespace ostrelin::ibkr
