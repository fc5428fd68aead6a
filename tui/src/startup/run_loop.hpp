#pragma once
// The run loop: terminal set-up, one turn per key or refresh interval, quit.

#include "app/app.hpp"
#include "error.hpp"

namespace ostrelin::tui {

// Runs until q in normal mode, a quit signal or the terminal going away; the
// error is a terminal input/output failure at set-up or at a quit by q.
Result<void> run(App& app);

}  // namespace ostrelin::tui
