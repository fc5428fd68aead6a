#pragma once
// The screen's part of a run-loop turn: a frame is built, diffed and written
// only when something it shows changed since the frame on screen (the view,
// the terminal's size, the screen itself after a stop), so an idle turn
// costs next to nothing.

#include "draw/drawn_view.hpp"
#include "draw/screen_view.hpp"
#include "error.hpp"
#include "term/terminal.hpp"

namespace ostrelin::tui {

// What signals told the turn since the last one.
struct ScreenSignals {
    // The terminal was taken again after a stop: what it shows is gone.
    bool taken_back = false;
    // The terminal was resized.
    bool resized = false;
};

class ScreenTurn {
public:
    explicit ScreenTurn(term::Terminal& terminal) : terminal_(terminal) {}

    // The terminal's size is read again after a resize or a stop (one may
    // hide the other); the frame is drawn whole after a stop or at a new size.
    Result<void> draw(const ScreenView& view, ScreenSignals signals);

private:
    term::Terminal& terminal_;
    DrawnView drawn_;
};

}  // namespace ostrelin::tui
