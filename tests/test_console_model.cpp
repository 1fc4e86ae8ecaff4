// SPDX-License-Identifier: MIT
// The console's screen model: every text-console call, on the model alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/keycodes.h"
#include "console/script_backend.h"

namespace {

using con::Cell;
using con::ScreenModel;

// The corners in the order con::window takes them: left, top, right, bottom, counted from 1 with
// both ends inside. So {15, 2, 27, 2} is one row of 13 cells.
struct Rect {
    int16_t l, t, r, b;
};

// A model whose every cell differs from its neighbours, so that a stray
// write anywhere shows.
void fill_pattern()
{
    con::reset();
    // The letter moves on by one for each step right or down, so cell (1, 1) is 'c' and (2, 1) is
    // 'd'. Only lower-case letters are used, while the tests write capitals, digits, blanks and
    // '!'. A written cell therefore counts as changed even where its attribute happens to match.
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x)
            con::screen().at(x, y) = {static_cast<uint8_t>('a' + (x + y) % 26), static_cast<uint8_t>((x * 7 + y) & 0x7F)};
}

// Cells of `after` that differ from `before`, as (x, y).
std::vector<std::pair<int, int>> changed(const ScreenModel& before, const ScreenModel& after)
{
    // Collected row by row and left to right, the order in which callers build the list they
    // compare with. A cell rewritten with the value it already had does not show up.
    std::vector<std::pair<int, int>> d;
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x)
            if (!(before.at(x, y) == after.at(x, y)))
                d.emplace_back(x, y);
    return d;
}

// textbackground keeps three bits of its colour (8 shows black) and the rest
// of the attribute; textcolor sets the blink bit and four colour bits and
// keeps the background.
TEST(ConsoleModel, TextbackgroundAndTextcolorSetOnlyTheirBits)
{
    struct Row {
        const char* name;
        // Both functions take one colour and act on the current attribute, so a pointer lets one
        // table serve the two.
        void (*call)(int16_t);
        uint8_t attr;
        int16_t col;
        uint8_t expected;
    };
    // Blink and text stay: 0x9C without its background bits is 0x8C, and colour 4 adds 0x40,
    // giving 0xCC. For textcolor, 0x60 with colour 0x8E keeps background 0x60 and takes blink and
    // yellow, giving 0xEE.
    const Row table[] = {
        {"textbackground: 8 shows black", con::textbackground, 0x6E, 8, 0x0E},
        {"textbackground: brown", con::textbackground, 0x0E, 6, 0x6E},
        {"textbackground: 15 keeps only 7", con::textbackground, 0x0E, 15, 0x7E},
        {"textbackground: blink and text stay", con::textbackground, 0x9C, 4, 0xCC},
        {"textbackground: 0 clears the background", con::textbackground, 0x7F, 0, 0x0F},
        {"textbackground: high bits of the argument dropped", con::textbackground, 0x01, 0x7F1, 0x11},
        {"textcolor: yellow on brown", con::textcolor, 0x60, 14, 0x6E},
        {"textcolor: background stays", con::textcolor, 0x47, 1, 0x41},
        {"textcolor: old blink goes", con::textcolor, 0xE7, 2, 0x62},
        {"textcolor: blink from the colour", con::textcolor, 0x60, 0x8E, 0xEE},
        {"textcolor: bits 4..6 of the colour dropped", con::textcolor, 0x10, 0x7F, 0x1F},
        {"textcolor: bits above 7 dropped", con::textcolor, 0x20, 0x103, 0x23},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        con::reset();
        // Set directly rather than through the calls under test, so that a row can start from any
        // byte, blink bit included.
        con::screen().attr = row.attr;
        row.call(row.col);
        EXPECT_EQ(con::screen().attr, row.expected);
    }
}

TEST(ConsoleModel, ClrscrFillsTheWindowOnlyInTheCurrentAttribute)
{
    struct Row {
        const char* name;
        Rect w;
        int16_t bg, fg;
        uint8_t expected_attr;
    };
    // The attribute is background * 16 + text: 7 and 14 give 0x7E. Background 8 loses its high bit
    // and leaves 0x0E.
    const Row table[] = {
        {"background 8 is black", {1, 1, 40, 25}, 8, 14, 0x0E},
        {"one-row name cell", {15, 2, 27, 2}, 7, 14, 0x7E},
        {"pane", {6, 6, 19, 15}, 1, 14, 0x1E},
        {"single cell in the corner", {40, 25, 40, 25}, 4, 0, 0x40},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        fill_pattern();
        const ScreenModel before = con::screen();
        con::window(row.w.l, row.w.t, row.w.r, row.w.b);
        con::textbackground(row.bg);
        con::textcolor(row.fg);
        // Takes the cursor off the top-left corner, so that the check at the end shows clrscr
        // bringing it back. In the one-cell window column 2 lies outside and the move is ignored.
        con::gotoxy(2, 1);
        con::clrscr();
        const ScreenModel& m = con::screen();
        for (int y = 1; y <= con::rows; ++y)
            for (int x = 1; x <= con::cols; ++x) {
                // Screen coordinates, with both edges of the window inside. Cells outside must
                // still equal the copy taken before the window was set.
                const bool inside = x >= row.w.l && x <= row.w.r && y >= row.w.t && y <= row.w.b;
                if (inside)
                    ASSERT_EQ(m.at(x, y), (Cell{' ', row.expected_attr})) << x << "," << y;
                else
                    ASSERT_EQ(m.at(x, y), before.at(x, y)) << x << "," << y;
            }
        EXPECT_EQ(m.cx, row.w.l);
        EXPECT_EQ(m.cy, row.w.t);
    }
}

