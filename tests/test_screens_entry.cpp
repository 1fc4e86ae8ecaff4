// SPDX-License-Identifier: MIT
// Name entry and number entry on their own: the cell they are handed, the
// keys they take and refuse, what they leave in the shared state.
#include "tests/test_screens.h"

using namespace screens_test;

namespace {

// The figure value cell as the edit screen hands it over: (15,4)-(20,4), just
// cleared with the cursor background 8.
void number_cell()
{
    // Both corners belong to the window, so the cell is 20 - 15 + 1 = 6 columns wide. The colours
    // have to be set before clrscr, which fills the window with the current ones.
    con::window(15, 4, 20, 4);
    // The console keeps three background bits, so 8 becomes 0 and the cell is black, as the checks
    // below expect.
    con::textbackground(8);
    con::textcolor(14);
    con::clrscr();
}

// The name cell, (15,2)-(27,2), just cleared in black.
void name_cell()
{
    // Thirteen columns, one fewer than the fourteen letters a name can have.
    con::window(15, 2, 27, 2);
    con::textbackground(0);
    con::textcolor(14);
    con::clrscr();
}

}  // namespace

// numin is called directly, with the globals set as its caller would leave them. The key that
// started the entry is already in c2, so the script holds only the keys after it.
TEST(NumberEntry, LimitSignAndBackspaceRulesGiveTheEnteredValue)
{
    struct Row {
        const char* what;
        // A digit is taken while the number so far is below the limit, so the result can pass it.
        // With 100, 12 still takes a 3 and becomes 123, which refuses the 4. With 10000, 9999
        // grows to 99999, but 10000 itself takes no further 0.
        int16_t limit;
        int16_t first;  // the key that started entry
        Keys keys;      // through the closing Enter
        int32_t value;
        std::vector<std::string> shown;  // at each key read, then after the Enter
    };
    // The sign outlives the digits: after minus, 5, Backspace the cell shows 0, yet a 7 then gives
    // -7. A second minus also shows 0 and keeps the sign. A minus with no digit gives plain 0.
    const std::vector<Row> rows = {
        {"1,2,3,4 with 100: the 4 is refused", 100, '1', {'2', '3', '4', key_enter}, 123,
         {"1", "12", "123", "123", "123"}},
        {"5,0,0,0 with 100", 100, '5', {'0', '0', '0', key_enter}, 500, {"5", "50", "500", "500", "500"}},
        {"9,9,9,9 with 100", 100, '9', {'9', '9', '9', key_enter}, 999, {"9", "99", "999", "999", "999"}},
        {"six 9s with 10000", 10000, '9', {'9', '9', '9', '9', '9', key_enter}, 99999,
         {"9", "99", "999", "9999", "99999", "99999", "99999"}},
        {"1 and five 0s with 10000", 10000, '1', {'0', '0', '0', '0', '0', key_enter}, 10000,
         {"1", "10", "100", "1000", "10000", "10000", "10000"}},
        {"0,0,7: leading zeros", 100, '0', {'0', '7', key_enter}, 7, {"0", "0", "7", "7"}},
        {"Backspace on 0 leaves 0", 100, '0', {key_backspace, key_enter}, 0, {"0", "0", "0"}},
        {"Backspaces drop digits", 10000, '1', {'2', '3', key_backspace, key_backspace, key_backspace, '4', key_enter},
         4, {"1", "12", "123", "12", "1", "0", "4", "4"}},
        {"minus, Enter", 100, '-', {key_enter}, 0, {"-", "0"}},
        {"minus,5,Backspace,7", 100, '-', {'5', key_backspace, '7', key_enter}, -7, {"-", "-5", "0", "-7", "-7"}},
        {"minus keeps the limit on the magnitude", 100, '-', {'9', '9', '9', '9', key_enter}, -999,
         {"-", "-9", "-99", "-999", "-999", "-999"}},
        {"a later minus after a digit is ignored", 100, '3', {'-', '4', key_enter}, 34, {"3", "3", "34", "34"}},
        {"a second minus is ignored", 100, '-', {'-', '2', key_enter}, -2, {"-", "0", "-2", "-2"}},
        {"movement and letter keys are ignored", 100, '1',
         {key_tab, key_shift_tab, key_up, key_down, key_pgup, key_pgdn, 'a', '2', key_enter}, 12,
         {"1", "1", "1", "1", "1", "1", "1", "1", "12", "12"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        number_cell();
        fl = row.limit;
        c2 = row.first;
        // The digit's value, '1' giving 1; the minus sign, code 45, gives -3.
        z1 = static_cast<int16_t>(row.first - 48);
        ScreenRun r(numin, row.keys);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.backend.keys_left(), 0u);
        EXPECT_EQ(y8, row.value);
        // Cleared after a negative number too, so that the sign doesn't carry over to the next
        // entry.
        EXPECT_EQ(neg, 0);
        EXPECT_EQ(c2, key_enter);
        EXPECT_EQ(z1, -35);

        std::vector<con::ScreenModel> screens = r.backend.snapshots;
        // Snapshots are taken when a key is asked for, so what the closing Enter changes is seen
        // only on the live screen. In the row with minus and Enter that is the step from "-" to
        // "0".
        screens.push_back(con::screen());
        ASSERT_EQ(screens.size(), row.shown.size());
        for (std::size_t k = 0; k < screens.size(); ++k) {
            SCOPED_TRACE("screen " + std::to_string(k));
            EXPECT_EQ(screens[k].text(15, 4, 6), padded(row.shown[k], 6));
            EXPECT_TRUE(all_attr(screens[k], 15, 4, 6, yellow_on(dos::black)));
            EXPECT_EQ(screens[k].text(14, 4, 1), " ");  // nothing left of the cell
        }
    }
}

// getalph stores into the record that chas selects and takes its first letter from c2, not from
// the script. It ends on Enter, Up or Down, or by itself at the fourteenth letter.
TEST(NameEntry, TypesUpperCaseLettersIntoTheRecordUntilItsEndKey)
{
    struct Row {
        const char* what;
        int16_t first;  // already upper case, as the edit screen hands it over
        Keys keys;
        std::string name;
        // Tells the caller how the entry ended: the closing key, or the letter 'N' when the name
        // was full.
        int16_t last_key;  // left in c2
    };
    const std::vector<Row> rows = {
        {"one letter, Enter", 'B', {key_enter}, "B", key_enter},
        {"lower case is stored upper case", 'A', {'b', 'C', 'd', key_enter}, "ABCD", key_enter},
        {"Down ends entry", 'A', {'x', key_down}, "AX", key_down},
        {"Up ends entry", 'A', {key_up}, "A", key_up},
        {"fourteen letters end entry without Enter", 'A',
         {'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'}, "ABCDEFGHIJKLMN", 'N'},
        {"Backspace after the first letter empties the name", 'B', {key_backspace, key_enter}, "", key_enter},
        {"further Backspaces leave it empty", 'B', {key_backspace, key_backspace, key_backspace, key_enter}, "",
         key_enter},
        {"a letter after emptying starts at the front", 'B', {key_backspace, key_backspace, 'q', key_enter}, "Q",
         key_enter},
        {"Backspace drops the last letter", 'A', {'B', 'C', key_backspace, 'D', key_enter}, "ABD", key_enter},
        {"digits, spaces, punctuation and other keys are ignored", 'A',
         {'1', ' ', '-', '.', '@', '[', '`', '{', key_tab, key_shift_tab, key_pgup, key_pgdn, con::key_left, 'z',
          key_enter},
         "AZ", key_enter},
        {"Backspace then fourteen letters", 'A',
         {key_backspace, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'}, "ABCDEFGHIJKLMN",
         'N'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        chas = 12;
        // With fourteen old letters, any byte the entry fails to clear is a letter and shows in
        // the checks below.
        set_name(12, "ZYXWVUTSRQPONM");  // an old name of full length
        name_cell();
        c2 = row.first;
        ScreenRun r(getalph, row.keys);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.backend.keys_left(), 0u);
        EXPECT_EQ(name_of(12), row.name);
        // All bytes up to hw[14] must be zero behind the name, even after Backspace has removed
        // letters.
        for (std::size_t i = row.name.size(); i < 15; ++i)
            EXPECT_EQ(sys[12].hw[i], 0) << "hw[" << i << "]";
        // Here y8 holds the number of letters, not an entered figure: 3 for "ABD", 0 for an
        // emptied name.
        EXPECT_EQ(y8, static_cast<int32_t>(row.name.size()));
        EXPECT_EQ(c2, row.last_key);
        EXPECT_EQ(name_of(11), rec_name(11));  // no other record touched
        EXPECT_EQ(name_of(13), rec_name(13));
        const con::ScreenModel& m = con::screen();
        // Fourteen columns, one more than the window has: a full name shows its last letter in
        // column 28. The colour check below stops at the cell's thirteen.
        EXPECT_EQ(m.text(15, 2, 14), padded(row.name, 14));
        EXPECT_TRUE(all_attr(m, 15, 2, 13, yellow_on(dos::black)));
    }
}

// The script stops in the middle of the entry. Snapshot 0 is taken before any scripted key is
// used, so the "B" in it comes from c2 and the old name must already be gone.
TEST(NameEntry, TheOldNameIsGoneAsSoonAsTheFirstLetterIsShown)
{
    fresh();
    chas = 30;
    set_name(30, "ZYXWVUTSRQPONM");
    name_cell();
    c2 = 'B';
    ScreenRun r(getalph, {'o'});
    ASSERT_FALSE(r.finished);
    ASSERT_EQ(r.reads(), 2u);
    EXPECT_EQ(r.snap(0).text(15, 2, 13), padded("B", 13));
    EXPECT_EQ(r.snap(1).text(15, 2, 13), padded("BO", 13));
    // No key has ended the entry, yet the record holds both letters: each is stored as it is
    // typed, not at the end.
    EXPECT_EQ(name_of(30), "BO");
}
