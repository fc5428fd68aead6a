#pragma once
// The account figures the header shows: the newest P&L as soon as it comes,
// with the account summary last fetched, which a thread of its own asks for
// again after each P&L update and when the trader refreshes. A slow summary
// never holds a P&L update back.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "broker_update.hpp"
#include "records.hpp"
#include "tws/records.hpp"
#include "util/channel.hpp"

namespace ostrelin::ibkr {

// Full metrics from one P&L update and the account summary, when one was fetched.
AccountMetrics pnl_metrics(const tws::Pnl& pnl, const std::optional<AccountMetrics>& summary);

class Figures {
public:
    // A summary fetch asked for.
    struct Wanted {
        std::string account;
        // Asked by the trader: a failed fetch is said.
        bool said = false;
    };

    // `summary`: what the connect fetched for the P&L's account, if it did.
    Figures(std::string pnl_account, const std::optional<AccountMetrics>& summary);

    const std::string& pnl_account() const { return pnl_account_; }

    // Sends the metrics of the newest P&L with the last summary at once, and
    // asks for the summary again. False once the receiving end is gone.
    bool take_pnl(const tws::Pnl& pnl, const Sender<BrokerUpdate>& updates);
    // Sends the account's metrics from a fresh summary (with the newest P&L
    // when it is the P&L's account); an absent summary sends nothing.
    bool take_summary(const std::string& account, const std::optional<AccountMetrics>& summary,
                      const Sender<BrokerUpdate>& updates);
    // Asks for a fetch of the account's summary; a trader's ask is kept over
    // the P&L thread's.
    void want(Wanted wanted);

    // The next fetch asked for; nullopt once stopped (or `stopped` says so),
    // which is looked at every `step` (not under the lock: it may take others).
    template <class Stopped>
    std::optional<Wanted> next_wanted(std::chrono::milliseconds step, Stopped stopped) {
        while (!stopped()) {
            std::unique_lock lock(mutex_);
            if (woken_.wait_for(lock, step, [&] { return wanted_ || stopped_; })) {
                if (stopped_) return std::nullopt;
                return std::exchange(wanted_, std::nullopt);
            }
        }
        return std::nullopt;
    }
    // Ends every wait; called at disconnect.
    void stop();

private:
    const std::string pnl_account_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::optional<tws::Pnl> pnl_;
    std::optional<AccountMetrics> summary_;
    std::optional<Wanted> wanted_;
    bool stopped_ = false;
};

}  // namespace ostrelin::ibkr
