// SPDX-License-Identifier: MIT
#include "bench/frame_cost.h"

#include <array>
#include <string>

#include "looks/palette.h"

namespace bench {

namespace {

// Text palette (0 black, 1 blue, ... 6 brown, 7 light grey, 14 yellow) to
// ANSI colour numbers: the low three bits swap red and blue.
constexpr std::array<int, 8> ansi_of = {0, 4, 2, 6, 1, 5, 3, 7};

int fg_of(uint8_t attr) { return attr & 15; }
// The mask drops the top bit, so attribute 0x6E gives background 6 and foreground 14.
int bg_of(uint8_t attr) { return (attr >> 4) & 7; }

// In the ANSI form, foreground 14 has low bits 6, which map to 3; adding back the 8 gives 11 and
// so "93". Background 6 gives "43".
std::string colour_parameter(ColourForm form, bool foreground, int colour)
{
    if (form == ColourForm::palette256)
        return (foreground ? "38;5;" : "48;5;") +
               std::to_string(con::nearest_xterm256(con::dos_palette[static_cast<std::size_t>(colour)]));
    const int ansi = ansi_of[colour & 7] + (colour & 8);
    return std::to_string(foreground ? (ansi < 8 ? 30 + ansi : 90 + ansi - 8) : 40 + ansi);
}

std::string csi(const std::string& params, char final) { return "\x1b[" + params + final; }

}  // namespace

std::string Emitter::move_sequence(const Pen& p, int x, int y) const
{
    if (p.x == x && p.y == y)
        return {};
    const int tx = x + ox_, ty = y + oy_;
    // Absolute position is always possible; every relative form below is
    // taken when it is shorter.
    std::string best = (tx == 1 && ty == 1) ? csi("", 'H')
                       : tx == 1            ? csi(std::to_string(ty), 'H')
                                            : csi(std::to_string(ty) + ";" + std::to_string(tx), 'H');
    // Only a strictly shorter form replaces the best so far, so on a tie the earlier candidate
    // stays.
    auto consider = [&best](std::string s) {
        if (s.size() < best.size())
            best = std::move(s);
    };
    // Relative forms need a known start; with either coordinate unknown only the absolute form is
    // right.
    if (p.x == 0 || p.y == 0)
        return best;
    if (p.y == y) {
        const int dx = x - p.x;
        // Carriage return goes to the terminal's first column, not the model's, so it fits only
        // when the shifted column is 1.
        consider(tx == 1 ? "\r" : csi(std::to_string(tx), 'G'));
        if (dx == 1)
            consider(csi("", 'C'));
        else if (dx > 1)
            consider(csi(std::to_string(dx), 'C'));
        else if (dx == -1)
            consider("\b");
        else
            consider(csi(std::to_string(-dx), 'D'));
    } else if (p.x == x) {
        const int dy = y - p.y;
        consider(csi(std::to_string(ty), 'd'));
        if (dy == 1)
            consider("\n");
        else if (dy > 1)
            consider(csi(std::to_string(dy), 'B'));
        else if (dy == -1)
            consider(csi("", 'A'));
        else
            consider(csi(std::to_string(-dy), 'A'));
    } else if (tx == 1 && y == p.y + 1) {
        // Two bytes reach the start of the next row, which no absolute form can match.
        consider("\r\n");
    }
    return best;
}

// Both colours share one sequence. An unknown pen holds -1, which equals no colour, so attribute
// 0x6E then gives ESC[93;43m, 8 bytes; a pen already in both colours costs nothing.
std::string Emitter::colour_sequence(const Pen& p, uint8_t attr) const
{
    const int fg = fg_of(attr), bg = bg_of(attr);
    std::string params;
    if (fg != p.fg)
        params = colour_parameter(form_, true, fg);
    if (bg != p.bg) {
        if (!params.empty())
            params += ';';
        params += colour_parameter(form_, false, bg);
    }
    return params.empty() ? std::string{} : csi(params, 'm');
}

// Measures the very string that move would write, so price and output cannot drift apart.
std::size_t Emitter::move_cost(const Pen& p, int x, int y) const { return move_sequence(p, x, y).size(); }

std::size_t Emitter::colour_cost(const Pen& p, uint8_t attr) const { return colour_sequence(p, attr).size(); }

void Emitter::move(int x, int y)
{
    // The sequence depends on where the pen stands now, so it is built before the pen is updated.
    out += move_sequence(pen_, x, y);
    pen_.x = x;
    pen_.y = y;
}

void Emitter::recolour(Pen& p, uint8_t attr)
{
    p.fg = fg_of(attr);
    p.bg = bg_of(attr);
}

void Emitter::colour(uint8_t attr)
{
    out += colour_sequence(pen_, attr);
    recolour(pen_, attr);
}

// With no offset and 40 terminal columns, a character at x 40 leaves x at 0 and the next move is
// absolute; with 80 columns x becomes 41 and stays known.
void Emitter::advance(Pen& p) const
{
    // After the terminal's last column the cursor waits to wrap: where it
    // stands then differs between terminals, so it counts as not known.
    if (++p.x + ox_ > term_cols_)
        p.x = 0;
}

void Emitter::put(uint8_t ch)
{
    out += static_cast<char>(ch);
    advance(pen_);
}

std::size_t lower_bound(const con::ScreenModel* before, const con::ScreenModel& after, Emitter& e)
{
    // The emitter may already hold earlier output; only bytes added from here on are counted.
    const std::size_t start = e.out.size();
    auto changed = [&](int x, int y) { return before == nullptr || before->at(x, y) != after.at(x, y); };
    for (int y = 1; y <= con::rows; ++y) {
        int x = 1;
        while (x <= con::cols) {
            if (!changed(x, y)) {
                ++x;
                continue;
            }
            // A run of changed cells starts at x. When the pen stands a few
            // cells before it on this row, writing those unchanged cells
            // again may cost less than the jump over them.
            const int run = x;
            const Pen pen = e.pen();
            if (pen.y == y && pen.x != 0 && pen.x < x) {
                // The rewrite is priced on a copy, so the emitter's pen and output stay as they
                // are until a way is chosen.
                Pen p = pen;
                std::size_t rewrite = 0;
                for (int g = pen.x; g < x; ++g) {
                    rewrite += e.colour_cost(p, after.at(g, y).attr) + 1;
                    Emitter::recolour(p, after.at(g, y).attr);
                }
                // Both prices end with the pen at x in that cell's colour, so they compare like
                // with like. In one colour, a gap of 3 costs 3 bytes against 4 for ESC[3C and is
                // rewritten; a gap of 4 costs 4 either way and is jumped.
                rewrite += e.colour_cost(p, after.at(x, y).attr);
                const std::size_t jump = e.move_cost(pen, x, y) + e.colour_cost(pen, after.at(x, y).attr);
                if (rewrite < jump)
                    x = pen.x;
            }
            // After stepping back to the pen's own column this move writes nothing.
            e.move(x, y);
            // Cells before run are the unchanged gap and are written regardless; from run on, the
            // first unchanged cell or the row's end stops the loop.
            for (; x <= con::cols && (x < run || changed(x, y)); ++x) {
                e.colour(after.at(x, y).attr);
                e.put(after.at(x, y).ch);
            }
        }
    }
    return e.out.size() - start;
}

std::size_t full_repaint(const con::ScreenModel& after, Emitter& e)
{
    const std::size_t start = e.out.size();
    for (int y = 1; y <= con::rows; ++y) {
        // The pen is left past the previous row's last cell. Where that column is still known and
        // there is no column offset, this costs only CR LF.
        e.move(1, y);
        for (int x = 1; x <= con::cols; ++x) {
            e.colour(after.at(x, y).attr);
            e.put(after.at(x, y).ch);
        }
    }
    return e.out.size() - start;
}

}  // namespace bench
