// SPDX-License-Identifier: MIT
#pragma once
// How a cell's attribute byte shows on a terminal of a given kind: which of
// the DOS colours it is drawn in, or bold and reverse video where the
// terminal has fewer colours. Pure: no terminal description and no system
// call, so that any front end can use it.
#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace con {

// How cell colours reach the terminal.
enum class Colours {
    mono,        // no colours: black backgrounds (every highlight) as reverse video
    eight,       // 8 colours: bright foregrounds as bold
    sixteen,     // the terminal's 16 colours, whatever its palette makes of them
    palette256,  // each colour as the nearest entry of the xterm 256-colour palette
    direct,      // each colour as its exact RGB
};

// The terminal's own colour number (as setaf counts: 0 black, 1 red, 2
// green, 3 yellow, 4 blue, ..., 8 to 15 the bright ones) of palette entry
// `colour` (0..15); the DOS order of the first eight differs (red and blue,
// brown and cyan trade places).
int ansi_colour(int colour);

// The colour number a terminal of kind `colours` is sent for palette entry
// `colour` (0..15): as ansi_colour on 8 and 16 colours, the nearest xterm
// 256-colour entry (nearest_xterm256) on 256, the packed RGB on direct
// colour. Mono has none (-1).
int terminal_colour(int colour, Colours colours);

// How one attribute byte shows: its text and background colours as palette
// entries (-1 on mono), and the attributes that stand in for what the
// terminal cannot show.
struct Look {
    int8_t fg = -1, bg = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool blank = false;  // text colour equals background: the character is not seen
    bool operator==(const Look&) const = default;
};
Look look_of(uint8_t attr, Colours colours);

// What a character is drawn with on the terminal.
struct Pen {
    int fg = -1, bg = -1;  // colour numbers as the terminal is sent them; -1 the terminal's own
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const Pen&) const = default;
};

// How every cell shows on one terminal, worked out once for the 256
// attribute bytes and the 256 characters: its pen, and its glyph (UTF-8 on
// a terminal that shows Unicode, else ASCII).
class TerminalLooks {
public:
    TerminalLooks() : TerminalLooks(Colours::mono, {}, false) {}
    // `number`: the colour number the terminal is sent for each palette
    // entry (as terminal_colour gives it, or as the terminal's description
    // says it).
    TerminalLooks(Colours colours, const std::array<int, 16>& number, bool utf8);

    Colours colours() const { return colours_; }
    const Pen& pen_of(Cell c) const { return pens_[c.attr]; }
    // A cell whose text colour is its background shows a blank.
    const std::string& glyph_of(Cell c) const { return blank_[c.attr] ? glyphs_[' '] : glyphs_[c.ch]; }

private:
    Colours colours_;
    std::array<Pen, 256> pens_;
    std::array<bool, 256> blank_;
    std::array<std::string, 256> glyphs_;
};

}  // namespace con
