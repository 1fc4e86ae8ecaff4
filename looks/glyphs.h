// SPDX-License-Identifier: MIT
#pragma once
// What a terminal shows for the byte in a console cell. A cell may hold any
// byte (names come from the data file as they stand), so every byte has a
// printable glyph and no byte ever reaches the terminal as a control code.
#include <cstdint>
#include <string>

namespace con {

// The code page 437 glyph of b as a Unicode code point, for a terminal that
// shows Unicode. 0 shows as a blank; 1..31 and 127 are the picture glyphs of
// that code page, never control codes.
char32_t cp437_glyph(uint8_t b);

// The glyph for a terminal without Unicode: printable ASCII (32..126) as
// itself, 0 as a blank, any other byte as '?'.
char ascii_glyph(uint8_t b);

// The UTF-8 bytes of code point c (below U+10000, as every glyph above is).
std::string utf8(char32_t c);

}  // namespace con