// Text that fills the last column must neither wrap nor scroll, and must leave the cursor beyond
// that column. If the cursor stayed on it, clreol would blank the letter just written.
TEST(ConsoleModel, CprintfToTheLastColumnThenClreolChangesNothingElse)
{
    struct Row {
        const char* name;
        Rect w;
        int16_t x, y;  // within the window
        const char* text;
    };
    const Row table[] = {
        {"14-letter name in a pane row", {6, 6, 19, 15}, 1, 3, "ABCDEFGHIJKLMN"},
        {"on the pane's bottom row", {24, 6, 37, 15}, 1, 10, "ABCDEFGHIJKLMN"},
        {"on the screen's bottom row", {1, 1, 40, 25}, 36, 25, "WXYZ!"},
        {"one-row window, last cell", {24, 18, 36, 18}, 13, 1, "E"},
        {"bottom-right corner of the screen", {30, 20, 40, 25}, 11, 6, "Q"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        fill_pattern();
        con::window(row.w.l, row.w.t, row.w.r, row.w.b);
        con::textbackground(3);
        con::textcolor(14);
        con::gotoxy(row.x, row.y);
        // Copied after the window, colours and cursor are set, so that the comparison holds only
        // what cprintf and clreol do.
        const ScreenModel before = con::screen();
        con::cprintf(row.text);
        con::clreol();
        const ScreenModel& m = con::screen();
        const int n = static_cast<int>(std::string(row.text).size());
        // Window positions count from 1, hence the - 1: column 1, row 3 of the pane at (6, 6) is
        // screen cell (6, 8). Fourteen letters from there end in column 19, the pane's right edge.
        const int sx = row.w.l + row.x - 1, sy = row.w.t + row.y - 1;
        // Guards the table itself: with a shorter text clreol would rightly clear the rest of the
        // row, and the expected list would be wrong.
        ASSERT_EQ(sx + n - 1, row.w.r) << "the row must end in the window's last column";
        std::vector<std::pair<int, int>> expected;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(m.at(sx + i, sy), (Cell{static_cast<uint8_t>(row.text[i]), 0x3E}));
            expected.emplace_back(sx + i, sy);
        }
        // Comparing whole lists catches a missing cell as well as a stray one, such as a scrolled
        // row or a cleared neighbour.
        EXPECT_EQ(changed(before, m), expected);
        EXPECT_EQ(m.cy, sy) << "the cursor stays on the row";
    }
}

