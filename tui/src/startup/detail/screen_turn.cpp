/*
 * Draws only when needed. After a stop or resize the size is read again, after a stop a held frame
 * is cleared, and the draw is skipped when the frame on screen already shows this view.
 */
#include "startup/detail/screen_turn.hpp"

#include "draw/draw.hpp"

namespace ostrelin::tui {

Result<void> ScreenTurn::draw(const ScreenView& view, ScreenSignals signals) {
    if (signals.taken_back || signals.resized) {
        if (auto r = terminal_.follow_size(); !r) return r;
    }
    if (signals.taken_back && terminal_.holds_frame()) {
        if (auto r = terminal_.clear(); !r) return r;
    }
    if (terminal_.holds_frame() && drawn_.same(view)) return {};
    if (auto r = terminal_.draw([&](term::Buffer& frame) { tui::draw(frame, view); }); !r) return r;
    drawn_.keep(view);
    return {};
}

}  // namespace ostrelin::tui
