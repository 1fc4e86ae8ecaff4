// SPDX-License-Identifier: MIT
// How a cell shows (looks/): the glyph of every byte, the look of every
// attribute byte on each kind of terminal, the DOS palette and the colour
// numbers each kind of terminal is sent.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "looks/glyphs.h"
#include "looks/looks.h"
#include "looks/palette.h"

namespace {

using con::Colours;
using con::Rgb;
using con::utf8;

// Samples the glyph table against UTF-8 literals. Byte 0 shows as an ordinary space, like byte 32,
// but byte 255 as the no-break space U+00A0, a difference the next test relies on.
TEST(LooksGlyphs, BytesShowAsCodePage437)
{
    struct Row {
        uint8_t b;
        const char* expected;  // UTF-8
    };
    const Row table[] = {
        {0, " "},     {1, "☺"},   {2, "☻"},   {3, "♥"},   {7, "•"},   {8, "◘"},   {9, "○"},
        {10, "◙"},    {13, "♪"},  {16, "►"},  {19, "‼"},  {21, "§"},  {27, "←"},  {31, "▼"},
        {32, " "},    {48, "0"},  {65, "A"},  {92, "\\"}, {126, "~"}, {127, "⌂"}, {128, "Ç"},
        {142, "Ä"},   {155, "¢"}, {158, "₧"}, {159, "ƒ"}, {168, "¿"}, {176, "░"}, {179, "│"},
        {186, "║"},   {196, "─"}, {201, "╔"}, {206, "╬"}, {219, "█"}, {223, "▀"}, {224, "α"},
        {225, "ß"},   {227, "π"}, {230, "µ"}, {236, "∞"}, {248, "°"}, {250, "·"}, {253, "²"},
        {254, "■"},   {255, "\u00A0"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(static_cast<int>(row.b));
        EXPECT_EQ(utf8(con::cp437_glyph(row.b)), row.expected);
    }
}

TEST(LooksGlyphs, EveryByteIsOnePrintableColumnAndNoControlCode)
{
    // A null locale only asks for the current one. The name is copied into a string because the
    // next setlocale call may overwrite the buffer it points to.
    const std::string old = std::setlocale(LC_CTYPE, nullptr);
    // wcwidth answers by LC_CTYPE, so a UTF-8 locale must be set before the loop measures glyphs
    // outside ASCII. If it cannot be set, the test ends here with the locale unchanged.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char32_t g = con::cp437_glyph(static_cast<uint8_t>(b));
        // Covers the control codes below 0x20, DEL and 0x80 to 0x9F, which a terminal may act on
        // instead of drawing. U+00A0, the glyph of byte 255, lies just past the range.
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g <= 0x9F)) << "control code U+" << std::hex << static_cast<uint32_t>(g);
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(g)), 1);
        if (b >= 32 && b <= 126) {
            EXPECT_EQ(static_cast<uint32_t>(g), static_cast<uint32_t>(b));
        }
        // Byte 0 is left out because it shares the space with byte 32. The other 255 bytes must
        // differ, and insert reports false in second when a glyph is already in the set.
        if (b != 0) {
            EXPECT_TRUE(seen.insert(g).second) << "two bytes with one glyph";
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // EXPECT checks in the loop do not return early, so this line is reached even when they fail.
    std::setlocale(LC_CTYPE, old.c_str());
}

TEST(LooksGlyphs, WithoutUnicodeBytesShowAsAsciiOrQuestionMark)
{
    struct Row {
        uint8_t b;
        char expected;
    };
    const Row table[] = {
        {0, ' '},   {1, '?'},   {7, '?'},   {9, '?'},   {10, '?'},  {13, '?'},  {27, '?'},
        {31, '?'},  {32, ' '},  {'A', 'A'}, {'z', 'z'}, {'~', '~'}, {127, '?'}, {128, '?'},
        {155, '?'}, {160, '?'}, {196, '?'}, {255, '?'},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(static_cast<int>(row.b));
        EXPECT_EQ(con::ascii_glyph(row.b), row.expected);
    }
    // The table above samples exact answers; this loop holds all 256 bytes to printable ASCII, so
    // no byte can come out as a control code or a byte above 126.
    for (int b = 0; b < 256; ++b) {
        const char c = con::ascii_glyph(static_cast<uint8_t>(b));
        EXPECT_TRUE(c >= 32 && c <= 126) << b;
    }
}