TEST(ConsoleModel, CprintfIsCutAtTheWindowEdge)
{
    struct Row {
        const char* name;
        Rect w;
        int16_t x;
        const char* text;
        int shown;
    };
    // The number shown is the smaller of the text's length and the room left. From column 10 of
    // the window 15..27 the text starts at screen column 24, which leaves 27 - 24 + 1 = 4 cells.
    const Row table[] = {
        {"one too long", {6, 6, 19, 15}, 1, "ABCDEFGHIJKLMNO", 14},
        {"from the middle", {15, 2, 27, 2}, 10, "123456789", 4},
        {"whole-screen window", {1, 1, 40, 25}, 38, "LONG TEXT", 3},
        {"short text is whole", {24, 18, 36, 18}, 1, "     END", 8},
        {"empty text", {24, 18, 36, 18}, 1, "", 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        fill_pattern();
        con::window(row.w.l, row.w.t, row.w.r, row.w.b);
        con::gotoxy(row.x, 1);
        const ScreenModel before = con::screen();
        con::cprintf(row.text);
        const ScreenModel& m = con::screen();
        const int sx = row.w.l + row.x - 1;
        EXPECT_EQ(m.text(sx, row.w.t, row.shown), std::string(row.text).substr(0, row.shown));
        EXPECT_EQ(static_cast<int>(changed(before, m).size()), row.shown);
        // Also holds for cut text: 14 letters from column 6 leave the cursor at 20, one past the
        // window's edge at 19.
        EXPECT_EQ(m.cx, sx + row.shown);
        EXPECT_EQ(m.cy, row.w.t);
    }
}

TEST(ConsoleModel, PlainOutputTakesTheColoursOfTheCellsAndIsNotBoundByTheWindow)
{
    struct Row {
        const char* name;
        Rect w;
        const char* text;
        int shown;  // cells written, from the window's top-left
    };
    // The window gives only the starting point. From column 35 there are 40 - 35 + 1 = 6 cells to
    // the screen's edge, though the window ends at 37.
    const Row table[] = {
        {"into a value cell", {15, 4, 20, 4}, "12345", 5},
        {"past the window's edge", {15, 2, 27, 2}, "ABCDEFGHIJKLMN", 14},
        {"cut only at the screen's edge", {35, 3, 37, 3}, "ABCDEFGHIJ", 6},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        fill_pattern();
        con::window(row.w.l, row.w.t, row.w.r, row.w.b);
        con::textbackground(7);
        con::textcolor(14);
        con::clrscr();
        // Other colours after the clear do not reach plain output.
        con::textbackground(2);
        con::textcolor(5);
        // Copied after the clear, so that the cells blanked by clrscr do not count as changes made
        // by the plain output.
        const ScreenModel before = con::screen();
        con::plain(row.text);
        const ScreenModel& m = con::screen();
        EXPECT_EQ(m.text(row.w.l, row.w.t, row.shown), std::string(row.text).substr(0, row.shown));
        for (int i = 0; i < row.shown; ++i)
            EXPECT_EQ(m.at(row.w.l + i, row.w.t).attr, before.at(row.w.l + i, row.w.t).attr);
        // This is the colour of the clear, background 7 and text 14. The current attribute by now
        // is 0x25, which would show here if plain used it.
        EXPECT_EQ(m.at(row.w.l, row.w.t).attr, 0x7E);
        EXPECT_EQ(static_cast<int>(changed(before, m).size()), row.shown);
        EXPECT_EQ(m.cx, row.w.l + row.shown);
    }
}

TEST(ConsoleModel, PlainNumbersAreDecimalWithSignUnpadded)
{
    struct Row {
        int32_t n;
        const char* text;
    };
    // The lowest value is written as a subtraction because 2147483648 does not fit an int, so the
    // literal would have a wider type.
    const Row table[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {44, "44"}, {99999, "99999"},
        {-32768, "-32768"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.text);
        // Needed besides the clrscr below, which reaches only columns 15 to 20. The longest number
        // takes 11 cells, up to column 25, and the blank checked after it is in column 26.
        con::reset();
        con::window(15, 4, 20, 4);
        con::clrscr();
        con::plain(row.n);
        const int len = static_cast<int>(std::string(row.text).size());
        // Reads one cell more than the number has, so that a trailing digit or sign would show.
        EXPECT_EQ(con::screen().text(15, 4, len + 1), std::string(row.text) + " ");
        EXPECT_EQ(con::screen().cx, 15 + len);
    }
}

TEST(ConsoleModel, WindowAndGotoxyCountFromTheWindowsTopLeft)
{
    struct Row {
        const char* name;
        Rect w;
        int16_t x, y;
        int cx, cy;  // screen position after gotoxy
    };
    // In the window 15..27, column 13 is 15 + 13 - 1 = 27, the last one. Column 14 would be 28, so
    // the call does nothing and the cursor stays where window put it.
    const Row table[] = {
        {"top-left", {15, 2, 27, 2}, 1, 1, 15, 2},
        {"last column", {15, 2, 27, 2}, 13, 1, 27, 2},
        {"past the right edge is ignored", {15, 2, 27, 2}, 14, 1, 15, 2},
        {"below the window is ignored", {15, 2, 27, 2}, 1, 2, 15, 2},
        {"column 0 is ignored", {6, 6, 19, 15}, 0, 3, 6, 6},
        {"pane row 10", {6, 6, 19, 15}, 1, 10, 6, 15},
        {"whole screen", {1, 1, 40, 25}, 3, 2, 3, 2},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        con::reset();
        con::window(row.w.l, row.w.t, row.w.r, row.w.b);
        EXPECT_EQ(con::screen().cx, row.w.l);
        EXPECT_EQ(con::screen().cy, row.w.t);
        con::gotoxy(row.x, row.y);
        EXPECT_EQ(con::screen().cx, row.cx);
        EXPECT_EQ(con::screen().cy, row.cy);
    }
}

TEST(ConsoleModel, WindowThatDoesNotFitIsIgnored)
{
    // Each entry breaks one rule: left or top below 1, right above 40, bottom above 25, right
    // before left, bottom above top.
    const Rect table[] = {{0, 1, 40, 25}, {1, 0, 40, 25}, {1, 1, 41, 25}, {1, 1, 40, 26}, {10, 5, 9, 5}, {10, 5, 10, 4}};
    for (const Rect& w : table) {
        SCOPED_TRACE(std::to_string(w.l) + "," + std::to_string(w.t) + "," + std::to_string(w.r) + "," +
                     std::to_string(w.b));
        con::reset();
        con::window(15, 2, 27, 2);
        con::gotoxy(3, 1);
        con::window(w.l, w.t, w.r, w.b);
        const ScreenModel& m = con::screen();
        EXPECT_EQ(m.left, 15);
        EXPECT_EQ(m.right, 27);
        EXPECT_EQ(m.top, 2);
        EXPECT_EQ(m.bottom, 2);
        // 15 + 3 - 1: a refused window does not even move the cursor to the corner, as an accepted
        // one does.
        EXPECT_EQ(m.cx, 17);
    }
}

TEST(ConsoleModel, TextmodeClearsResetsAndGivesTheTerminalBackOnMode3)
{
    struct Row {
        int16_t mode;
        int restores;
    };
    const Row table[] = {{1, 0}, {3, 1}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.mode);
        fill_pattern();
        con::ScriptBackend b({});
        con::use_backend(&b);
        // Window, colour and cursor are all moved away from their defaults first, so that the
        // checks below cannot pass unless textmode sets them back.
        con::window(6, 6, 19, 15);
        con::textbackground(4);
        con::_setcursortype(0);
        con::textmode(row.mode);
        const ScreenModel& m = con::screen();
        EXPECT_EQ(m.mode, row.mode);
        EXPECT_EQ(m.at(1, 1), (Cell{' ', 0x07}));
        EXPECT_EQ(m.at(40, 25), (Cell{' ', 0x07}));
        EXPECT_EQ(m.left, 1);
        EXPECT_EQ(m.bottom, 25);
        EXPECT_EQ(m.attr, 0x07);
        EXPECT_TRUE(m.cursor_visible);
        EXPECT_EQ(b.restores, row.restores);
        // The backend lives only for this pass of the loop, so the console must let go of it
        // before it is destroyed.
        con::use_backend(nullptr);
    }
}

