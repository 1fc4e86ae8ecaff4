// SPDX-License-Identifier: MIT
// Whole runs of the selection screen: records opened from both panes at
// scrolled offsets, edited and closed, then the bytes the save would write.
#include "datafile/format.h"
#include "tests/test_screens.h"

using namespace screens_test;

namespace {

// Every record named after its index, with parameter bytes that differ from
// record to record within the block the file holds.
void fixture()
{
    fresh();
    for (int i = 0; i < 42; ++i)
        for (int b = 0; b < ct[layout_row(static_cast<int16_t>(i))]; ++b)
            sys[i].parms[b] = static_cast<uint8_t>(i * 7 + b + 1);
}

}  // namespace

TEST(ScreensFlow, EditsFromBothPanesReachTheSavedBytesAndTheScreenComesBackAsItWas)
{
    fixture();
    const auto original = sys;

    // American pane scrolled to offset 2, row 10: record 11 (layout row 11, with WEIGHT).
    const Keys american = repeat(key_down, 11) + Keys{key_enter} +
                          Keys{'n', 'e', 'w', key_enter} +                // name NEW
                          Keys{key_down, '4', '2', key_enter} +            // PROGRAM COST 42
                          repeat(key_down, 6) + Keys{'-', '2', key_enter}  // WEIGHT -2
                          + Keys{key_down, key_enter};                     // END
    // Soviet pane at offset 31, row 4: record 34 (layout row 13).
    const Keys soviet = Keys{key_tab, key_pgdn} + repeat(key_down, 3) + Keys{key_enter} +
                        repeat(key_tab, 3) + Keys{'7', key_enter} +  // R&D COST 7
                        repeat(key_up, 3) + Keys{'x', 'y', key_enter} +  // name XY
                        Keys{key_up, key_enter};                        // END
    const Keys leave = {key_tab, key_enter};
    ScreenRun r(displ, american + soviet + leave);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.backend.keys_left(), 0u);
    EXPECT_EQ(r.backend.restores, 1);

    struct Back {
        const char* what;
        std::size_t read;  // the key read right after the edit screen closed
        int pane, row, first_record;
        std::string name;
    };
    const std::vector<Back> backs = {
        {"back from record 11", american.size(), 1, 10, 2, "NEW"},
        {"back from record 34", american.size() + soviet.size(), 2, 4, 31, "XY"},
    };
    for (const Back& b : backs) {
        SCOPED_TRACE(b.what);
        const con::ScreenModel& m = r.snap(b.read);
        EXPECT_EQ(m.text(3, 2, 11), "TOLVERANDIX");
        EXPECT_EQ(highlighted_row(m, b.pane), b.row);
        EXPECT_EQ(highlighted_row(m, 3 - b.pane), 0);
        EXPECT_EQ(m.text(pane_left(b.pane), 5 + b.row, 14), padded(b.name, 14));
        EXPECT_EQ(shown_records(m, b.pane)[0], b.first_record);
    }
    EXPECT_EQ(pos1, 10);
    EXPECT_EQ(sbs1, 2);
    EXPECT_EQ(pos2, 4);
    EXPECT_EQ(sbs2, 31);

    const std::vector<uint8_t> saved = encode();

    // Record 11 in the image: length byte, the letters, then its block with
    // the length repeated in the first byte and the two figures typed.
    const std::size_t at = testsupport::record_offset(11);
    ASSERT_LT(at + 4 + ct[11], saved.size());
    const std::vector<uint8_t> head(saved.begin() + static_cast<long>(at), saved.begin() + static_cast<long>(at) + 4);
    EXPECT_EQ(head, (std::vector<uint8_t>{2, 'N', 'E', 'W'}));
    struct Byte {
        int offset;
        uint8_t value;
    };
    for (const Byte& b : std::vector<Byte>{{0, 240}, {10, 42}, {11, 0}, {13, 0xFE}, {14, 0xFF}, {12, 11 * 7 + 13}}) {
        SCOPED_TRACE("record 11 parameter byte " + std::to_string(b.offset));
        EXPECT_EQ(saved[at + 4 + static_cast<std::size_t>(b.offset)], b.value);
    }

    // The whole image is the original one with just these changes.
    sys = original;
    set_name(11, "NEW");
    sys[11].parms[10] = 42;
    sys[11].parms[11] = 0;
    sys[11].parms[13] = 0xFE;
    sys[11].parms[14] = 0xFF;
    set_name(34, "XY");
    sys[34].parms[18] = 7;
    EXPECT_EQ(saved, encode());
    const std::size_t so = testsupport::record_offset(34);  // sys holds the saved names, NEW among them
    EXPECT_EQ(saved[so], 1);
    EXPECT_EQ(saved[so + 1], 'X');
    EXPECT_EQ(saved[so + 3 + 18], 7);
}

TEST(ScreensFlow, LeavingStraightAwayChangesNoRecord)
{
    fixture();
    const auto original = sys;
    const std::vector<uint8_t> before = encode();
    ScreenRun r(displ, {key_shift_tab, key_enter});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.backend.restores, 1);
    EXPECT_EQ(encode(), before);
    for (int i = 0; i < 42; ++i)
        EXPECT_TRUE(sys[i].hw == original[i].hw) << "record " << i;
}

// Nothing either screen draws, the entry routines included, stands below
// deepest_row, whatever the record's layout: a terminal of that many rows
// shows all there is. Something does stand on it (END), so no fewer would do.
TEST(ScreensFlow, NothingIsDrawnBelowTheDeepestRow)
{
    fixture();
    // Every record of both lists opened in turn: a fourteen-letter name, a
    // negative number of six digits in every figure, END.
    Keys keys;
    int opened = 0;
    for (const bool soviet : {false, true}) {
        if (soviet)
            keys = keys + Keys{key_tab};
        for (int16_t position = 1; const auto index = record_at(soviet, position); ++position) {
            if (position > 1)
                keys = keys + Keys{key_down};
            keys = keys + Keys{key_enter} + repeat('w', 14);
            for (const figure& f : figures)
                if (has_figure(layout_row(*index), f))
                    keys = keys + Keys{key_down, '-', '9', '8', '7', '6', '5', '4', key_enter};
            keys = keys + Keys{key_down, key_enter};
            ++opened;
        }
    }
    keys = keys + Keys{key_tab, key_enter};
    ScreenRun r(displ, keys);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(opened, 41);
    bool drawn_on_deepest = false;
    for (std::size_t k = 0; k < r.reads(); ++k) {
        SCOPED_TRACE("key read " + std::to_string(k));
        const con::ScreenModel& m = r.snap(k);
        for (int row = deepest_row + 1; row <= con::rows; ++row)
            EXPECT_EQ(m.text(1, row, con::cols), std::string(con::cols, ' ')) << "row " << row;
        if (m.cursor_visible) {
            EXPECT_LE(m.cy, deepest_row);
        }
        drawn_on_deepest = drawn_on_deepest || m.text(1, deepest_row, con::cols) != std::string(con::cols, ' ');
    }
    EXPECT_TRUE(drawn_on_deepest);
}