TEST(Looks, EachAttributeByteOnEachKindOfTerminal)
{
    using con::Look;
    struct Row {
        const char* name;
        uint8_t attr;
        Colours colours;
        Look expected;  // fg, bg, bold, reverse, blink, blank
    };
    // The low four bits are the foreground, the next three the background and the top bit blink:
    // 0x8E is 14 on 0, blinking. With eight colours a foreground above 7 loses 8 and turns bold,
    // so 14 becomes bold 6; dark grey on black would be 0 on 0 and becomes 7 instead. Blank is
    // judged on the attribute's own colours: 0x6E with eight colours ends as 6 on 6 and is still
    // drawn. Mono has no colours, hence -1, and reverses text on a black background.
    const Row table[] = {
        {"16: yellow on brown", 0x6E, Colours::sixteen, {14, 6, false, false, false, false}},
        {"16: white on blue", 0x1F, Colours::sixteen, {15, 1, false, false, false, false}},
        {"16: grey on black", 0x07, Colours::sixteen, {7, 0, false, false, false, false}},
        {"16: dark grey on black", 0x08, Colours::sixteen, {8, 0, false, false, false, false}},
        {"16: black on grey", 0x70, Colours::sixteen, {0, 7, false, false, false, false}},
        {"16: black on black is a blank in light grey", 0x00, Colours::sixteen, {7, 0, false, false, false, true}},
        {"16: red on red is a blank", 0x44, Colours::sixteen, {4, 4, false, false, false, true}},
        {"16: blink", 0x8E, Colours::sixteen, {14, 0, false, false, true, false}},
        {"256: yellow on brown", 0x6E, Colours::palette256, {14, 6, false, false, false, false}},
        {"256: black on black is a blank", 0x00, Colours::palette256, {7, 0, false, false, false, true}},
        {"direct: yellow on brown", 0x6E, Colours::direct, {14, 6, false, false, false, false}},
        {"direct: dark grey on black, never bold", 0x08, Colours::direct, {8, 0, false, false, false, false}},
        {"8: yellow is bold brown", 0x6E, Colours::eight, {6, 6, true, false, false, false}},
        {"8: white on blue", 0x1F, Colours::eight, {7, 1, true, false, false, false}},
        {"8: grey on blue", 0x17, Colours::eight, {7, 1, false, false, false, false}},
        {"8: dark grey on black is light grey", 0x08, Colours::eight, {7, 0, false, false, false, false}},
        {"8: dark grey on red", 0x48, Colours::eight, {0, 4, true, false, false, false}},
        {"8: black on black is a blank", 0x00, Colours::eight, {7, 0, false, false, false, true}},
        {"mono: yellow on brown", 0x6E, Colours::mono, {-1, -1, true, false, false, false}},
        {"mono: highlight on black", 0x0E, Colours::mono, {-1, -1, true, true, false, false}},
        {"mono: grey on black", 0x07, Colours::mono, {-1, -1, false, true, false, false}},
        {"mono: black on grey", 0x70, Colours::mono, {-1, -1, false, false, false, false}},
        {"mono: blink", 0xF0, Colours::mono, {-1, -1, false, false, true, false}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The fields are compared one by one so that a failure names the field that differs.
        const Look got = con::look_of(row.attr, row.colours);
        EXPECT_EQ(got.fg, row.expected.fg);
        EXPECT_EQ(got.bg, row.expected.bg);
        EXPECT_EQ(got.bold, row.expected.bold);
        EXPECT_EQ(got.reverse, row.expected.reverse);
        EXPECT_EQ(got.blink, row.expected.blink);
        EXPECT_EQ(got.blank, row.expected.blank);
    }
}

TEST(LooksPalette, Xterm256EntriesAreTheCubeAndTheGreyRamp)
{
    struct Row {
        int index;
        Rgb expected;
    };
    // From 16 to 231 the index is 16 + 36r + 6g + b with steps 0 to 5 standing for 0, 95, 135,
    // 175, 215 and 255: 130 is 16 + 36*3 + 6*1, so (175,95,0). From 232 on, each grey is 8 + 10 *
    // (index - 232), so 248 gives 168.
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
TEST(LooksPalette, EachDosColourTakesTheNearestXterm256Entry)
{
    // In DOS colour order, like the names below. Brown (170,85,0) takes 130, (175,95,0), at 25 +
    // 100 = 125.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    const char* names[16] = {"black",      "blue",        "green",      "cyan",      "red",           "magenta",
                             "brown",      "light grey",  "dark grey",  "light blue", "light green", "light cyan",
                             "light red",  "light magenta", "yellow",  "white"};
    // The square root is left out because it would not change which entry is nearest, and whole
    // numbers compare exactly.
    auto distance = [](Rgb a, Rgb b) {
        return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    };
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(names[c]);
        const Rgb rgb = con::dos_palette[static_cast<std::size_t>(c)];
        const int got = con::nearest_xterm256(rgb);
        // The loop below would accept any of several equally near entries; this check pins the
        // exact one.
        EXPECT_EQ(got, expected[c]);
        // No entry of the cube or the ramp is nearer, and none of the
        // terminal's own 16 is taken.
        for (int i = 16; i < 256; ++i)
            EXPECT_LE(distance(con::xterm256_rgb(got), rgb), distance(con::xterm256_rgb(i), rgb)) << i;
    }
}

// Brown and yellow, the selection screen's colours, on every kind of terminal.
TEST(Looks, ColourNumbersByKindOfTerminal)
{
    struct Row {
        const char* name;
        Colours colours;
        int brown, yellow;
    };
    // DOS and terminal numbering swap the red and blue bits, so brown goes from 6 (binary 110) to
    // 3 (011), and yellow from 14 to 8 + 3 = 11. Direct colour packs the palette entry as red,
    // green, blue: (170,85,0) is 0xAA5500.
    const Row table[] = {
        {"mono", Colours::mono, -1, -1},
        {"eight", Colours::eight, 3, 11},  // SGR 33 and 93
        {"sixteen", Colours::sixteen, 3, 11},
        {"256 colours", Colours::palette256, 130, 227},
        {"direct colour", Colours::direct, 0xAA5500, 0xFFFF55},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // 6 and 14 are DOS colour numbers, the same numbering look_of gives in fg and bg.
        EXPECT_EQ(con::terminal_colour(6, row.colours), row.brown);
        EXPECT_EQ(con::terminal_colour(14, row.colours), row.yellow);
    }
}

}  // namespace
