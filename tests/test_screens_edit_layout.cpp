// SPDX-License-Identifier: MIT
// The record edit screen as it opens: which fields each layout row has and
// where, a Soviet record as its American counterpart, the values as the
// record's bytes read.
#include <map>

#include "tests/test_screens.h"

using namespace screens_test;

namespace {

using Bytes = std::map<int, uint8_t>;  // parameter byte offset -> value

// The order matters in these lists: the label at index k is expected on screen row 4 + 2k, with
// field number k + 2.
const std::vector<std::string> with_weight = {"PROGRAM COST", "UNIT COST", "R&D COST", "SAFETY",
                                              "MAX R&D",      "MAX SAFETY", "WEIGHT"};
// Differs from with_weight in the last figure only; layout rows 3 and 4 are checked against it.
const std::vector<std::string> with_payload = {"PROGRAM COST", "UNIT COST", "R&D COST", "SAFETY",
                                               "MAX R&D",      "MAX SAFETY", "MAX PAYLOAD"};
// The short layouts leave figures out and close the gap, so the same figure moves up: SAFETY is
// fourth on row 0, third here, second on row 19 and first on row 20.
const std::vector<std::string> row18 = {"PROGRAM COST", "R&D COST", "SAFETY", "MAX R&D", "MAX SAFETY"};
const std::vector<std::string> row19 = {"PROGRAM COST", "SAFETY", "MAX SAFETY", "WEIGHT"};
const std::vector<std::string> row20 = {"SAFETY", "MAX SAFETY"};

// The script is empty, so the routine draws the screen once and stops at its first request for a
// key. What is seen is the opening state alone.
TEST(EditScreen, OpensOnTheNameWithEveryOtherFieldLightGreyAndStartsNoEntry)
{
    struct Row {
        const char* what;
        int record;
        int16_t z1_before;  // left there by an earlier key
    };
    const std::vector<Row> rows = {
        {"American record", 0, 5},
        {"Soviet record", 21, 5},
        {"American layout row 20", 20, -35},
        {"Soviet layout row 18", 39, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        select_record(row.record);
        // Set after select_record, just before the run. 5 and 0 are what digit keys leave in z1
        // and -35 is what Enter leaves; the screen must not take such a leftover for a key of its
        // own and begin an entry.
        z1 = row.z1_before;
        const systems before = sys[row.record];
        ScreenRun r(edsys, {});
        ASSERT_FALSE(r.finished);
        ASSERT_EQ(r.reads(), 1u);
        EXPECT_EQ(chas, row.record);
        EXPECT_TRUE(sys[row.record] == before);
        const con::ScreenModel& m = r.snap(0);
        // Records 0 to 20 are American and blue, 21 to 41 Soviet and red.
        const int b = row.record <= 20 ? dos::blue : dos::red;
        EXPECT_TRUE(all_attr(m, 1, 1, 40, yellow_on(b)));
        EXPECT_TRUE(all_attr(m, 1, 25, 40, yellow_on(b)));
        // Labels fill columns 1 to 14, and the values start in column 15.
        EXPECT_EQ(m.text(1, 2, 14), " PROGRAM      ");
        EXPECT_TRUE(all_attr(m, 1, 2, 14, yellow_on(b)));
        EXPECT_EQ(m.text(15, 2, 13), padded(rec_name(row.record), 13));
        EXPECT_EQ(m.text(15, end_row(row.record), 3), "END");
        EXPECT_TRUE(field_colours(m, row.record, 2));
        EXPECT_EQ(cursor_row(m), 2);
    }
}

// The run goes to END and closes, which gives two snapshots: 0 as the screen opens and 1 after the
// Up. The field-number variables are read after the run, as the edit screen sets them for the
// record it shows.
TEST(EditScreen, EachLayoutRowHasItsFiguresLabelledInOrderAndEndAfterThem)
{
    struct Row {
        const char* what;
        int record;
        std::vector<std::string> labels;
        // Pointers, because the numbers depend on the layout: safety is 5 on row 0, 4 on row 18, 3
        // on row 19 and 2 on row 20.
        std::vector<int16_t*> numbers;  // field-number variables, in screen order
    };
    const std::vector<Row> rows = {
        {"row 0: weight", 0, with_weight, {&progcost, &unitcost, &rdcost, &safety, &maxrd, &maxsafe, &weight}},
        {"row 3: payload", 3, with_payload, {&progcost, &unitcost, &rdcost, &safety, &maxrd, &maxsafe, &payload}},
        {"row 18", 18, row18, {&progcost, &rdcost, &safety, &maxrd, &maxsafe}},
        {"row 19", 19, row19, {&progcost, &safety, &maxsafe, &weight}},
        {"row 20", 20, row20, {&safety, &maxsafe}},
        {"Soviet row 20", 41, row20, {&safety, &maxsafe}},
        {"Soviet row 4", 25, with_payload, {&progcost, &unitcost, &rdcost, &safety, &maxrd, &maxsafe, &payload}},
        {"Soviet row 16", 37, with_weight, {&progcost, &unitcost, &rdcost, &safety, &maxrd, &maxsafe, &weight}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh();
        select_record(row.record);
        ScreenRun r(edsys, {key_up, key_enter});  // Up on the name goes to END
        ASSERT_TRUE(r.finished);
        const con::ScreenModel& m = r.snap(0);
        for (std::size_t k = 0; k < row.labels.size(); ++k) {
            SCOPED_TRACE(row.labels[k]);
            const int y = 4 + 2 * static_cast<int>(k);
            EXPECT_EQ(m.text(1, y, 14), padded(" " + row.labels[k], 14));
            EXPECT_EQ(m.text(15, y, 6), padded("0", 6));
            EXPECT_TRUE(all_attr(m, 15, y, 6, yellow_on(dos::light_grey)));
            // The row between two figures stays empty; the figures are two rows apart.
            EXPECT_EQ(m.text(1, y + 1, 40), std::string(40, ' '));
            // The name is field 1, so the first figure has number 2.
            EXPECT_EQ(*row.numbers[k], static_cast<int16_t>(2 + k));
        }
        const int end = 4 + 2 * static_cast<int>(row.labels.size());
        EXPECT_EQ(m.text(1, end, 40), padded("              END", 40));
        // A short layout must not show figures of a longer one below its END.
        for (int y = end + 1; y <= 25; ++y)
            EXPECT_EQ(m.text(1, y, 40), std::string(40, ' ')) << "row " << y;
        EXPECT_EQ(aa, static_cast<int16_t>(row.labels.size() + 2));
        EXPECT_EQ(cursor_row(r.snap(1)), end);
    }
}

// A Soviet record shows the figures of the American record in the same place
// on its side, read from the same bytes: with equal records, the two edit
// screens differ only in their background.
TEST(EditScreen, ASovietRecordShowsWhatItsAmericanCounterpartShows)
{
    for (int r = 0; r <= 20; ++r) {
        if (r == 17)
            continue;  // never listed on the American side, so never opened
        SCOPED_TRACE("records " + std::to_string(r) + " and " + std::to_string(21 + r));
        fresh();
        // Neighbouring bytes differ by 7 (modulo 256), so a figure read one byte off shows another
        // value. The r * 11 part gives each pair of records its own pattern.
        for (std::size_t b = 0; b < sys[r].parms.size(); ++b)
            sys[r].parms[b] = static_cast<uint8_t>(r * 11 + b * 7 + 1);
        // Copies the name as well, otherwise the first field would differ between the two screens.
        sys[21 + r] = sys[r];
        std::vector<std::string> shown;
        for (int record : {r, 21 + r}) {
            select_record(record);
            ScreenRun run(edsys, {});
            ASSERT_FALSE(run.finished);
            // Only the characters are gathered, row by row, since the colours are meant to differ.
            std::string text;
            for (int y = 1; y <= 25; ++y)
                text += run.snap(0).text(1, y, 40) + "\n";
            shown.push_back(text);
        }
        // Two blank screens would also be equal; this makes sure that there are figures to
        // compare.
        EXPECT_NE(shown[0].find("SAFETY"), std::string::npos);
        EXPECT_EQ(shown[1], shown[0]);
    }
}

TEST(EditScreen, ShowsEachFigureByItsReadRule)
{
    struct Row {
        const char* what;
        int record;
        Bytes bytes;
        int y;  // screen row of the figure
        std::string shown;
    };
    // Two-byte figures are signed with the low byte first: 0x10, 0x27 is 0x2710 = 10000, and 0x00,
    // 0x80 is -32768. One-byte figures are signed too (0x80 is -128), except PROGRAM COST on
    // layout row 18, where 0xFF is 255. Some rows also fill a nearby byte that must not count:
    // 0x11 at byte 29 for MAX R&D on row 3, which reads byte 30.
    const std::vector<Row> rows = {
        {"WEIGHT low byte 13, high byte 14", 0, {{13, 0x10}, {14, 0x27}}, 16, "10000"},
        {"two-byte 0xFF 0xFF", 0, {{10, 0xFF}, {11, 0xFF}}, 4, "-1"},
        {"two-byte 0x00 0x80", 0, {{10, 0x00}, {11, 0x80}}, 4, "-32768"},
        {"two-byte 0xFF 0x7F", 0, {{10, 0xFF}, {11, 0x7F}}, 4, "32767"},
        {"one-byte 0x80", 0, {{12, 0x80}}, 6, "-128"},
        {"one-byte 0x7F", 0, {{5, 0x7F}}, 10, "127"},
        {"MAX R&D of row 0 at byte 29", 0, {{29, 0xC8}}, 12, "-56"},
        {"MAX R&D of row 3 at byte 30", 3, {{29, 0x11}, {30, 9}}, 12, "9"},
        {"row 3 MAX PAYLOAD takes R&D COST's byte as its high byte", 3, {{16, 0x34}, {18, 0x12}}, 16, "4660"},
        {"row 3 R&D COST", 3, {{16, 0x34}, {18, 0x12}}, 8, "18"},
        {"row 4 MAX PAYLOAD bytes 16 and 17", 4, {{16, 0x34}, {17, 0x12}, {18, 0x55}}, 16, "4660"},
        {"row 18 one-byte PROGRAM COST is unsigned", 18, {{10, 0xFF}, {11, 0x01}, {38, 0x01}}, 4, "255"},
        {"row 18 R&D COST at byte 19", 18, {{18, 1}, {19, 0xFE}}, 6, "-2"},
        {"row 19 MAX SAFETY at byte 27", 19, {{27, 33}}, 8, "33"},
        {"row 20 MAX SAFETY at byte 18", 20, {{18, 0x81}}, 6, "-127"},
        {"Soviet record 21 reads like record 0", 21, {{13, 0x10}, {14, 0x27}}, 16, "10000"},
        {"Soviet record 39 reads like record 18", 39, {{10, 0x90}}, 4, "144"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the bytes of the row before; those that a row doesn't list must be zero for its
        // sum to come out.
        fresh();
        for (const auto& [at, value] : row.bytes)
            sys[row.record].parms[at] = value;
        select_record(row.record);
        ScreenRun r(edsys, {});
        EXPECT_EQ(r.snap(0).text(15, row.y, 6), padded(row.shown, 6));
    }
}

}  // namespace
