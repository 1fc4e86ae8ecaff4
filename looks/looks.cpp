// SPDX-License-Identifier: MIT
#include "looks/looks.h"

#include <array>

#include "looks/glyphs.h"
#include "looks/palette.h"

namespace con {

int ansi_colour(int colour)
{
    // black, blue, green, cyan, red, magenta, brown, light grey
    static constexpr std::array<int, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[static_cast<std::size_t>(colour & 7)] + (colour & 8);
}

int terminal_colour(int colour, Colours colours)
{
    const Rgb rgb = dos_palette[static_cast<std::size_t>(colour & 15)];
    switch (colours) {
    case Colours::mono:
        return -1;
    case Colours::eight:
    case Colours::sixteen:
        return ansi_colour(colour);
    case Colours::palette256:
        return nearest_xterm256(rgb);
    case Colours::direct:
        return static_cast<int>(packed(rgb));
    }
    return -1;
}

Look look_of(uint8_t attr, Colours colours)
{
    int fg = attr & 15;
    const int bg = (attr >> 4) & 7;
    Look look;
    look.blink = (attr & 0x80) != 0;
    look.blank = fg == bg;
    if (colours == Colours::mono) {
        look.bold = fg >= 8;
        look.reverse = bg == 0;
        return look;
    }
    if (colours == Colours::eight) {
        look.bold = fg >= 8;
        fg &= 7;
    }
    // Black text on black is not seen anyway and shows as a black blank in
    // light grey; dark grey on black, which eight colours can only give as
    // bold black, shows light grey.
    if (fg == 0 && bg == 0) {
        fg = 7;
        look.bold = false;
    }
    look.fg = static_cast<int8_t>(fg);
    look.bg = static_cast<int8_t>(bg);
    return look;
}

TerminalLooks::TerminalLooks(Colours colours, const std::array<int, 16>& number, bool utf8) : colours_(colours)
{
    for (int a = 0; a < 256; ++a) {
        const Look look = look_of(static_cast<uint8_t>(a), colours);
        Pen& p = pens_[static_cast<std::size_t>(a)];
        p.bold = look.bold;
        p.reverse = look.reverse;
        p.blink = look.blink;
        if (look.fg >= 0) {
            p.fg = number[static_cast<std::size_t>(look.fg)];
            p.bg = number[static_cast<std::size_t>(look.bg)];
        }
        blank_[static_cast<std::size_t>(a)] = look.blank;
        const uint8_t b = static_cast<uint8_t>(a);
        glyphs_[static_cast<std::size_t>(a)] = utf8 ? con::utf8(cp437_glyph(b)) : std::string(1, ascii_glyph(b));
    }
}

}  // namespace con
