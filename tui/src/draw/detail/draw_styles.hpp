/*
 * Names the styles the drawing code shares, so that things meaning the same look the same: labels
 * gray, rises green, falls red, and highlighted choices as black text on a coloured background.
 */
#pragma once
// The named styles of the screen.

#include "term/style.hpp"

namespace ostrelin::tui::styles {

using term::Color;

inline constexpr term::Style kDefault{};
inline constexpr term::Style kLabel = term::fg(Color::Gray);
inline constexpr term::Style kDim = term::fg(Color::DarkGray);
inline constexpr term::Style kPlain = term::fg(Color::White);
inline constexpr term::Style kStrong = term::fg_bold(Color::White);
inline constexpr term::Style kHint = term::fg(Color::Cyan);
inline constexpr term::Style kRise = term::fg_bold(Color::Green);
inline constexpr term::Style kFall = term::fg_bold(Color::Red);
inline constexpr term::Style kBrokerTag = term::on(Color::Black, Color::Cyan, true);
inline constexpr term::Style kStatusTag = term::on(Color::White, Color::DarkGray);

// Popups.
inline constexpr term::Style kFocus = term::on(Color::Black, Color::White, true);
// Backgrounds of a chosen popup item. The buy and sell ones match kRise and kFall, green and red.
inline constexpr term::Style kChosen = term::on(Color::Black, Color::Cyan, true);
inline constexpr term::Style kBuyChosen = term::on(Color::Black, Color::Green, true);
inline constexpr term::Style kSellChosen = term::on(Color::Black, Color::Red, true);
inline constexpr term::Style kTypeChosen = term::on(Color::Black, Color::Yellow, true);
inline constexpr term::Style kTifChosen = term::on(Color::Black, Color::Blue, true);

// Tables.
inline constexpr term::Style kTableHeader = term::fg_bold(Color::Yellow);
// White on blue, so the selected row stands apart from the gray and white table text.
inline constexpr term::Style kSelectedRow = term::on(Color::White, Color::Blue, true);

}  // namespace ostrelin::tui::styles
