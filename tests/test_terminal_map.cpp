// SPDX-License-Identifier: MIT
// The terminal backend's pure mappings: glyphs, colours, placement.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "terminal/glyphs.h"
#include "terminal/draw.h"
#include "terminal/looks.h"
#include "terminal/terminfo.h"
#include "tests/tmux_harness.h"

namespace {

using con::utf8;

// Spot checks by byte value. Both sides are UTF-8 text, so a mismatch prints as the glyphs
// themselves. Byte 0 has to come out as an ordinary space, while 255 has to be U+00A0, which looks
// alike but is a different code point.
TEST(ConsoleGlyphs, BytesShowAsCodePage437)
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
        // The cast makes the trace show a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(row.b));
        EXPECT_EQ(utf8(con::cp437_glyph(row.b)), row.expected);
    }
}

// Runs through all 256 bytes for the properties that keep the screen grid intact: a glyph two
// columns wide, or of no width, would shift the rest of its row.
TEST(ConsoleGlyphs, EveryByteIsOnePrintableColumnAndNoControlCode)
{
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string old = std::setlocale(LC_CTYPE, nullptr);
    // wcwidth answers according to LC_CTYPE, and in the plain C locale it may give -1 for box
    // drawing and other glyphs past ASCII. A failed setlocale changes nothing, so leaving the test
    // here needs no restore.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char32_t g = con::cp437_glyph(static_cast<uint8_t>(b));
        // The two ranges are C0 (below 0x20) and DEL with C1 (0x7F to 0x9F). A terminal may act on
        // such codes instead of drawing them.
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g <= 0x9F)) << "control code U+" << std::hex << static_cast<uint32_t>(g);
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(g)), 1);
        // Printable ASCII has to map to itself. The range stops at 126 because 127 has a glyph of
        // its own, the house.
        if (b >= 32 && b <= 126) {
            EXPECT_EQ(static_cast<uint32_t>(g), static_cast<uint32_t>(b));
        }
        // Byte 0 is left out because it shares the space with byte 32; recording it would make 32
        // fail as a duplicate.
        if (b != 0) {
            EXPECT_TRUE(seen.insert(g).second) << "two bytes with one glyph";
        }
    }
    // The locale belongs to the whole process, so later tests would inherit the change. EXPECT
    // failures do not leave the test early, so this line is still reached after them.
    std::setlocale(LC_CTYPE, old.c_str());
}

// The fallback keeps 32 to 126 as they are, turns 0 into a space and gives a question mark for the
// other bytes in the table, line drawing (196) and accented letters (128) included.
TEST(ConsoleGlyphs, WithoutUnicodeBytesShowAsAsciiOrQuestionMark)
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
    // The sweep covers the bytes the table skips. A result with the high bit set fails whether
    // char is signed or not: it is either negative or above 126.
    for (int b = 0; b < 256; ++b) {
        const char c = con::ascii_glyph(static_cast<uint8_t>(b));
        EXPECT_TRUE(c >= 32 && c <= 126) << b;
    }
}

// The low four bits of an attribute are the foreground, the next three the background, and the top
// bit is blink: 0x6E is 14 on 6, and 0x8E is 14 on 0, blinking. The same attributes are tried at
// several colour depths to show what each depth has to give up.
TEST(ConsoleColours, AttributeLooks)
{
    using con::Colours;
    using con::Look;
    struct Row {
        const char* name;
        uint8_t attr;
        Colours colours;
        Look expected;  // fg, bg, bold, reverse, blink, blank
    };
    // With eight colours a bright foreground becomes its dark partner plus bold, so 14 turns into
    // bold 6. Dark grey (8) would become bold black, so on a black background it is light grey
    // without bold. In mono, colours are -1, bold follows the bright bit, and reverse marks a
    // black background, which leaves black on grey as the plain look.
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
        const Look got = con::look_of(row.attr, row.colours);
        // Compared field by field, so a failure names the part of the look that differs.
        EXPECT_EQ(got.fg, row.expected.fg);
        EXPECT_EQ(got.bg, row.expected.bg);
        EXPECT_EQ(got.bold, row.expected.bold);
        EXPECT_EQ(got.reverse, row.expected.reverse);
        EXPECT_EQ(got.blink, row.expected.blink);
        EXPECT_EQ(got.blank, row.expected.blank);
    }
}

// Replacement goes byte by byte: the two bytes of a UTF-8 letter give two question marks.
// Printable characters inside an escape sequence stay, so only its ESC and BEL change. Text is cut
// after 64 characters and then gets three dots, so 70 letters come out as 67 characters.
TEST(ConsoleMessages, TerminalTypeShowsOnlyPrintableAscii)
{
    struct Row {
        const char* name;
        std::string term;
        std::string expected;
    };
    const Row table[] = {
        {"plain", "xterm-256color", "xterm-256color"},
        {"escape sequence", "x\x1b]0;owned\x07y", "x?]0;owned?y"},
        {"C1 and UTF-8 bytes", "a\x9b\xc3\xa9", "a???"},
        {"DEL", "a\x7f", "a?"},
        {"too long", std::string(70, 'v'), std::string(64, 'v') + "..."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(con::term_for_message(row.term.c_str()), row.expected);
    }
}

// A terminal is refused when it is narrower than 40 columns or has fewer rows than are in use.
// Otherwise the spare space is halved, rounding down, and at most 25 rows are shown. For 81x27
// that gives column 41/2 = 20 and row 2/2 = 1; for 71x20 with 18 rows in use, column 15, row 0 and
// 20 rows.
TEST(ConsolePlacement, CentredCroppedOrTooSmall)
{
    struct Row {
        int width, height;
        int rows_in_use;
        con::Placement expected;
    };
    const Row table[] = {
        {40, 25, 25, {true, 0, 0, 25}},  {80, 25, 25, {true, 20, 0, 25}}, {80, 24, 25, {}},
        {80, 24, 24, {true, 20, 0, 24}}, {40, 24, 24, {true, 0, 0, 24}},  {41, 26, 24, {true, 0, 0, 25}},
        {100, 40, 24, {true, 30, 7, 25}}, {81, 27, 24, {true, 20, 1, 25}}, {39, 25, 24, {}},
        {40, 23, 24, {}},                {20, 10, 24, {}},                {0, 0, 24, {}},
        // Screens that draw nothing below row 18: tmux's pane in an 80x24
        // terminal, kitty's window, the fewest rows, one fewer.
        {80, 23, 18, {true, 20, 0, 23}}, {71, 20, 18, {true, 15, 0, 20}}, {40, 18, 18, {true, 0, 0, 18}},
        {40, 17, 18, {}},                {39, 18, 18, {}},                {80, 25, 18, {true, 20, 0, 25}},
        {80, 30, 18, {true, 20, 2, 25}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + ", rows in use " +
                     std::to_string(row.rows_in_use));
        // The whole Placement is compared, so a refused size must also leave the other fields at
        // their defaults.
        EXPECT_EQ(con::place(row.width, row.height, row.rows_in_use), row.expected);
    }
}

}  // namespace
