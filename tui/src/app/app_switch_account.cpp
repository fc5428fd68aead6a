/*
 * Runs the account picker. Up/k and Down/j move the highlight and wrap at either end; Enter
 * switches to the highlighted account. A switch is refused without a broker, when the index is out
 * of range, after the stream has ended, or for a live account when allow_live is off. After the
 * broker accepts the switch, today's orders are requested at once if the account is already
 * current. Otherwise pending_switch_ waits, until a deadline, for the stream to confirm it;
 * expire_pending_switch reports the switch and drops it once that deadline has passed.
 */
#include <fmt/format.h>

#include "app/app.hpp"
#include "debug/debug_sink.hpp"
#include "orders/order_window.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

namespace {

using term::KeyKind;

}  // namespace

void App::handle_switch_account_key(term::KeyCode code) {
    const std::size_t count = state_.accounts.size();
    if (code.kind == KeyKind::Esc || code.is_char(U'q')) {
        mode_ = Mode::Normal;
    } else if (code.kind == KeyKind::Up || code.is_char(U'k')) {
        // Up from index 0 wraps to count - 1. An empty list leaves the index as it is.
        if (count > 0) account_index_ = account_index_ == 0 ? count - 1 : account_index_ - 1;
    } else if (code.kind == KeyKind::Down || code.is_char(U'j')) {
        if (count > 0) account_index_ = account_index_ + 1 >= count ? 0 : account_index_ + 1;
    } else if (code.kind == KeyKind::Enter) {
        switch_to_highlighted_account();
    }
}

void App::switch_to_highlighted_account() {
    // Returns without any status message in these cases.
    if (!broker_ || account_index_ >= state_.accounts.size()) return;
    // The header could not follow the switch: it arrives on the stream.
    if (stream_ended_) {
        status_ = kStreamEndedStatus;
        return;
    }
    const std::string id = state_.accounts[account_index_].id;
    // An account whose paper flag is unknown counts as live.
    const bool paper = state_.accounts[account_index_].paper_money.value_or(false);
    if (!config_.account.allow_live && !paper) {
        status_ =
            fmt::format("Blocked: {} is a live account (enable allow_live to trade live)", id);
        return;
    }
    // The popup closes before the broker call, so it is closed even when the switch fails.
    mode_ = Mode::Normal;
    if (auto switched = broker_->switch_account(id); !switched) {
        status_ = fmt::format("Switch error: {}", switched.error().display());
        return;
    }
    status_ = fmt::format("Switching to {}", id);
    // The account changes when the stream reports it current; its orders are
    // asked for then (follow_account_change), so none arrive before it is.
    if (state_.current_account_id() != id) {
        // While this is set, blind_refusal turns away every new order, until the stream confirms
        // the switch or the deadline passes.
        pending_switch_ = PendingSwitch{id, clock_->now() + kSwitchConfirmWait};
        return;
    }
    // The account is already current, so there is no change to wait for and its orders are asked
    // for now.
    request_todays_orders();
}

void App::request_todays_orders() {
    const auto [from_ms, to_ms] = today_start_ms();
    if (auto history = broker_->request_order_history(from_ms, to_ms); !history) {
        // A failure is only logged, and the status keeps saying "Switching to".
        write_debug_sink(fmt::format("request_order_history after switch failed: {}\n",
                                     outside_body(history.error().display())));
    }
}

void App::expire_pending_switch() {
    // Acts only once the clock reaches the deadline. Before then, or with no switch pending,
    // nothing changes.
    if (!pending_switch_ || clock_->now() < pending_switch_->deadline) return;
    status_ = fmt::format("Switch to {} not confirmed — still on {}", pending_switch_->target,
                          state_.current_account_id().value_or("no account"));
    pending_switch_.reset();
}

}  // namespace ostrelin::tui
