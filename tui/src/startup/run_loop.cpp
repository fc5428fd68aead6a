#include "startup/run_loop.hpp"

#include <algorithm>
#include <climits>
#include <memory>

#include "draw/draw.hpp"
#include "term/control.hpp"
#include "term/key_reader.hpp"
#include "term/quit_signals.hpp"
#include "term/stderr_hold.hpp"
#include "term/terminal.hpp"

namespace ostrelin::tui {

namespace {

// How long a terminal failure waits for the SIGHUP of a closed terminal.
constexpr std::chrono::milliseconds kHangupWait{500};

std::chrono::milliseconds key_wait(std::uint64_t refresh_ms) {
    return std::chrono::milliseconds(std::min<std::uint64_t>(refresh_ms, INT_MAX));
}

}  // namespace

Result<void> run(App& app) {
    term::catch_quit_signals();
    term::hold_stderr();
    if (auto r = term::enable_raw_mode(); !r) return r;
    if (auto r = term::enter_alternate_screen(); !r) return r;
    if (auto r = term::flush(); !r) return r;
    auto terminal = term::Terminal::create(std::make_unique<term::StdoutDevice>());
    if (!terminal) return fail(terminal.error());
    if (auto r = terminal->clear(); !r) return r;
    term::interrupt_waits_on_resize();
    term::KeyReader keys(0, std::chrono::milliseconds{50}, term::quit_wake_fd());

    // A quit signal ends the loop as q does; a terminal that failed because
    // it was closed (SIGHUP) must not skip the journal wait either.
    while (term::quit_signal() == 0) {
        app.poll_connect();
        app.drain_updates();
        app.report_journal_error();
        app.sync_orders();
        app.clamp_selections();
        app.follow_active_symbol();
        if (auto r = terminal->draw([&](term::Buffer& frame) { draw(frame, app); }); !r) {
            if (term::quit_signal_within(kHangupWait) != 0) break;
            return r;
        }
        auto key = keys.read_key(key_wait(app.refresh_ms));
        if (!key) {
            if (term::quit_signal_within(kHangupWait) != 0) break;
            return fail(key.error());
        }
        if (*key && app.dispatch_key((*key)->code, (*key)->modifiers)) break;
    }

    app.disconnect();
    app.wait_for_journal(kJournalQuitWait);
    if (auto r = term::disable_raw_mode(); !r) return r;
    if (auto r = term::leave_alternate_screen(); !r) return r;
    if (auto r = term::flush(); !r) return r;
    term::release_stderr();
    return {};
}

}  // namespace ostrelin::tui
