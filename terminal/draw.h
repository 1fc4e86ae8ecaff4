// SPDX-License-Identifier: MIT
#pragma once
// Where the 40x25 screen stands on the terminal, and the cells that changed
// since the last update turned into runs for the update writer.
#include <array>

#include "console/console.h"
#include "looks/looks.h"
#include "terminal/update_writer.h"

namespace con {

// Where the 40x25 screen stands on a terminal of width x height cells, when
// nothing is ever drawn below row `rows_in_use` (the rows below it are only
// ever blank): centred; on a terminal of fewer than 25 rows, from row 1 down
// as far as the terminal goes, the blank rows below cut off. A terminal
// narrower than the screen, or with fewer rows than rows_in_use, cannot
// show it.
struct Placement {
    bool fits = false;
    int left = 0, top = 0;  // terminal column and row (from 0) of the screen's top-left cell
    int rows_shown = 0;     // 25, or the terminal's rows when it has fewer
    bool operator==(const Placement&) const = default;
};
Placement place(int width, int height, int rows_in_use);

// The fewest columns the screen fits on.
inline constexpr int min_width = cols;

// What the terminal shows of the model, as far as the updates sent say.
struct ShownCells {
    std::array<Cell, cols * rows> cells{};
    bool valid = false;  // false: the terminal may show anything
};

// Draws, through `out`, the cells of `screen` that differ from `shown`
// (every cell when it is not valid), a run of equal ones at a time; a short
// gap of unchanged cells in the pen at hand is written over rather than
// jumped. Then `shown` is the screen, and the cursor stands where the model
// has it, shown or hidden as the model says.
void draw_changes(const ScreenModel& screen, const Placement& at, const TerminalLooks& looks, ShownCells& shown,
                  UpdateWriter& out);

// A terminal too small for the screen: "Need a 40x<rows_in_use> terminal
// (now WxH)" alone, centred on row height / 2 of a terminal of width x
// height (cut to its width), in the terminal's own colours; the cursor
// hidden.
void draw_size_message(int width, int height, int rows_in_use, UpdateWriter& out);

}  // namespace con
