// SPDX-License-Identifier: MIT
#pragma once
// The DOS text colours by their palette numbers, and the colour each part of
// the screens is drawn in: a part changes colour here, in one line.
#include <cstdint>

namespace dos {
inline constexpr int16_t black = 0;
inline constexpr int16_t blue = 1;
inline constexpr int16_t red = 4;
inline constexpr int16_t brown = 6;
inline constexpr int16_t light_grey = 7;
inline constexpr int16_t yellow = 14;
}  // namespace dos

// Every text on the screens.
inline constexpr int16_t text_colour = dos::yellow;
// The selection screen around its panes.
inline constexpr int16_t screen_bg = dos::brown;
// A pane's rows, and the edit screen opened from it.
inline constexpr int16_t american_bg = dos::blue;
inline constexpr int16_t soviet_bg = dos::red;
// The highlighted row of the focused pane, END on the selection screen when
// it has the focus, the name field under the field cursor.
inline constexpr int16_t focus_bg = dos::black;
// A field of the edit screen without the cursor.
inline constexpr int16_t field_bg = dos::light_grey;
// END on either screen without the focus.
inline constexpr int16_t end_bg = dos::light_grey;
// The edit screen's cursor on a figure or on END. The console keeps three
// background bits, so it shows black.
inline constexpr int16_t cursor_bg = 8;
