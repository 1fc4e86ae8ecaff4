// SPDX-License-Identifier: MIT
// The real rastedit binary on terminals of other sizes: 80x24 and fewer rows
// than the screen, and the terminal's own size over LINES and COLUMNS.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_support.h"

namespace {

using namespace e2e;

TEST(EndToEnd, On80x24TheScreenIsCentredRow25CroppedAndEndSaves)
{
    temp_dir d;
    const Fixture fx(7);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] { store(41, "SAFETY", 99); });
    tmux::Session s(wrapped_editor(), options(d, 80, 24));
    const Frame f{20, 0};  // (80 - 40) / 2 columns to the left, row 1 at the top

    // The whole frame, before it is read: tmux may have read only a part.
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX BASIC SET EDITOR"));
    ASSERT_TRUE(shows(s, f, 24, 18, "     END     "));
    ASSERT_TRUE(shows_bg(s, f, 40, 24, brown));
    {
        const tmux::Screen sc = s.screen();
        expect_areas(sc, f, {{"row 1", 1, 1, 40, brown}, {"row 24, the last shown", 1, 24, 40, brown}});
        EXPECT_EQ(f.text(sc, 6, 5, 28), "AMERICAN          SOVIET    ");
        EXPECT_EQ(f.text(sc, 24, 18, 13), "     END     ");
        // Around the screen the terminal keeps its own colours.
        for (int y = 0; y < 24; ++y)
            for (const int x : {0, 19, 60, 79}) {
                SCOPED_TRACE("terminal column " + std::to_string(x) + " row " + std::to_string(y));
                EXPECT_EQ(sc.at(x, y), tmux::Cell{});
            }
    }

    // The last Soviet record, at the very bottom of its pane: record 41 has
    // SAFETY and MAX SAFETY only.
    s.send_keys({"Tab", "NPage", "NPage"});
    s.send_keys(repeat("Down", 9));
    ASSERT_TRUE(shows(s, f, 24, 15, padded(fx.name(41), 14)));
    ASSERT_TRUE(shows_bg(s, f, 24, 15, black));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(41)));
    s.send_keys({"Down"});
    s.send_text("99");
    s.send_keys({"Enter", "Down", "Down"});
    ASSERT_TRUE(shows_bg(s, f, 15, 8, black));
    ASSERT_TRUE(shows(s, f, 2, 4, "SAFETY       99    "));
    ASSERT_TRUE(shows_bg(s, f, 40, 24, red));
    {
        const tmux::Screen sc = s.screen();
        EXPECT_EQ(f.text(sc, 2, 4, 19), "SAFETY       99    ");
        EXPECT_EQ(f.text(sc, 2, 6, 10), "MAX SAFETY");
        EXPECT_EQ(f.text(sc, 15, 8, 3), "END");
        expect_areas(sc, f, {{"edit screen, row 24", 1, 24, 40, red}});
    }
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 24, 15, padded(fx.name(41), 14)));
    s.send_keys({"Tab", "Enter"});
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    EXPECT_EQ(read_text(d / "err"), "");
}

// tmux's pane in an 80x24 terminal (23 rows), kitty's default window and
// the fewest rows the screens need (END's row 18): the screens show from row
// 1 down, the blank rows below them cut off, and the edit screen of a record
// with the most figures shows all of them and its END. One row fewer shows
// the size message, until the terminal is large enough again.
TEST(EndToEnd, OnFewerRowsOnlyBlankRowsAreCutAndEditsSave)
{
    struct Row {
        int width, height;
    };
    const Row table[] = {{80, 23}, {71, 20}, {40, 18}};
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        temp_dir d;
        const Fixture fx(11);
        plant(d, fx.bytes);
        const Bytes want = fx.after([] { store(0, "WEIGHT", 321); });
        tmux::Session s(wrapped_editor(), options(d, row.width, row.height));
        const Frame f{(row.width - 40) / 2, 0};

        ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX BASIC SET EDITOR")) << s.text();
        ASSERT_TRUE(shows(s, f, 24, 18, "     END     "));
        ASSERT_TRUE(shows_bg(s, f, 40, row.height, brown));
        EXPECT_EQ(s.text().find("Need a"), std::string::npos);
        {
            const tmux::Screen sc = s.screen();
            EXPECT_EQ(f.text(sc, 24, 18, 13), "     END     ");
            expect_areas(sc, f, {{"row 1", 1, 1, 40, brown}, {"row 17", 1, 17, 40, brown}});
            if (row.height > 18) {
                expect_areas(sc, f, {{"the last row shown", 1, row.height, 40, brown}});
            }
        }
        // Record 0 has seven figures: WEIGHT on row 16, END on row 18.
        s.send_keys({"Enter"});
        ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(0)));
        s.send_keys(repeat("Down", 7));
        ASSERT_TRUE(shows_bg(s, f, 15, 16, black));
        s.send_text("321");
        s.send_keys({"Enter", "Down"});
        ASSERT_TRUE(shows_bg(s, f, 15, 18, black));
        EXPECT_EQ(f.text(s.screen(), 2, 16, 19), "WEIGHT       321   ");
        EXPECT_EQ(f.text(s.screen(), 15, 18, 3), "END");
        s.send_keys({"Enter"});
        ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));
        s.send_keys({"BTab", "Enter"});
        expect_given_back(s, d, "0\n");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
        EXPECT_EQ(read_text(d / "err"), "");
    }

    temp_dir d;
    const Fixture fx(11);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor(), options(d, 40, 17));
    ASSERT_TRUE(s.wait_for_text("Need a 40x18 terminal (now 40x17)")) << s.text();
    EXPECT_EQ(s.text().find("TOLVERANDIX"), std::string::npos);
    s.resize(40, 18);
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX BASIC SET EDITOR")) << s.text();
    EXPECT_EQ(s.text().find("Need a"), std::string::npos);
    s.send_keys({"BTab", "Enter"});
    expect_given_back(s, d, "0\n");
}

// LINES and COLUMNS exported for some other terminal neither shift the
// screen nor hold it at "Need a 40x18 terminal".
TEST(EndToEnd, TheTerminalsSizeWinsOverLinesAndColumns)
{
    struct Row {
        std::vector<std::string> env;
        int width, height;
        Frame frame;
    };
    const Row table[] = {
        {{"LINES=24", "COLUMNS=80"}, 40, 25, {0, 0}},
        {{"LINES=10"}, 40, 25, {0, 0}},
        {{"LINES=25", "COLUMNS=40"}, 100, 40, {30, 7}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.env.front());
        temp_dir d;
        const Fixture fx(3);
        plant(d, fx.bytes);
        tmux::Options o = options(d, row.width, row.height);
        o.env = row.env;
        tmux::Session s(wrapped_editor(), o);
        ASSERT_TRUE(shows(s, row.frame, 3, 2, "TOLVERANDIX BASIC SET EDITOR")) << s.text();
        ASSERT_TRUE(shows_bg(s, row.frame, 40, 25, brown));
        expect_areas(s.screen(), row.frame, {{"row 1", 1, 1, 40, brown}, {"row 25", 1, 25, 40, brown}});
        EXPECT_EQ(s.text().find("Need a"), std::string::npos);
        s.send_keys({"BTab", "Enter"});
        expect_given_back(s, d, "0\n");
    }
}

}  // namespace
