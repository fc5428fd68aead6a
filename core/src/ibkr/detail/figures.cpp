/*
 * Combines the newest P&L and the last account summary of the P&L account into AccountMetrics
 * updates, with all of this state under one mutex. take_pnl sends at once and records a Wanted, so
 * the summary thread blocked in next_wanted refetches; take_summary merges the fresh result. want
 * and stop also wake that thread, and every notify happens after the lock is released.
 */
#include "ibkr/detail/figures.hpp"

#include <utility>

namespace ostrelin::ibkr {

// Summary fields are copied only when a summary exists; the three P&L fields always come from the
// P&L, so any openPl or dayClosedPl in the summary is replaced.
AccountMetrics pnl_metrics(const tws::Pnl& pnl, const std::optional<AccountMetrics>& summary) {
    AccountMetrics metrics;
    if (summary) {
        metrics.availableFunds = summary->availableFunds;
        metrics.equity = summary->equity;
        metrics.initialMargin = summary->initialMargin;
        metrics.maintenanceMargin = summary->maintenanceMargin;
        metrics.netLiquidation = summary->netLiquidation;
        metrics.cashWithoutLoan = summary->cashWithoutLoan;
        metrics.stockBuyingPower = summary->stockBuyingPower;
    }
    // A figure TWS does not know yet stays absent: 0 would read as a real one.
    metrics.openPl = pnl.unrealized;
    metrics.dayClosedPl = pnl.realized;
    metrics.dayNetPl = pnl.daily;
    return metrics;
}

Figures::Figures(std::string pnl_account, const std::optional<AccountMetrics>& summary)
    : pnl_account_(std::move(pnl_account)), summary_(summary) {}

bool Figures::take_pnl(const tws::Pnl& pnl, const Sender<BrokerUpdate>& updates) {
    {
        std::lock_guard lock(mutex_);
        // Stored before the send, so a later summary still combines with this P&L even if the send
        // fails.
        pnl_ = pnl;
        if (!updates.send(update::AccountMetrics{pnl_metrics(pnl, summary_), pnl_account_}))
            return false;
        // A fetch is asked for only when none is pending, so a pending trader's ask, with said
        // set, is not replaced by the P&L thread's.
        if (!wanted_) wanted_ = Wanted{pnl_account_};
    }
    woken_.notify_all();
    return true;
}

bool Figures::take_summary(const std::string& account, const std::optional<AccountMetrics>& summary,
                           const Sender<BrokerUpdate>& updates) {
    if (!summary) return true;
    std::lock_guard lock(mutex_);
    // Another account's summary goes out as it is and is not kept.
    if (account != pnl_account_) return updates.send(update::AccountMetrics{*summary, account});
    summary_ = summary;
    // Before any P&L has come, the summary alone is sent.
    const AccountMetrics metrics = pnl_ ? pnl_metrics(*pnl_, summary_) : *summary_;
    return updates.send(update::AccountMetrics{metrics, account});
}

void Figures::want(Wanted wanted) {
    {
        std::lock_guard lock(mutex_);
        // A pending ask is replaced only by a trader's. A pending P&L ask followed by another P&L
        // ask keeps the first; either followed by a trader's ask takes the trader's.
        if (!wanted_ || wanted.said) wanted_ = std::move(wanted);
    }
    woken_.notify_all();
}

void Figures::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    woken_.notify_all();
}

}  // namespace ostrelin::ibkr
