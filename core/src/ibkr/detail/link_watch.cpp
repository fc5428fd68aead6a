/*
 * Turns TWS notices, poll outcomes and the start and end of P&L updates into three flags; lost()
 * is true when any of them says lost. Each handler takes the mutex and reports through show, which
 * sends update::Link only when the lost state or its text differs from what was last sent. A
 * successful poll after the P&L updates ended also sets restart_pnl_ and wakes the P&L thread
 * waiting in wait_for_answering_gateway.
 */
#include "ibkr/detail/link_watch.hpp"

#include <fmt/format.h>

namespace ostrelin::ibkr {

namespace {

constexpr const char* kAnsweringAgain = "TWS/Gateway is answering again";

}  // namespace

bool LinkWatch::show(const std::string& text, const Sender<BrokerUpdate>& updates) {
    const bool lost_now = lost();
    // Two identical reports in a row send nothing the second time, and that counts as success.
    if (lost_now == shown_lost_ && text == shown_text_) return true;
    shown_lost_ = lost_now;
    shown_text_ = text;
    return updates.send(update::Link{lost_now, text});
}

bool LinkWatch::on_notice(const tws::Notice& notice, const Sender<BrokerUpdate>& updates) {
    std::lock_guard lock(mutex_);
    // Notices of any other meaning change nothing.
    switch (notice.meaning()) {
        case tws::NoticeMeaning::LinkLost: tws_lost_ = true; break;
        case tws::NoticeMeaning::LinkRestored:
        case tws::NoticeMeaning::LinkRestoredDataLost:
            tws_lost_ = false;
            // TWS is back with IB, but it does not answer us: still lost.
            if (lost()) return true;
            break;
        default: return true;
    }
    return show(notice.message, updates);
}

bool LinkWatch::on_poll(const std::optional<std::string>& failure,
                        const Sender<BrokerUpdate>& updates) {
    std::lock_guard lock(mutex_);
    if (failure) {
        // The first failure stays silent; the second shows the failure text, and later failures
        // show again only if their text differs.
        ++failed_polls_;
        if (failed_polls_ < kFailedPolls) return true;
        return show(fmt::format("Gateway not answering: {}", *failure), updates);
    }
    // A success clears the count, and the header is told "answering again" only when it was last
    // told the link is lost and no other cause of loss remains.
    failed_polls_ = 0;
    if (pnl_ended_) {
        restart_pnl_ = true;
        woken_.notify_all();
    }
    if (!shown_lost_ || lost()) return true;
    return show(kAnsweringAgain, updates);
}

bool LinkWatch::on_pnl_ended(const std::string& why, const Sender<BrokerUpdate>& updates) {
    std::lock_guard lock(mutex_);
    // Shown as lost whatever the other flags say, with the reason in the text.
    pnl_ended_ = true;
    return show(fmt::format("P&L updates ended: {}", why), updates);
}

bool LinkWatch::on_pnl_running(const Sender<BrokerUpdate>& updates) {
    std::lock_guard lock(mutex_);
    pnl_ended_ = false;
    if (!shown_lost_ || lost()) return true;
    return show(kAnsweringAgain, updates);
}

void LinkWatch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    woken_.notify_all();
}

}  // namespace ostrelin::ibkr
