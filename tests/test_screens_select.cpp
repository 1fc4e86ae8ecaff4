// SPDX-License-Identifier: MIT
// The selection screen: its layout and colours, focus, the scrolling of both
// panes, keys without a meaning, the redraw after an edit, and leaving on END.
#include "tests/test_screens.h"

using namespace screens_test;

namespace {

// The whole screen as the selection screen should draw it for the given
// state, cell by cell, from the records' current names.
con::ScreenModel expected_screen(int p1, int s1, int p2, int s2, int focus)
{
    // Only the cells are filled in. Mode and cursor keep their default values, so a test that
    // cares about those checks them itself and leaves the cells to same_cells.
    con::ScreenModel m;
    // Every cell starts as a background blank, so whatever the calls below do not cover is still
    // checked: a stray character between the panes or under END counts as a difference.
    for (auto& c : m.cells)
        c = {' ', yellow_on(dos::brown)};
    // Writes one cell per byte and neither wraps nor interprets anything, so control codes in a
    // name are expected on the screen as they stand.
    auto put = [&m](int x, int y, const std::string& t, uint8_t attr) {
        for (std::size_t i = 0; i < t.size(); ++i)
            m.at(x + static_cast<int>(i), y) = {static_cast<uint8_t>(t[i]), attr};
    };
    put(3, 2, "TOLVERANDIX BASIC SET EDITOR       ", yellow_on(dos::brown));
    put(6, 5, "AMERICAN          SOVIET    ", yellow_on(dos::brown));
    for (int r = 1; r <= 10; ++r) {
        // The American list leaves out record 17, so rows that would reach it or go beyond it show
        // the next index. With s1 = 8, row 9 gives 16 and row 10 gives 17, which becomes 18; with
        // s1 = 10, row 10 gives 19, which becomes 20.
        const int a = s1 + r - 1 <= 16 ? s1 + r - 1 : s1 + r;
        // The row within the pane is black only while this pane has the focus; otherwise it has
        // the pane's own colour, though p1 or p2 still remembers it. Padding to 14 makes the
        // colour span the full width and covers leftovers of a longer name. Pane row 1 is screen
        // row 6.
        put(6, 5 + r, padded(name_of(a), 14), yellow_on(r == p1 && focus == 1 ? dos::black : dos::blue));
        // The Soviet records run on without a gap, so the index is plain offset plus row: s2 = 31
        // and row 3 give record 33.
        put(24, 5 + r, padded(name_of(s2 + r - 1), 14), yellow_on(r == p2 && focus == 2 ? dos::black : dos::red));
    }
    put(24, 18, "     END     ", yellow_on(focus == 3 ? dos::black : dos::light_grey));
    return m;
}

::testing::AssertionResult same_cells(const con::ScreenModel& got, const con::ScreenModel& want)
{
    // Coordinates start at 1. The search goes row by row and stops at the first difference, so a
    // failure names the topmost, leftmost wrong cell with both its character and its attribute.
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x)
            if (!(got.at(x, y) == want.at(x, y)))
                return ::testing::AssertionFailure()
                       << "cell (" << x << "," << y << ") is '" << got.at(x, y).ch << "'/0x" << std::hex
                       << int(got.at(x, y).attr) << ", expected '" << want.at(x, y).ch << "'/0x"
                       << int(want.at(x, y).attr);
    return ::testing::AssertionSuccess();
}

std::vector<int> range(int from, int to)
{
    // Both ends are included: range(21, 30) holds ten indices, one for each row of a pane. It
    // would be empty if from were greater than to.
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

}  // namespace

