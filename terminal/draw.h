// SPDX-License-Identifier: MIT
#pragma once
// Where the 40x25 screen stands on the terminal, and the cells that changed
// since the last update turned into runs for the update writer.
#include <array>

#include "console/console.h"
#include "terminal/looks.h"
#include "terminal/update_writer.h"

namespace con {

// Where the 40x25 screen stands on a terminal of width x height cells:
// centred, with row 25 (which the screens leave blank) cropped on a 24-row
// terminal. A smaller terminal cannot show it.
struct Placement {
    bool fits = false;
    int left = 0, top = 0;  // terminal column and row (from 0) of the screen's top-left cell
    int rows_shown = 0;     // 25, or 24 when row 25 is cropped
    bool operator==(const Placement&) const = default;
};
Placement place(int width, int height);

// The smallest terminal the screen fits on.
inline constexpr int min_width = cols;
inline constexpr int min_height = rows - 1;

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

}  // namespace con
