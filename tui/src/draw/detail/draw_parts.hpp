#pragma once
// The pieces draw() puts together, one per screen region.

#include "app/app.hpp"
#include "term/buffer.hpp"

namespace ostrelin::tui {

void draw_header(term::Buffer& frame, term::Rect area, const App& app);
void draw_metrics(term::Buffer& frame, term::Rect area, const App& app);
void draw_quote_line(term::Buffer& frame, term::Rect area, const App& app);
void draw_footer(term::Buffer& frame, term::Rect area, const App& app);
void draw_tables(term::Buffer& frame, term::Rect area, App& app);
void draw_popup(term::Buffer& frame, const App& app);

}  // namespace ostrelin::tui
