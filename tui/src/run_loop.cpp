/*
 * Sets the terminal up (raw mode, alternate screen, a cleared frame), then turns once per key or
 * refresh interval. In each turn the app takes in connects and updates, syncs and clamps its
 * state, one frame is drawn and at most one key is read. When the app says a key ends the run, it
 * disconnects and waits for its journal before the terminal is given back; any terminal error
 * returns straight away.
 */
#include "run_loop.hpp"

#include <algorithm>
#include <climits>
#include <memory>

#include "draw.hpp"
#include "term/control.hpp"
#include "term/key_reader.hpp"
#include "term/terminal.hpp"

namespace ostrelin::tui {

namespace {

std::chrono::milliseconds key_wait(std::uint64_t refresh_ms) {
    // Clamped so that a huge refresh interval stays within int range, e.g. the largest uint64
    // becomes INT_MAX ms, about 24.8 days.
    return std::chrono::milliseconds(std::min<std::uint64_t>(refresh_ms, INT_MAX));
}

}  // namespace

Result<void> run(App& app) {
    if (auto r = term::enable_raw_mode(); !r) return r;
    if (auto r = term::enter_alternate_screen(); !r) return r;
    if (auto r = term::flush(); !r) return r;
    auto terminal = term::Terminal::create(std::make_unique<term::StdoutDevice>());
    if (!terminal) return fail(terminal.error());
    if (auto r = terminal->clear(); !r) return r;
    term::interrupt_waits_on_resize();
    term::KeyReader keys;

    for (;;) {
        app.poll_connect();
        app.drain_updates();
        app.report_journal_error();
        app.sync_orders();
        app.clamp_selections();
        app.follow_active_symbol();
        if (auto r = terminal->draw([&](term::Buffer& frame) { draw(frame, app); }); !r) return r;
        auto key = keys.read_key(key_wait(app.refresh_ms));
        if (!key) return fail(key.error());
        // An empty key means the wait ran out, so the loop simply turns again.
        if (*key && app.dispatch_key((*key)->code, (*key)->modifiers)) break;
    }

    app.disconnect();
    app.wait_for_journal(kJournalQuitWait);
    if (auto r = term::disable_raw_mode(); !r) return r;
    if (auto r = term::leave_alternate_screen(); !r) return r;
    return term::flush();
}

}  // namespace ostrelin::tui
