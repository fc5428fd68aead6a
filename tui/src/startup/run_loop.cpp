#include "startup/run_loop.hpp"

#include <algorithm>
#include <climits>
#include <memory>

#include "startup/detail/screen_turn.hpp"
#include "term/control.hpp"
#include "term/job_control.hpp"
#include "term/key_reader.hpp"
#include "term/quit_signals.hpp"
#include "term/resize_signal.hpp"
#include "term/stderr_hold.hpp"
#include "term/terminal.hpp"

namespace ostrelin::tui {

namespace {

std::chrono::milliseconds key_wait(std::uint64_t refresh_ms) {
    return std::chrono::milliseconds(std::min<std::uint64_t>(refresh_ms, INT_MAX));
}

}  // namespace

Result<void> run(App& app) {
    term::catch_quit_signals();
    term::follow_job_control();
    term::hold_stderr();
    if (auto r = term::enable_raw_mode(); !r) return r;
    if (auto r = term::enter_alternate_screen(); !r) return r;
    if (auto r = term::flush(); !r) return r;
    auto terminal = term::Terminal::create(std::make_unique<term::StdoutDevice>());
    if (!terminal) return fail(terminal.error());
    if (auto r = terminal->clear(); !r) return r;
    ScreenTurn screen(*terminal);
    term::KeyReader keys(0, std::chrono::milliseconds{50}, term::wakeup_fd());

    // A quit signal ends the loop as q does. A terminal that fails its reads
    // or writes has gone away (a closed pty, a dropped ssh), with or without
    // a SIGHUP: that is a hang-up too, so the journal wait still runs.
    for (;;) {
        // Before the checks, so that a signal coming after them wakes the wait.
        term::clear_wakeups();
        if (term::quit_signal() != 0) break;
        app.poll_connect();
        app.drain_updates();
        app.poll_disconnect();
        app.report_journal_error();
        app.clamp_selections();
        app.follow_active_symbol();
        app.price_hotkeys();
        const ScreenSignals signals{.taken_back = term::take_redraw_request(),
                                    .resized = term::take_resize()};
        if (!screen.draw(app.view(), signals)) {
            term::quit_on_hangup();
            break;
        }
        auto key = keys.read_key(key_wait(app.refresh_ms()));
        if (!key) {
            term::quit_on_hangup();
            break;
        }
        const std::optional<term::KeyEvent>& event = *key;
        if (event && app.dispatch_key(event->code, event->modifiers)) break;
    }

    // From here a quit signal (a second one, or one during a quit by q)
    // gives the terminal back and ends the process at once.
    term::quit_begins();
    app.disconnect();
    app.wait_for_journal(kJournalQuitWait);
    if (term::quit_signal() != 0) {
        // The terminal may be gone: giving it back cannot fail the quit.
        term::restore_terminal();
        return {};
    }
    if (auto r = term::disable_raw_mode(); !r) return r;
    if (auto r = term::leave_alternate_screen(); !r) return r;
    if (auto r = term::flush(); !r) return r;
    term::release_stderr();
    return {};
}

}  // namespace ostrelin::tui
