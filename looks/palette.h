// SPDX-License-Identifier: MIT
#pragma once
// The 16 colours of the DOS text palette, as red, green and blue, and where
// they stand in the xterm 256-colour palette. The screens name colours by
// their palette number (0 black, 1 blue, ... 6 brown, 7 light grey, 14
// yellow); this is the one place that says what each number looks like.
#include <array>
#include <cstdint>

namespace con {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr std::array<Rgb, 16> dos_palette = {{
    {0, 0, 0},        // 0 black
    {0, 0, 170},      // 1 blue
    {0, 170, 0},      // 2 green
    {0, 170, 170},    // 3 cyan
    {170, 0, 0},      // 4 red
    {170, 0, 170},    // 5 magenta
    {170, 85, 0},     // 6 brown
    {170, 170, 170},  // 7 light grey
    {85, 85, 85},     // 8 dark grey
    {85, 85, 255},    // 9 light blue
    {85, 255, 85},    // 10 light green
    {85, 255, 255},   // 11 light cyan
    {255, 85, 85},    // 12 light red
    {255, 85, 255},   // 13 light magenta
    {255, 255, 85},   // 14 yellow
    {255, 255, 255},  // 15 white
}};

// 0xRRGGBB, the colour number a direct-colour terminal takes.
constexpr uint32_t packed(Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// The colour of entry 16..255 of the xterm 256-colour palette: 16..231 the
// 6x6x6 cube (levels 0, 95, 135, 175, 215, 255), 232..255 the grey ramp
// (8, 18, ... 238). Entries 0..15 are the terminal's themable colours and
// have no fixed value.
Rgb xterm256_rgb(int index);

// The entry of the cube or the grey ramp nearest to c: least squared
// distance in RGB, the lower index on a tie.
int nearest_xterm256(Rgb c);

}  // namespace con
