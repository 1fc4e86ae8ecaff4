// SPDX-License-Identifier: MIT
// Keys on the record edit screen: the field cursor and its colours, keys
// that start nothing, END, and entries stored straight into the record.
#include <map>

#include "tests/test_screens.h"

using namespace screens_test;

namespace {

using Bytes = std::map<int, uint8_t>;  // parameter byte offset -> value

// Each script ends without closing the screen, so the last snapshot shows where its keys left the
// cursor. The name is on row 2, figure k (from 0) on row 4 + 2k, and END two rows below the last
// figure.
TEST(EditScreen, FieldCursorMovesOverNameFiguresAndEndAndWraps)
{
    struct Row {
        const char* what;
        int record;
        Keys keys;
        int cursor;  // screen row of the highlighted field
    };
    // Record 0 has seven figures, so nine fields with the name and END. Eight Tabs from the name
    // reach END on row 4 + 2 * 7 = 18, and a ninth wraps to row 2. Record 20 has two figures,
    // which puts END on row 8 after three Downs.
    const std::vector<Row> rows = {
        {"Tab to the first figure", 0, {key_tab}, 4},
        {"Down to the second figure", 0, {key_down, key_down}, 6},
        {"Up from the first figure to the name", 0, {key_tab, key_up}, 2},
        {"Shift-Tab from the second figure", 0, {key_tab, key_tab, key_shift_tab}, 4},
        {"Up on the name wraps to END", 0, {key_up}, 18},
        {"Shift-Tab on the name wraps to END", 0, {key_shift_tab}, 18},
        {"seven Tabs reach END, field 9", 0, repeat(key_tab, 8), 18},
        {"Tab on END wraps to the name", 0, repeat(key_tab, 9), 2},
        {"Down on END wraps to the name", 0, {key_up, key_down}, 2},
        {"row 18: END on row 14", 18, {key_up}, 14},
        {"row 20: three Downs reach END on row 8", 20, repeat(key_down, 3), 8},
        {"row 20: a fourth Down wraps", 20, repeat(key_down, 4), 2},
        {"keys without a meaning keep the cursor", 19, {key_tab, key_pgdn, key_pgup, con::key_left, key_backspace}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        select_record(row.record);
        ScreenRun r(edsys, row.keys);
        ASSERT_FALSE(r.finished);
        EXPECT_EQ(cursor_row(r.last()), row.cursor);
        // Checks the fields without the cursor too: one that stayed black after the cursor left it
        // fails here.
        EXPECT_TRUE(field_colours(r.last(), row.record, row.cursor));
    }
}

TEST(EditScreen, KeysThatStartNothingOnTheCurrentFieldChangeNothing)
{
    struct Row {
        const char* what;
        int record;
        Keys keys;
    };
    // The key under test is the last of each row; those before it only move the cursor to the
    // field.
    const std::vector<Row> rows = {
        {"Enter on the name", 0, {key_enter}},
        {"digit on the name", 0, {'5'}},
        {"minus on the name", 0, {'-'}},
        {"Enter on a figure", 0, {key_tab, key_enter}},
        {"lower-case letter on a figure", 0, {key_tab, 'a'}},
        {"upper-case letter on a figure", 0, {key_tab, key_tab, 'Z'}},
        {"space on a figure", 0, {key_tab, ' '}},
        {"PgDn on a figure", 20, {key_tab, key_pgdn}},
        {"digit on END", 0, {key_up, '7'}},
        {"minus on END", 20, {key_up, '-'}},
        {"letter on END", 18, {key_up, 'b'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        // Bytes 0 to 32 get the values 1 to 33, all different and none zero, so a cleared or
        // misplaced byte can't pass for an untouched one.
        for (std::size_t i = 0; i < 33; ++i)
            sys[row.record].parms[i] = static_cast<uint8_t>(i + 1);
        select_record(row.record);
        const systems before = sys[row.record];
        ScreenRun r(edsys, row.keys);
        ASSERT_FALSE(r.finished);
        // One read for each key and one that finds the script empty. With at least one key per row
        // there are two snapshots or more, which the index n - 2 below relies on.
        ASSERT_EQ(r.reads(), row.keys.size() + 1);  // no entry routine read a key
        EXPECT_TRUE(sys[row.record] == before);
        const std::size_t n = r.reads();
        // The screens just before and just after the key under test. An entry that had started
        // would have put its own text into the field.
        EXPECT_TRUE(r.snap(n - 1) == r.snap(n - 2));
    }
}

TEST(EditScreen, EnterOnEndClosesTheScreenAndKeepsTheSelectionState)
{
    struct Row {
        const char* what;
        int record;
        Keys keys;
    };
    // The rows reach END by different ways and on different layouts. In the number entry row the
    // first Enter only ends the entry; the cursor stays on the figure, so two Shift-Tabs go to the
    // name and then round to END, where the second Enter closes the screen.
    const std::vector<Row> rows = {
        {"Up, Enter", 0, {key_up, key_enter}},
        {"eight Tabs to END, field 9", 0, repeat(key_tab, 8) + Keys{key_enter}},
        {"row 20 END is field 4", 20, {key_down, key_down, key_down, key_enter}},
        {"after a number entry", 18, {key_tab, '1', key_enter, key_shift_tab, key_shift_tab, key_enter}},
        {"Soviet record", 41, {key_shift_tab, key_enter}},
        {"American record past 17", 18, {key_up, key_enter}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        select_record(row.record);
        // The selection screen's pane, list position and scroll offset are globals. They are saved
        // before the run because the edit screen must hand them back as it found them.
        const int16_t w0 = win, p1 = pos1, s1 = sbs1, p2 = pos2, s2 = sbs2;
        ScreenRun r(edsys, row.keys);
        ASSERT_TRUE(r.finished);
        // Together with finished this shows that the last Enter closed the screen, and no key
        // before it.
        EXPECT_EQ(r.backend.keys_left(), 0u);
        EXPECT_EQ(c2, key_enter);
        // z1 is the key's code less 48, which makes a digit key its own value; Enter is 13, so 13
        // - 48 = -35.
        EXPECT_EQ(z1, -35);
        EXPECT_EQ(chas, row.record);
        // The number of fields: the figures, the name and END. That is 9 for record 0, 7 for
        // record 18 and 4 for records 20 and 41.
        EXPECT_EQ(aa, figure_count(row.record) + 2);
        EXPECT_EQ(win, w0);
        EXPECT_EQ(pos1, p1);
        EXPECT_EQ(sbs1, s1);
        EXPECT_EQ(pos2, p2);
        EXPECT_EQ(sbs2, s2);
        // The live screen is read here because the last snapshot was taken before the closing
        // Enter was handled.
        const con::ScreenModel& m = con::screen();  // left with the END cell as the window
        EXPECT_EQ(m.left, 15);
        EXPECT_EQ(m.right, 17);
        EXPECT_EQ(m.top, end_row(row.record));
        EXPECT_EQ(m.bottom, end_row(row.record));
    }
}

TEST(EditScreen, ALetterOnTheNameTypesANewNameAndEntryEndsOnItsOwnKeys)
{
    struct Row {
        const char* what;
        Keys keys;
        std::string name;
        int cursor;  // at the last key read
    };
    // The key that ends an entry is used up by it. After 'b', 'o', Down the cursor is still on the
    // name, and only a second Down moves it to row 4. The fourteenth letter ends the entry by
    // itself, so a Tab after it is an ordinary cursor key.
    const std::vector<Row> rows = {
        {"a lower-case letter starts the name in upper case", {'b', key_enter}, "B", 2},
        {"Down ends entry and leaves the cursor on the name", {'b', 'o', key_down}, "BO", 2},
        {"a further Down moves to the first figure", {'b', 'o', key_down, key_down}, "BO", 4},
        {"Up ends entry like Enter", {'B', key_up}, "B", 2},
        {"the fourteenth letter ends entry", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'},
         "ABCDEFGHIJKLMN", 2},
        {"the key after the fourteenth letter is read afresh",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', key_tab}, "ABCDEFGHIJKLMN", 4},
        {"Backspace empties the name", {'b', key_backspace, key_backspace, key_enter}, "", 2},
        {"a second letter on the name starts over", {'b', 'o', key_enter, 'x', key_enter}, "X", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        // Longer than most of the names typed below, so letters of it that survive are noticed.
        set_name(7, "OLDNAMEXYZ");
        select_record(7);
        ScreenRun r(edsys, row.keys);
        ASSERT_FALSE(r.finished);
        ASSERT_EQ(r.reads(), row.keys.size() + 1);
        EXPECT_EQ(name_of(7), row.name);
        // Every byte behind the new name up to hw[14] must be zero, not just the first: for "BO"
        // that is hw[2] to hw[14].
        for (std::size_t i = row.name.size(); i < 15; ++i)
            EXPECT_EQ(sys[7].hw[i], 0) << "hw[" << i << "]";
        const con::ScreenModel& m = r.last();
        // The cell has 13 columns but a name may have 14 letters, so only the first 13 are
        // compared.
        EXPECT_EQ(m.text(15, 2, 13), padded(row.name.substr(0, 13), 13));
        EXPECT_EQ(cursor_row(m), row.cursor);
        EXPECT_TRUE(field_colours(m, 7, row.cursor));
    }
}

// Snapshot 0 is the screen as it opens, with the cursor on the name; snapshot 1 follows the Tab,
// with the name redrawn in grey. In both the fourteenth letter stands in column 15 + 13 = 28,
// outside the cell, and must keep the background of the screen instead of the cell's.
TEST(EditScreen, AFourteenLetterNameRunsOneColumnPastTheNameCell)
{
    fresh();
    set_name(22, "ABCDEFGHIJKLMN");
    // A Soviet record, hence the red background expected at column 28.
    select_record(22);
    ScreenRun r(edsys, {key_tab});
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "on the name" : "on a figure");
        const con::ScreenModel& m = r.snap(k);
        EXPECT_EQ(m.text(15, 2, 13), "ABCDEFGHIJKLM");
        EXPECT_TRUE(all_attr(m, 15, 2, 13, yellow_on(k == 0 ? dos::black : dos::light_grey)));
        EXPECT_EQ(m.at(28, 2).ch, 'N');
        EXPECT_EQ(m.at(28, 2).attr, yellow_on(dos::red));  // the screen's colours there
        EXPECT_EQ(m.at(29, 2).ch, ' ');
    }
}

TEST(EditScreen, ANumberIsStoredIntoTheRecordAtOnceAndReadBackFromTheNextKey)
{
    struct Row {
        const char* what;
        int record;
        Bytes before;
        Keys to_field;
        Keys entry;   // the key that starts it, through the closing Enter
        Bytes stored;
        int y;        // screen row of the figure
        std::string typed, read_back;
        // 0 means there is none, which is free for this because figures start on row 4.
        int other_y = 0;  // a figure that shares a byte with it
        std::string other_typed = {}, other_read_back = {};
    };
    // Two-byte figures are stored low byte first: 1234 is 0x04D2, so byte 10 gets 0xD2 and byte 11
    // gets 0x04. A one-byte figure keeps the low byte only: 300 - 256 = 44, and 99999 = 0x1869F
    // leaves 0x9F = 159. Most one-byte figures read back signed, so 200 returns as 200 - 256 =
    // -56, but row 18's PROGRAM COST reads unsigned and turns -1 into 255.
    const std::vector<Row> rows = {
        {"PROGRAM COST 1234 into two bytes", 0, {}, {key_tab}, {'1', '2', '3', '4', key_enter},
         {{10, 0xD2}, {11, 0x04}}, 4, "1234", "1234"},
        {"-1 into two bytes", 0, {}, {key_tab}, {'-', '1', key_enter}, {{10, 0xFF}, {11, 0xFF}}, 4, "-1", "-1"},
        {"200 into a one-byte figure", 0, {}, {key_tab, key_tab}, {'2', '0', '0', key_enter}, {{12, 200}}, 6,
         "200", "-56"},
        {"WEIGHT 32768", 0, {}, repeat(key_tab, 7), {'3', '2', '7', '6', '8', key_enter}, {{13, 0x00}, {14, 0x80}},
         16, "32768", "-32768"},
        {"one-byte PROGRAM COST of row 18: 300 shows 44", 18, {{11, 0x55}}, {key_tab}, {'3', '0', '0', key_enter},
         {{10, 44}}, 4, "300", "44"},
        {"one-byte PROGRAM COST of row 18: -1 shows 255", 18, {}, {key_down}, {'-', '1', key_enter}, {{10, 0xFF}},
         4, "-1", "255"},
        {"one-byte PROGRAM COST keeps the limit 10000", 18, {}, {key_tab},
         {'9', '9', '9', '9', '9', '9', key_enter}, {{10, 0x9F}}, 4, "99999", "159"},
        {"row 3 R&D COST is MAX PAYLOAD's high byte", 3, {{16, 7}}, repeat(key_tab, 3), {'5', key_enter},
         {{18, 5}}, 8, "5", "5", 16, "1287", "1287"},
        {"row 3 MAX PAYLOAD's high byte is R&D COST", 3, {{18, 3}}, repeat(key_tab, 7),
         {'2', '5', '6', '0', '0', key_enter}, {{16, 0x00}, {18, 0x64}}, 16, "25600", "25600", 8, "3", "100"},
        {"Soviet record 24 uses layout row 3", 24, {{18, 9}}, repeat(key_tab, 7), {'1', key_enter},
         {{16, 1}, {18, 0}}, 16, "1", "1", 8, "9", "0"},
        {"a 0 starts entry too", 0, {{12, 50}}, {key_tab, key_tab}, {'0', key_enter}, {{12, 0}}, 6, "0", "0"},
        {"row 20 SAFETY", 20, {}, {key_tab}, {'4', '2', key_enter}, {{5, 42}}, 4, "42", "42"},
        {"Soviet row 20 MAX SAFETY", 41, {}, {key_tab, key_tab}, {'-', '5', key_enter}, {{18, 0xFB}}, 6, "-5", "-5"},
        {"digits refused past the limit of 100", 19, {}, {key_tab, key_tab}, {'1', '2', '3', '4', key_enter},
         {{5, 123}}, 6, "123", "123"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        for (const auto& [at, value] : row.before)
            sys[row.record].parms[at] = value;
        // Copied after the starting bytes are set, then changed only where the entry should write.
        // Comparing all of parms so also catches a write too wide: in row 18 byte 11 must still be
        // 0x55 after 300 goes into byte 10.
        systems want = sys[row.record];
        for (const auto& [at, value] : row.stored)
            want.parms[at] = value;
        select_record(row.record);
        // The final 'x' does nothing on a figure; it only makes the screen draw once more, this
        // time from the record.
        const Keys keys = row.to_field + row.entry + Keys{'x'};
        ScreenRun r(edsys, keys);
        ASSERT_FALSE(r.finished);
        ASSERT_EQ(r.reads(), keys.size() + 1);
        EXPECT_TRUE(sys[row.record].parms == want.parms);
        EXPECT_TRUE(sys[row.record].hw == want.hw);
        // y9 has the same 32 bits as y8 without a sign, so after -1 it is 4294967295.
        EXPECT_EQ(y9, static_cast<uint32_t>(y8));

        // At the key read right after the entry: the typed number, cursor kept.
        const con::ScreenModel& typed = r.snap(keys.size() - 1);
        EXPECT_EQ(typed.text(15, row.y, 6), padded(row.typed, 6));
        EXPECT_EQ(cursor_row(typed), row.y);
        // One key later: the value as the record's bytes read.
        const con::ScreenModel& later = r.last();
        EXPECT_EQ(later.text(15, row.y, 6), padded(row.read_back, 6));
        EXPECT_EQ(cursor_row(later), row.y);
        // On layout row 3 byte 18 is both R&D COST and the high byte of MAX PAYLOAD. Entering
        // 25600 = 0x6400 on row 16 sets it to 0x64, yet R&D COST above still shows 3 until the
        // next key, and then 100. The other way round, MAX PAYLOAD below shows 5 * 256 + 7 = 1287
        // at once.
        if (row.other_y) {
            EXPECT_EQ(typed.text(15, row.other_y, 6), padded(row.other_typed, 6));
            EXPECT_EQ(later.text(15, row.other_y, 6), padded(row.other_read_back, 6));
        }
    }
}

}  // namespace
