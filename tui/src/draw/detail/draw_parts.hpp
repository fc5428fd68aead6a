/*
 * Declares the region painters that draw() calls. draw_popup gets no rectangle and is called last,
 * so what it paints lies over the other regions.
 */
#pragma once
// The pieces draw() puts together, one per screen region.

#include "draw/screen_view.hpp"
#include "term/buffer.hpp"

namespace ostrelin::tui {

void draw_header(term::Buffer& frame, term::Rect area, const ScreenView& view);
void draw_metrics(term::Buffer& frame, term::Rect area, const ScreenView& view);
void draw_quote_line(term::Buffer& frame, term::Rect area, const ScreenView& view);
void draw_footer(term::Buffer& frame, term::Rect area, const ScreenView& view);
void draw_tables(term::Buffer& frame, term::Rect area, const ScreenView& view);
void draw_popup(term::Buffer& frame, const ScreenView& view);

}  // namespace ostrelin::tui
