// SPDX-License-Identifier: MIT
// The DOS palette and how its colours reach each kind of terminal.
#include <gtest/gtest.h>

#include <string>

#include "terminal/palette.h"
#include "terminal/draw.h"
#include "terminal/looks.h"

namespace {

using con::Colours;
using con::Rgb;

// Entries 16 to 231 are a 6x6x6 cube, numbered 16 + 36r + 6g + b, whose steps 0 to 5 stand for 0,
// 95, 135, 175, 215 and 255. So 130 is 16 + 36*3 + 6*1 + 0, giving (175, 95, 0). From 232 on, grey
// n is 8 + 10n, so 248 is 8 + 160 = 168.
TEST(ConsolePalette, Xterm256EntriesAreTheCubeAndTheGreyRamp)
{
    struct Row {
        int index;
        Rgb expected;
    };
    const Row table[] = {
        {16, {0, 0, 0}},        {17, {0, 0, 95}},       {21, {0, 0, 255}},     {22, {0, 95, 0}},
        {52, {95, 0, 0}},       {130, {175, 95, 0}},    {145, {175, 175, 175}}, {196, {255, 0, 0}},
        {231, {255, 255, 255}}, {232, {8, 8, 8}},       {240, {88, 88, 88}},   {248, {168, 168, 168}},
        {255, {238, 238, 238}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(con::xterm256_rgb(row.index), row.expected);
    }
}

// Nearest by squared distance in RGB. Light grey (170,170,170) is 12 from
// grey 248 (168,168,168) and 75 from cube 145 (175,175,175).
TEST(ConsolePalette, EachDosColourTakesTheNearestXterm256Entry)
{
    // In DOS order, so the position is the colour number. Dark grey (85, 85, 85) takes the ramp's
    // 240 (88, 88, 88) at distance 27, as the cube's nearest grey (95, 95, 95) is at 300.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    const char* names[16] = {"black",      "blue",        "green",      "cyan",      "red",           "magenta",
                             "brown",      "light grey",  "dark grey",  "light blue", "light green", "light cyan",
                             "light red",  "light magenta", "yellow",  "white"};
    // Left squared, since a root would not change which entry is nearest.
    auto distance = [](Rgb a, Rgb b) {
        return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    };
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(names[c]);
        const Rgb rgb = con::dos_palette[static_cast<std::size_t>(c)];
        const int got = con::nearest_xterm256(rgb);
        // The loop below compares distances only; this check also pins the index itself, and so
        // keeps it at 16 or above.
        EXPECT_EQ(got, expected[c]);
        // No entry of the cube or the ramp is nearer, and none of the
        // terminal's own 16 is taken.
        for (int i = 16; i < 256; ++i)
            EXPECT_LE(distance(con::xterm256_rgb(got), rgb), distance(con::xterm256_rgb(i), rgb)) << i;
    }
}

// DOS numbers count blue as 1, green as 2 and red as 4, with 8 for the bright half. Brown, 6,
// breaks the pattern: its green is 85, not 170. Packing puts red in the high byte: (170, 85, 0) is
// 0xAA5500.
TEST(ConsolePalette, DosColoursAsTheScreensNameThem)
{
    struct Row {
        const char* name;
        int colour;
        Rgb rgb;
        uint32_t packed;
    };
    const Row table[] = {
        {"black", 0, {0, 0, 0}, 0x000000},         {"blue", 1, {0, 0, 170}, 0x0000AA},
        {"red", 4, {170, 0, 0}, 0xAA0000},         {"brown", 6, {170, 85, 0}, 0xAA5500},
        {"light grey", 7, {170, 170, 170}, 0xAAAAAA}, {"dark grey", 8, {85, 85, 85}, 0x555555},
        {"yellow", 14, {255, 255, 85}, 0xFFFF55},  {"white", 15, {255, 255, 255}, 0xFFFFFF},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(con::dos_palette[static_cast<std::size_t>(row.colour)], row.rgb);
        EXPECT_EQ(con::packed(row.rgb), row.packed);
    }
}

// Brown and yellow, the selection screen's colours, on every kind of terminal.
TEST(ConsoleColours, ColourNumbersByKindOfTerminal)
{
    struct Row {
        const char* name;
        Colours colours;
        int brown, yellow;
    };
    // Terminals count red as 1 and blue as 4, so DOS 6 (red and green) becomes 3, and yellow adds
    // 8 for 11. The 256-colour row repeats the nearest entries tested above, and direct colour
    // takes the packed RGB value.
    const Row table[] = {
        {"mono", Colours::mono, -1, -1},
        {"eight", Colours::eight, 3, 11},  // SGR 33 and 93
        {"sixteen", Colours::sixteen, 3, 11},
        {"256 colours", Colours::palette256, 130, 227},
        {"direct colour", Colours::direct, 0xAA5500, 0xFFFF55},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(con::terminal_colour(6, row.colours), row.brown);
        EXPECT_EQ(con::terminal_colour(14, row.colours), row.yellow);
    }
}

}  // namespace
