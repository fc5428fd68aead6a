#pragma once
// Whether the link to TWS and through it to IB holds, from every side that
// can tell: TWS's own notices (1100 and 2110 lost, 1101 and 1102 back), the
// position polls (two failures in a row: TWS/Gateway is not answering) and
// the P&L updates (their end). What it concludes goes out as update::Link,
// under its lock, so the header never shows an older word after a newer one.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "broker_update.hpp"
#include "tws/records.hpp"
#include "util/channel.hpp"

namespace ostrelin::ibkr {

class LinkWatch {
public:
    // The number of failed polls in a row that makes the link lost.
    static constexpr int kFailedPolls = 2;

    // False once the receiving end is gone.
    bool on_notice(const tws::Notice& notice, const Sender<BrokerUpdate>& updates);
    // A poll's outcome: why it failed, or nullopt for one that succeeded.
    bool on_poll(const std::optional<std::string>& failure, const Sender<BrokerUpdate>& updates);
    bool on_pnl_ended(const std::string& why, const Sender<BrokerUpdate>& updates);
    bool on_pnl_running(const Sender<BrokerUpdate>& updates);

    // For the P&L thread after its updates ended: waits until a poll has
    // succeeded since (true) or the watch is stopped (false), looking at
    // `stopped` every `step` (not under the lock: it may take others).
    template <class Stopped>
    bool wait_for_answering_gateway(std::chrono::milliseconds step, Stopped stopped) {
        while (!stopped()) {
            std::unique_lock lock(mutex_);
            if (woken_.wait_for(lock, step, [&] { return restart_pnl_ || stopped_; })) {
                if (stopped_) return false;
                restart_pnl_ = false;
                return true;
            }
        }
        return false;
    }
    // Ends every wait; called at disconnect.
    void stop();

private:
    bool lost() const { return tws_lost_ || failed_polls_ >= kFailedPolls || pnl_ended_; }
    // Sends the link's state when it changed; called with the lock held.
    bool show(const std::string& text, const Sender<BrokerUpdate>& updates);

    std::mutex mutex_;
    std::condition_variable woken_;
    bool tws_lost_ = false;
    int failed_polls_ = 0;
    bool pnl_ended_ = false;
    bool restart_pnl_ = false;
    bool stopped_ = false;
    // What the header was last told.
    bool shown_lost_ = false;
    std::string shown_text_;
};

}  // namespace ostrelin::ibkr
