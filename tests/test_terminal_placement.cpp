// SPDX-License-Identifier: MIT
// Where the 40x25 screen stands on a terminal of each size.
#include <gtest/gtest.h>

#include <string>

#include "terminal/draw.h"

namespace {

TEST(TerminalPlacement, CentredCroppedOrTooSmall)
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
        EXPECT_EQ(con::place(row.width, row.height, row.rows_in_use), row.expected);
    }
}

}  // namespace
