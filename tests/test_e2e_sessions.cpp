// SPDX-License-Identifier: MIT
// The real rastedit binary in tmux, driven as a user drives it: whole edit
// sessions checked against the bytes saved, and the colours of both screens.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_support.h"

namespace {

using namespace e2e;

TEST(EndToEnd, EditSessionSavesTheEditsAndGivesTheTerminalBack)
{
    temp_dir d;
    const Fixture fx(11);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] {
        set_name(11, "NEWNAME");
        store(11, "PROGRAM COST", 1234);
        store(34, "SAFETY", 300);
        store(34, "WEIGHT", -2);
    });
    ASSERT_NE(want, fx.bytes);

    tmux::Session s(wrapped_editor(), options(d));
    const Frame f;
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX BASIC SET EDITOR"));
    EXPECT_TRUE(s.alternate_on());
    // Hidden at the end of the frame, after the title.
    EXPECT_TRUE(s.wait_until([&] { return !s.cursor_visible(); }));

    // Nine Downs take the American highlight to row 10, two more scroll the
    // pane to offset 2: row 1 shows record 2, row 10 record 11.
    s.send_keys(repeat("Down", 11));
    ASSERT_TRUE(shows(s, f, 6, 6, padded(fx.name(2), 14)));
    ASSERT_TRUE(shows(s, f, 6, 15, padded(fx.name(11), 14)));
    EXPECT_TRUE(shows_bg(s, f, 6, 15, black));

    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(11)));
    s.send_text("newname");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 15, 2, padded("NEWNAME", 13)));
    s.send_keys({"Down"});
    s.send_text("1234");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 1234  "));
    // Shift-Tab to the name, and once more round to END.
    s.send_keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(shows(s, f, 6, 15, padded("NEWNAME", 14)));
    ASSERT_TRUE(shows(s, f, 6, 6, padded(fx.name(2), 14)));

    // Soviet pane: PgDn to offset 31, row 4 is record 34.
    s.send_keys({"Tab", "NPage", "Down", "Down", "Down"});
    ASSERT_TRUE(shows(s, f, 24, 6, padded(fx.name(31), 14)));
    ASSERT_TRUE(shows_bg(s, f, 24, 9, black));
    ASSERT_TRUE(shows(s, f, 24, 9, padded(fx.name(34), 14)));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(34)));
    s.send_keys(repeat("Tab", 4));  // SAFETY
    s.send_text("300");
    s.send_keys({"Enter", "Down", "Down", "Down"});  // WEIGHT
    s.send_text("-2");
    s.send_keys({"Enter", "Down"});  // END
    // 300 does not fit SAFETY's one byte: it reads back as 44.
    ASSERT_TRUE(shows(s, f, 2, 10, "SAFETY       44    "));
    ASSERT_TRUE(shows(s, f, 2, 16, "WEIGHT       -2    "));
    ASSERT_TRUE(shows_bg(s, f, 15, 18, black));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 24, 9, padded(fx.name(34), 14)));
    ASSERT_TRUE(shows(s, f, 6, 15, padded("NEWNAME", 14)));

    s.send_keys({"Tab", "Enter"});
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    EXPECT_EQ(read_text(d / "err"), "");
    // The file as it was before the save stays beside it.
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), fx.bytes);
    EXPECT_EQ(list_dir(d.path()),
              (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "after", "before", "err", "status"}));
}

TEST(EndToEnd, ColoursOfBothScreens)
{
    temp_dir d;
    const Fixture fx(5);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor(), options(d));
    const Frame f;

    // The selection screen with the focus on `focus` (1, 2, 3) and the
    // highlight on row 1 of each pane.
    const auto selection = [](int focus) {
        std::vector<Area> a = {
            {"row 1, all brown", 1, 1, 40, brown},
            {"title", 1, 2, 40, brown},
            {"headings", 1, 5, 40, brown},
            {"left of the panes", 1, 6, 5, brown},
            {"between the panes", 20, 10, 4, brown},
            {"right of the panes", 38, 15, 3, brown},
            {"below the panes", 1, 16, 40, brown},
            {"left of END", 1, 18, 23, brown},
            {"END", 24, 18, 13, focus == 3 ? black : grey},
            {"right of END", 37, 18, 4, brown},
            {"row 25", 1, 25, 40, brown},
        };
        for (int row = 1; row <= 10; ++row) {
            a.push_back({"American row", 6, 5 + row, 14, row == 1 && focus == 1 ? black : blue});
            a.push_back({"Soviet row", 24, 5 + row, 14, row == 1 && focus == 2 ? black : red});
        }
        return a;
    };
    // The edit screen of a record with seven figures, the field cursor on
    // field `on` (1 the name, 9 END).
    const auto edit = [](int background, int on) {
        std::vector<Area> a = {
            {"row 1", 1, 1, 40, background},
            {"PROGRAM", 1, 2, 14, background},
            {"name cell", 15, 2, 13, on == 1 ? black : grey},
            {"right of the name", 28, 2, 13, background},
            {"END cell", 15, 18, 3, on == 9 ? black : grey},
            {"right of END", 18, 18, 23, background},
            {"row 25", 1, 25, 40, background},
        };
        for (int k = 0; k < 7; ++k) {
            a.push_back({"label", 1, 4 + 2 * k, 14, background});
            a.push_back({"value cell", 15, 4 + 2 * k, 6, on == k + 2 ? black : grey});
            a.push_back({"right of the value", 21, 4 + 2 * k, 20, background});
            a.push_back({"between figures", 1, 5 + 2 * k, 40, background});
        }
        return a;
    };

    struct Step {
        const char* what;
        std::vector<std::string> keys;
        Area ready;  // a cell that shows the step is drawn
        std::vector<Area> areas;
    };
    const Step steps[] = {
        {"start: American pane focused", {}, {"", 6, 6, 1, black}, selection(1)},
        {"Soviet pane focused", {"Tab"}, {"", 24, 6, 1, black}, selection(2)},
        {"END focused", {"Tab"}, {"", 24, 18, 1, black}, selection(3)},
        {"American record open, on the name", {"Tab", "Enter"}, {"", 1, 1, 1, blue}, edit(blue, 1)},
        {"on PROGRAM COST", {"Down"}, {"", 15, 4, 1, black}, edit(blue, 2)},
        {"on END", {"Up", "Up"}, {"", 15, 18, 1, black}, edit(blue, 9)},
        {"back, Soviet record open", {"Enter", "Tab", "Enter"}, {"", 1, 1, 1, red}, edit(red, 1)},
        {"on MAX SAFETY", {"Up", "Up", "Up"}, {"", 15, 14, 1, black}, edit(red, 7)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.keys.empty())
            s.send_keys(step.keys);
        ASSERT_TRUE(shows_bg(s, f, step.ready.col, step.ready.row, step.ready.bg));
        // The program sends the frame at once, but tmux may read it in parts.
        EXPECT_TRUE(shows_areas(s, f, step.areas));
        expect_areas(s.screen(), f, step.areas);
    }
    const tmux::Screen sc = s.screen();
    EXPECT_EQ(f.text(sc, 2, 2, 7), "PROGRAM");
    EXPECT_EQ(f.text(sc, 15, 2, static_cast<int>(fx.name(21).size())), fx.name(21));

    s.send_keys({"Down", "Down", "Enter", "Tab", "Enter"});  // END, then the selection screen's END
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.bytes);
}

}  // namespace
