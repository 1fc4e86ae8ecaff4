// SPDX-License-Identifier: MIT
#pragma once
// What it costs, in bytes sent to an xterm-like terminal, to bring the
// terminal from showing one screen model to showing the next. Two ways are
// written out here as real escape sequences: the least a backend could send
// for the cells that changed, and a naive full repaint of all 1000 cells.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace bench {

// How a colour is set: ANSI 30..37, 90..97 and 40..47 for the terminal's
// own 16 colours, or 38;5;N and 48;5;N for the xterm 256-colour entry
// nearest the colour (as the backend shows it on a 256-colour terminal).
enum class ColourForm { ansi16, palette256 };

// Where the terminal's pen and cursor stand after the bytes written so far.
// Coordinates are the model's, from 1; 0 means not known.
struct Pen {
    int fg = -1, bg = -1;  // palette numbers 0..15 and 0..7; -1 not known
    int x = 0, y = 0;
};

// Writes escape sequences into `out` and keeps the pen they leave. The model
// is shown with its top-left cell at terminal column/row (1 + ox, 1 + oy).
class Emitter {
public:
    Emitter(int ox, int oy, int term_cols, ColourForm form = ColourForm::ansi16)
        : ox_(ox), oy_(oy), term_cols_(term_cols), form_(form) {}

    // Bytes that the cheapest cursor move / colour change would take.
    std::size_t move_cost(const Pen& p, int x, int y) const;
    std::size_t colour_cost(const Pen& p, uint8_t attr) const;

    void move(int x, int y);
    void colour(uint8_t attr);  // a model attribute byte; blink is not shown
    void put(uint8_t ch);       // one character at the pen, which moves on

    const Pen& pen() const { return pen_; }
    // The pen after a colour change, and after one character.
    static void recolour(Pen& p, uint8_t attr);
    void advance(Pen& p) const;

    std::string out;

private:
    std::string move_sequence(const Pen& p, int tx, int ty) const;
    std::string colour_sequence(const Pen& p, uint8_t attr) const;

    int ox_, oy_, term_cols_;
    ColourForm form_;
    Pen pen_;
};

// Appends the least bytes that show `after` over `before` (nullptr: over a
// terminal whose cells are all unknown): for each run of changed cells a
// cursor move, a colour change where the colour differs, one byte per
// character; a gap between two runs on a row is rewritten when that is
// cheaper than the jump over it. Returns the bytes appended.
std::size_t lower_bound(const con::ScreenModel* before, const con::ScreenModel& after, Emitter& e);

// Appends a repaint of all 1000 cells row by row, changing colour only where
// it differs from the cell before. Returns the bytes appended.
std::size_t full_repaint(const con::ScreenModel& after, Emitter& e);

}  // namespace bench
