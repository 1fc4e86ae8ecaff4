// SPDX-License-Identifier: MIT
#include "tests/shown_screen.h"

#include <map>
#include <tuple>

#include "console/script_backend.h"
#include "core/state.h"
#include "datafile/format.h"
#include "screens/screens.h"
#include "terminal/terminfo.h"

namespace shown {

// Replays a key script through the editor's screens in process, works out how a terminal type
// draws the result, and compares that with the cells an emulator captured. The replay's last
// snapshot and the looks for the terminal type are both inputs to the comparison, which touches no
// global state itself. The replay resets the shared editor state and then decodes the file into
// it, so earlier records are lost.
con::ScreenModel model_after(const std::vector<uint8_t>& file, const std::vector<int16_t>& keys)
{
    reset_state();
    decode(file);
    con::reset();
    con::ScriptBackend backend(keys);
    con::use_backend(&backend);
    try {
        displ();
    } catch (const con::ScriptExhausted&) {
    }
    // The backend is a local, so the console must let go of its address before this function
    // returns.
    con::use_backend(nullptr);
    return backend.snapshots.empty() ? con::ScreenModel{} : backend.snapshots.back();
}

std::optional<con::TerminalLooks> looks_of(const std::string& term)
{
    // A non-empty result means the load failed. This must come first, since the colours below are
    // read from the description it makes current.
    if (!con::load_terminfo(term.c_str()).empty())
        return std::nullopt;
    const con::Colours colours = con::colours_of_terminal();
    std::array<int, 16> number{};
    for (int c = 0; c < 16; ++c)
        number[static_cast<std::size_t>(c)] = con::colour_number(c, colours);
    return con::TerminalLooks(colours, number, true);
}

std::string differences(const std::vector<Cell>& cells, int width, int height, const con::Placement& at,
                        const con::ScreenModel& model, const con::TerminalLooks& looks)
{
    if (cells.size() != static_cast<std::size_t>(width * height))
        return std::to_string(cells.size()) + " cells for " + std::to_string(width) + "x" + std::to_string(height) + "\n";
    std::map<std::tuple<int, int, bool, bool, bool>, std::string> look_of_pen;
    std::map<int, std::string> bg_of_pen;
    std::map<std::string, int> pen_of_bg;
    std::string out;
    int wrong = 0;
    // The limit is tested between cells, and one cell can add three lines, so up to seven may come
    // out.
    for (int y = 0; y < height && wrong < 5; ++y) {
        for (int x = 0; x < width && wrong < 5; ++x) {
            const Cell& s = cells[static_cast<std::size_t>(y * width + x)];
            const std::string where = "column " + std::to_string(x) + ", row " + std::to_string(y);
            // Model cells count from 1: with left 3, x 3 gives column 1 and x 2 gives 0, outside.
            const int mx = x - at.left + 1, my = y - at.top + 1;
            if (mx < 1 || mx > con::cols || my < 1 || my > at.rows_shown) {
                if (s.ch != " " || !s.own_bg) {
                    out += where + ", around the screen, shows \"" + s.ch + "\" on " + s.bg + "\n";
                    ++wrong;
                }
                continue;
            }
            const con::Cell c = model.at(mx, my);
            if (s.ch != looks.glyph_of(c)) {
                out += where + " shows \"" + s.ch + "\" where the model has \"" + looks.glyph_of(c) + "\"\n";
                ++wrong;
            }
            const con::Pen& pen = looks.pen_of(c);
            const auto [it, added] = look_of_pen.try_emplace({pen.fg, pen.bg, pen.bold, pen.reverse, pen.blink}, s.look);
            if (!added && it->second != s.look) {
                out += where + " shows " + s.look + " where its pen showed " + it->second + "\n";
                ++wrong;
            }
            // Two maps check both directions: if backgrounds 1 and 4 both show as the same colour,
            // the second lookup finds 1 and reports 4.
            const auto [b, b_added] = bg_of_pen.try_emplace(pen.bg, s.bg);
            const auto [p, p_added] = pen_of_bg.try_emplace(s.bg, pen.bg);
            if ((!b_added && b->second != s.bg) || (!p_added && p->second != pen.bg)) {
                out += where + ": background " + std::to_string(pen.bg) + " shows as " + s.bg + "\n";
                ++wrong;
            }
        }
    }
    return out;
}

}  // namespace shown
