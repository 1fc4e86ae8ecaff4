// SPDX-License-Identifier: MIT
#include "terminal/draw.h"

#include <algorithm>
#include <string>

namespace con {

Placement place(int width, int height, int rows_in_use)
{
    if (width < min_width || height < rows_in_use)
        return {};
    const int shown = std::min(height, rows);
    return {true, (width - cols) / 2, (height - shown) / 2, shown};
}

void draw_changes(const ScreenModel& screen, const Placement& at, const TerminalLooks& looks, ShownCells& shown,
                  UpdateWriter& out)
{
    for (int y = 1; y <= at.rows_shown; ++y) {
        const int row = at.top + y - 1;
        const Cell* was = &shown.cells[static_cast<std::size_t>((y - 1) * cols)];
        const auto changed = [&](int x) { return !shown.valid || screen.at(x, y) != was[x - 1]; };
        int x = 1;
        while (x <= cols) {
            if (!changed(x)) {
                ++x;
                continue;
            }
            const Cell c = screen.at(x, y);
            const int from = out.cursor_col(row) - at.left + 1;  // the cursor's cell in the model
            if (from >= 1 && from < x) {
                const Pen& gap = looks.pen_of(screen.at(from, y));
                std::size_t bytes = 0;
                bool same_pen = true;
                for (int g = from; g < x && same_pen; ++g) {
                    same_pen = looks.pen_of(screen.at(g, y)) == gap;
                    bytes += looks.glyph_of(screen.at(g, y)).size();
                }
                if (same_pen && out.rewrite_is_cheaper(row, at.left + x - 1, gap, bytes))
                    for (int g = from; g < x; ++g)
                        out.put(row, at.left + g - 1, gap, looks.glyph_of(screen.at(g, y)));
            }
            int n = 1;
            while (x + n <= cols && changed(x + n) && screen.at(x + n, y) == c)
                ++n;
            out.put(row, at.left + x - 1, looks.pen_of(c), looks.glyph_of(c), n);
            x += n;
        }
    }
    shown.cells = screen.cells;
    shown.valid = true;
    const bool visible = screen.cursor_visible && screen.cy <= at.rows_shown;
    if (visible)
        out.move(at.top + screen.cy - 1, at.left + std::min(screen.cx, cols) - 1);
    out.show_cursor(visible);
}

void draw_size_message(int width, int height, int rows_in_use, UpdateWriter& out)
{
    const std::string msg = "Need a " + std::to_string(min_width) + "x" + std::to_string(rows_in_use) +
                            " terminal (now " + std::to_string(width) + "x" + std::to_string(height) + ")";
    const int len = std::min(static_cast<int>(msg.size()), width);
    const int col = std::max(0, (width - len) / 2);
    for (int i = 0; i < len; ++i)
        out.put(height / 2, col + i, Pen{}, std::string_view(&msg[static_cast<std::size_t>(i)], 1));
    out.show_cursor(false);
}

}  // namespace con