TEST(SelectionScreen, StartsWithTitleHeadingsBothPanesAndEndInTheirColours)
{
    fresh();
    ScreenRun r(displ, {});
    ASSERT_FALSE(r.finished);
    // With no keys supplied, the run stops at the first request for one. That request is counted
    // too and has its snapshot, so an unfinished run has one read more than it was given keys.
    ASSERT_EQ(r.reads(), 1u);
    const con::ScreenModel& m = r.snap(0);
    EXPECT_EQ(m.mode, 1);
    EXPECT_FALSE(m.cursor_visible);
    EXPECT_TRUE(same_cells(m, expected_screen(1, 0, 1, 21, 1)));

    // These rows spell out text, position and attribute literally instead of going through
    // expected_screen, so a wrong constant in that helper cannot agree with an equally wrong
    // screen unnoticed.
    struct Row {
        const char* what;
        int x, y;
        std::string text;
        uint8_t attr;
    };
    const std::vector<Row> rows = {
        {"title", 3, 2, "TOLVERANDIX BASIC SET EDITOR       ", yellow_on(dos::brown)},
        {"headings", 6, 5, "AMERICAN          SOVIET    ", yellow_on(dos::brown)},
        {"American row 1 highlighted", 6, 6, padded("REC00", 14), yellow_on(dos::black)},
        {"American row 2", 6, 7, padded("REC01", 14), yellow_on(dos::blue)},
        {"American row 10", 6, 15, padded("REC09", 14), yellow_on(dos::blue)},
        {"Soviet row 1 not highlighted", 24, 6, padded("REC21", 14), yellow_on(dos::red)},
        {"Soviet row 10", 24, 15, padded("REC30", 14), yellow_on(dos::red)},
        {"END button", 24, 18, "     END     ", yellow_on(dos::light_grey)},
        {"gap between the panes", 20, 10, "    ", yellow_on(dos::brown)},
        {"left of END", 1, 18, std::string(23, ' '), yellow_on(dos::brown)},
        {"bottom row", 1, 25, std::string(40, ' '), yellow_on(dos::brown)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(m.text(row.x, row.y, static_cast<int>(row.text.size())), row.text);
        EXPECT_TRUE(all_attr(m, row.x, row.y, static_cast<int>(row.text.size()), row.attr));
    }
    EXPECT_EQ(st, 0);  // no key has been read yet
}

TEST(SelectionScreen, TabAndShiftTabMoveTheFocusAndOnlyTheFocusedPaneShowsItsHighlight)
{
    struct Row {
        const char* what;
        Keys keys;
        int focus;
        int american_row, soviet_row;  // highlighted row shown, 0 for none
        uint8_t end_attr;
    };
    // Tab goes round 1, 2, 3 and back to 1, and Shift-Tab goes the other way. The last two rows
    // leave a pane with its highlight moved and return to it: two Downs and three Tabs come back
    // to American row 3, not row 1.
    const std::vector<Row> rows = {
        {"start", {}, 1, 1, 0, yellow_on(dos::light_grey)},
        {"Tab to the Soviet pane", {key_tab}, 2, 0, 1, yellow_on(dos::light_grey)},
        {"Tab twice to END", {key_tab, key_tab}, 3, 0, 0, yellow_on(dos::black)},
        {"Tab from END to the American pane", {key_tab, key_tab, key_tab}, 1, 1, 0, yellow_on(dos::light_grey)},
        {"Shift-Tab from the American pane to END", {key_shift_tab}, 3, 0, 0, yellow_on(dos::black)},
        {"Shift-Tab from END to the Soviet pane", {key_shift_tab, key_shift_tab}, 2, 0, 1, yellow_on(dos::light_grey)},
        {"Shift-Tab from the Soviet pane back", {key_tab, key_shift_tab}, 1, 1, 0, yellow_on(dos::light_grey)},
        {"American highlight kept while away", {key_down, key_down, key_tab, key_tab, key_tab}, 1, 3, 0,
         yellow_on(dos::light_grey)},
        {"Soviet highlight kept while away", {key_tab, key_down, key_shift_tab, key_tab}, 2, 0, 2, yellow_on(dos::light_grey)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        ScreenRun r(displ, row.keys);
        ASSERT_FALSE(r.finished);
        EXPECT_EQ(win, row.focus);
        // The last snapshot is the screen at the request that found no key left, so it shows the
        // effect of every key in the row.
        const con::ScreenModel& m = r.last();
        EXPECT_EQ(highlighted_row(m, 1), row.american_row);
        EXPECT_EQ(highlighted_row(m, 2), row.soviet_row);
        EXPECT_TRUE(all_attr(m, 24, 18, 13, row.end_attr));
        EXPECT_EQ(m.text(24, 18, 13), "     END     ");
    }
}

TEST(SelectionScreen, EachPaneMovesAndScrollsWithinItsRangeAndRecord17IsNeverListed)
{
    const std::vector<int> top = range(0, 9);
    // Offset 10 is the furthest the American pane can scroll: records 10 to 20 without 17 are
    // exactly ten, enough to fill the pane with nothing left below.
    const std::vector<int> bottom = {10, 11, 12, 13, 14, 15, 16, 18, 19, 20};
    struct Row {
        int pane;  // 1 American, 2 Soviet
        const char* what;
        Keys keys;  // after the Tab that focuses the Soviet pane
        int offset, row;
        std::vector<int> shown;
    };
    // Down moves the highlight to row 10 first and only then scrolls, so 17 Downs are nine moves
    // and eight scrolls, giving offset 8. The third argument of repeat holds the keys that come
    // first, so those rows go down before they go up. Paging moves the offset by ten, held within
    // the pane's range: Soviet 23 would give 33 and stops at 32, and 30 would give 20 and stops at
    // 21.
    const std::vector<Row> rows = {
        {1, "Up at the top changes nothing", {key_up}, 0, 1, top},
        {1, "nine Downs reach row 10", repeat(key_down, 9), 0, 10, top},
        {1, "the tenth Down scrolls by one", repeat(key_down, 10), 1, 10, range(1, 10)},
        {1, "offset 8 skips 17", repeat(key_down, 17), 8, 10, {8, 9, 10, 11, 12, 13, 14, 15, 16, 18}},
        {1, "Down stops at offset 10", repeat(key_down, 19), 10, 10, bottom},
        {1, "further Downs change nothing", repeat(key_down, 25), 10, 10, bottom},
        {1, "Up moves the highlight first", repeat(key_up, 9, repeat(key_down, 25)), 10, 1, bottom},
        {1, "Up then scrolls back to 0", repeat(key_up, 19, repeat(key_down, 25)), 0, 1, top},
        {1, "PgDn from 0 gives 10", {key_pgdn}, 10, 1, bottom},
        {1, "PgDn keeps the row number", repeat(key_down, 3) + Keys{key_pgdn}, 10, 4, bottom},
        {1, "PgDn from 1 gives 10", repeat(key_down, 10) + Keys{key_pgdn}, 10, 10, bottom},
        {1, "PgDn at 10 stays", {key_pgdn, key_pgdn}, 10, 1, bottom},
        {1, "PgUp from 10 gives 0", {key_pgdn, key_pgup}, 0, 1, top},
        {1, "PgUp from 8 gives 0", repeat(key_down, 17) + Keys{key_pgup}, 0, 10, top},
        {1, "PgUp at 0 stays", {key_pgup}, 0, 1, top},
        {2, "Up at the top changes nothing", {key_up}, 21, 1, range(21, 30)},
        {2, "nine Downs reach row 10", repeat(key_down, 9), 21, 10, range(21, 30)},
        {2, "Down scrolls to 32", repeat(key_down, 20), 32, 10, range(32, 41)},
        {2, "Down stops at 32", repeat(key_down, 30), 32, 10, range(32, 41)},
        {2, "Up scrolls back to 21", repeat(key_up, 30, repeat(key_down, 30)), 21, 1, range(21, 30)},
        {2, "PgDn from 21 gives 31", {key_pgdn}, 31, 1, range(31, 40)},
        {2, "PgDn from 22 gives 32", repeat(key_down, 10) + Keys{key_pgdn}, 32, 10, range(32, 41)},
        {2, "PgDn from 23 gives 32", repeat(key_down, 11) + Keys{key_pgdn}, 32, 10, range(32, 41)},
        {2, "PgDn from 31 gives 32", {key_pgdn, key_pgdn}, 32, 1, range(32, 41)},
        {2, "PgUp from 32 gives 22", {key_pgdn, key_pgdn, key_pgup}, 22, 1, range(22, 31)},
        {2, "PgUp from 22 gives 21", {key_pgdn, key_pgdn, key_pgup, key_pgup}, 21, 1, range(21, 30)},
        {2, "PgUp from 31 gives 21", {key_pgdn, key_pgup}, 21, 1, range(21, 30)},
        {2, "PgUp from 30 gives 21", repeat(key_down, 18) + Keys{key_pgup}, 21, 10, range(21, 30)},
        {2, "PgUp keeps the row number", repeat(key_down, 4) + Keys{key_pgdn, key_pgup}, 21, 5, range(21, 30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pane == 1 ? "American: " : "Soviet: ") + row.what);
        fresh();
        // The Tab is added here so that the table can list the same kind of movements for both
        // panes; a new run starts with the American pane focused.
        ScreenRun r(displ, (row.pane == 2 ? Keys{key_tab} : Keys{}) + row.keys);
        ASSERT_FALSE(r.finished);
        // The state variables and the drawn screen are checked separately, because a pane could
        // scroll correctly in its variables and still list the wrong records, above all around 17.
        EXPECT_EQ(row.pane == 1 ? sbs1 : sbs2, row.offset);
        EXPECT_EQ(row.pane == 1 ? pos1 : pos2, row.row);
        EXPECT_EQ(shown_records(r.last(), row.pane), row.shown);
        EXPECT_EQ(highlighted_row(r.last(), row.pane), row.row);
        // The other pane stays as it started.
        EXPECT_EQ(shown_records(r.last(), 3 - row.pane), row.pane == 1 ? range(21, 30) : range(0, 9));
    }
}

TEST(SelectionScreen, MovementKeysActOnTheFocusedPaneOnly)
{
    struct Row {
        const char* what;
        Keys keys;
        int p1, s1, p2, s2;
    };
    // In the last row the American pane goes to row 2, the Soviet pane pages to offset 31, and the
    // second Down, back in the American pane, reaches row 3. A position shared by the panes would
    // show up in one of the four numbers.
    const std::vector<Row> rows = {
        {"American Down leaves the Soviet pane", {key_down, key_pgdn}, 2, 10, 1, 21},
        {"Soviet Down leaves the American pane", {key_tab, key_down, key_pgdn}, 1, 0, 2, 31},
        {"END ignores every movement key", {key_shift_tab, key_down, key_up, key_pgdn, key_pgup}, 1, 0, 1, 21},
        {"each pane keeps its state", {key_down, key_tab, key_pgdn, key_shift_tab, key_down}, 3, 0, 1, 31},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        ScreenRun r(displ, row.keys);
        ASSERT_FALSE(r.finished);
        EXPECT_EQ(pos1, row.p1);
        EXPECT_EQ(sbs1, row.s1);
        EXPECT_EQ(pos2, row.p2);
        EXPECT_EQ(sbs2, row.s2);
        // win is passed as the run left it, so the rows need no column for the focus; the
        // comparison then requires the highlight to be drawn where that focus says.
        EXPECT_TRUE(same_cells(r.last(), expected_screen(row.p1, row.s1, row.p2, row.s2, win)));
    }
}

TEST(SelectionScreen, KeysWithoutMeaningOnlyDrawTheScreenAgain)
{
    // p is also the after-edit marker; typed, it is just a key.
    struct Row {
        const char* what;
        int16_t key;
    };
    // The key field is 16 bits wide, so 0xE9 arrives as 233 and does not turn negative as it could
    // in a signed char.
    const std::vector<Row> rows = {
        {"p", 'p'}, {"P", 'P'}, {"x", 'x'}, {"Backspace", key_backspace}, {"Escape", con::key_esc},
        {"Left arrow", con::key_left}, {"Home", con::key_home}, {"a byte above 127", 0xE9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        // Move once first so that the state the key must keep is not the start state.
        ScreenRun r(displ, {key_down, row.key, key_down});
        ASSERT_FALSE(r.finished);
        ASSERT_EQ(r.reads(), 4u);  // the key after it is read and acted on
        // Snapshot 1 is the screen after the first Down and snapshot 2 the one after the key under
        // test. They must be equal cell for cell, and the next check pins both to the expected
        // state, so two equally wrong screens do not pass.
        EXPECT_TRUE(same_cells(r.snap(2), r.snap(1)));
        EXPECT_TRUE(same_cells(r.snap(2), expected_screen(2, 0, 1, 21, 1)));
        // Two Downs from row 1 make 3: the key in between neither moved the highlight nor
        // swallowed the Down after it.
        EXPECT_EQ(pos1, 3);
        EXPECT_EQ(win, 1);
    }
}

TEST(SelectionScreen, ShowsNamesAsBytesAndFullLengthNamesFillTheirRow)
{
    fresh();
    set_name(9, "ABCDEFGHIJKLMN");    // row 10 of the American pane
    set_name(21, "%s%d\n\r\t%%");     // format directives and control codes
    set_name(22, "");                 // empty name
    // Only the first two bytes are replaced, and the rest of the name stays. 0xFF and 0x01 have to
    // reach their cells unchanged, which a conversion through a signed or printable character
    // would spoil. Record 23 is the third Soviet row, screen row 8.
    sys[23].hw[0] = 0xFF;
    sys[23].hw[1] = 0x01;
    ScreenRun r(displ, {});
    const con::ScreenModel& m = r.snap(0);
    EXPECT_EQ(m.text(6, 15, 14), "ABCDEFGHIJKLMN");
    EXPECT_EQ(m.text(20, 15, 4), "    ");  // nothing past the pane's edge
    EXPECT_TRUE(all_attr(m, 20, 15, 4, yellow_on(dos::brown)));
    EXPECT_EQ(shown_records(m, 1)[0], 0);  // the pane did not scroll
    // Screen row 16 lies just below the pane's last row. A full name written there in the last row
    // must not have wrapped or pushed anything down.
    EXPECT_EQ(m.text(6, 16, 14), std::string(14, ' '));
    EXPECT_EQ(m.text(24, 6, 14), padded("%s%d\n\r\t%%", 14));
    EXPECT_EQ(m.text(24, 7, 14), std::string(14, ' '));
    EXPECT_TRUE(all_attr(m, 24, 7, 14, yellow_on(dos::red)));
    EXPECT_EQ(m.at(24, 8).ch, 0xFF);
    EXPECT_EQ(m.at(25, 8).ch, 0x01);
    EXPECT_TRUE(same_cells(m, expected_screen(1, 0, 1, 21, 1)));

    // Highlighted, a 14-letter name fills its row in black; an empty one is a black row.
    fresh();
    set_name(9, "ABCDEFGHIJKLMN");
    set_name(22, "");
    ScreenRun h(displ, repeat(key_down, 9) + Keys{key_tab, key_down});
    // Snapshot 9 is taken after the nine Downs and before the Tab is read, the moment when row 10
    // is still highlighted. After the Tab and one more Down the highlight is on Soviet row 2, the
    // record with the empty name.
    EXPECT_TRUE(all_attr(h.snap(9), 6, 15, 14, yellow_on(dos::black)));
    EXPECT_EQ(h.snap(9).text(6, 15, 14), "ABCDEFGHIJKLMN");
    EXPECT_TRUE(all_attr(h.last(), 24, 7, 14, yellow_on(dos::black)));
    EXPECT_EQ(h.last().text(24, 7, 14), std::string(14, ' '));
}

TEST(SelectionScreen, EnterOnEndLeavesAt80ColumnsWithoutReadingAnotherKey)
{
    struct Row {
        const char* what;
        Keys keys;
    };
    // In the last row Enter opens record 0, Up goes from the name to END, and Enter closes the
    // edit. The American pane then has the focus again, so one Shift-Tab reaches the END button.
    const std::vector<Row> rows = {
        {"Shift-Tab, Enter", {key_shift_tab, key_enter}},
        {"Tab, Tab, Enter", {key_tab, key_tab, key_enter}},
        {"after scrolling both panes", {key_pgdn, key_down, key_tab, key_pgdn, key_tab, key_enter}},
        {"after an edit", {key_enter, key_up, key_enter, key_shift_tab, key_enter}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        ScreenRun r(displ, row.keys);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.backend.keys_left(), 0u);
        // A run that leaves by itself reads exactly the keys it was given. One read more would
        // mean that the loop asked for a key after the Enter on END.
        EXPECT_EQ(r.reads(), row.keys.size());
        EXPECT_EQ(r.backend.restores, 1);
        EXPECT_EQ(con::screen().mode, 3);
        EXPECT_EQ(c2, key_enter);
        EXPECT_EQ(win, 3);
        EXPECT_EQ(st, 1);
    }
}

TEST(SelectionScreen, EnterOnAPaneOpensItsHighlightedRecordWithoutRecord17)
{
    struct Row {
        const char* what;
        Keys keys;
        int record;
    };
    // The rows around the gap are the ones that matter: at offset 10, row 7 is record 16 and row 8
    // would be 17 but opens 18. For the last Soviet record, 25 Downs are nine moves and eleven
    // scrolls, and the remaining five do nothing: 32 + 9 = 41.
    const std::vector<Row> rows = {
        {"American first row", {}, 0},
        {"American row 10 at offset 8", repeat(key_down, 17), 18},
        {"American row 8 at offset 10", repeat(key_up, 2, repeat(key_down, 19)), 18},
        {"American row 7 at offset 10", repeat(key_up, 3, repeat(key_down, 19)), 16},
        {"American last record", repeat(key_down, 19), 20},
        {"Soviet first row", {key_tab}, 21},
        {"Soviet row 3 at offset 31", {key_tab, key_pgdn, key_down, key_down}, 33},
        {"Soviet last record", Keys{key_tab} + repeat(key_down, 25), 41},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        ScreenRun r(displ, row.keys + Keys{key_enter});
        ASSERT_FALSE(r.finished);
        EXPECT_EQ(chas, row.record);
        const con::ScreenModel& m = r.last();  // the edit screen, waiting for its first key
        EXPECT_EQ(m.text(2, 2, 7), "PROGRAM");
        EXPECT_EQ(m.text(15, 2, 13), padded(rec_name(row.record), 13));
        // The corner cell shows the background of the edit screen, which follows the side the
        // record belongs to: blue up to record 20, red from 21 on.
        EXPECT_EQ(m.at(1, 1).attr, yellow_on(row.record <= 20 ? dos::blue : dos::red));
    }
}

TEST(SelectionScreen, AfterAnEditTheWholeScreenIsDrawnBeforeTheNextKey)
{
    struct Row {
        const char* what;
        Keys to_record;  // moves before the Enter that opens the record
        int record;
        int p1, s1, p2, s2, focus;
    };
    // The record follows from the moves: row 4 at offset 10 is 10 + 3 = 13, and row 2 at offset 31
    // is 31 + 1 = 32. Neither list starts there, so a return to the start state would be noticed.
    const std::vector<Row> rows = {
        {"American row 4 at offset 10", repeat(key_down, 3) + Keys{key_pgdn}, 13, 4, 10, 1, 21, 1},
        {"Soviet row 2 at offset 31", {key_tab, key_pgdn, key_down}, 32, 1, 0, 2, 31, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        // Open, type the name Q (ended by Enter), go to END and close, then one Down.
        const Keys keys = row.to_record + Keys{key_enter, 'q', key_enter, key_up, key_enter, key_down};
        ScreenRun r(displ, keys);
        ASSERT_FALSE(r.finished);
        ASSERT_EQ(r.reads(), keys.size() + 1);
        EXPECT_EQ(name_of(row.record), "Q");
        // The read that follows the edit sees the whole selection screen, as it was.
        const con::ScreenModel& back = r.snap(keys.size() - 1);
        EXPECT_EQ(back.mode, 1);
        EXPECT_TRUE(same_cells(back, expected_screen(row.p1, row.s1, row.p2, row.s2, row.focus)));
        EXPECT_EQ(back.text(row.focus == 1 ? 6 : 24, 5 + (row.focus == 1 ? row.p1 : row.p2), 14),
                  padded("Q", 14));
        // ... and the Down read there is acted on as usual.
        if (row.focus == 1)
            EXPECT_EQ(pos1, row.p1 + 1);
        else
            EXPECT_EQ(pos2, row.p2 + 1);
    }
}