TEST(ConsoleModel, GetchSplitsExtendedKeysIntoZeroAndScanCode)
{
    struct Row {
        const char* name;
        std::vector<int16_t> keys;
        std::vector<int16_t> reads;
    };
    // An extended key costs two reads, first 0 and then its scan code. Shift-Tab and Enter are
    // thus two keys but three reads: 0, 0x0F, 13.
    const Row table[] = {
        {"ordinary keys", {'a', 13, 9, 8, 3}, {'a', 13, 9, 8, 3}},
        {"Up", {con::key_up}, {0, 0x48}},
        {"Shift-Tab then Enter", {con::key_shift_tab, con::key_enter}, {0, 0x0F, 13}},
        {"PgUp, PgDn, Down", {con::key_pgup, con::key_pgdn, con::key_down}, {0, 0x49, 0, 0x51, 0, 0x50}},
        {"F10 and Del", {con::key_f(10), con::key_delete}, {0, 0x44, 0, 0x53}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        con::reset();
        con::ScriptBackend b(row.keys);
        con::use_backend(&b);
        std::vector<int16_t> got;
        for (std::size_t i = 0; i < row.reads.size(); ++i)
            got.push_back(con::getch());
        EXPECT_EQ(got, row.reads);
        // The scan code's read does not reach the backend: one read per key.
        EXPECT_EQ(b.snapshots.size(), row.keys.size());
        EXPECT_EQ(b.keys_left(), 0u);
        // With the script used up, a further read must throw, which also shows that no scan code
        // is still waiting.
        EXPECT_THROW(con::getch(), con::ScriptExhausted);
        con::use_backend(nullptr);
    }
}

TEST(ConsoleModel, GetchWithoutBackendFails)
{
    con::reset();
    // The backend is shared by the whole program, so it is removed here whatever ran before.
    con::use_backend(nullptr);
    EXPECT_THROW(con::getch(), std::logic_error);
}

TEST(ConsoleModel, SnapshotIsTheScreenAtTheKeyRead)
{
    con::reset();
    con::ScriptBackend b({'x', 'y'});
    con::use_backend(&b);
    con::cprintf("ONE");
    con::getch();
    // TWO goes over the same cells as ONE. The first snapshot can still read ONE afterwards only
    // if it is a copy and not a view of the live screen.
    con::gotoxy(1, 1);
    con::cprintf("TWO");
    con::getch();
    ASSERT_EQ(b.snapshots.size(), 2u);
    EXPECT_EQ(b.snapshots[0].text(1, 1, 3), "ONE");
    EXPECT_EQ(b.snapshots[1].text(1, 1, 3), "TWO");
    con::use_backend(nullptr);
}

}  // namespace
