#pragma once
// Turns the cells that changed into terminal output, as the running
// terminal's description says to: cursor moves, attribute and colour
// changes, characters. It keeps what the terminal's pen and cursor are, so
// that nothing is sent twice: no reset after each update, no colour set
// again that is set already, no move to where the cursor stands.
//
// The bytes go into a buffer that the backend sends once per update. Needs
// the terminal's description current (terminal/terminfo.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/looks.h"

namespace con {

class UpdateWriter {
public:
    // Reads the capabilities of the running terminal, once: the writer uses
    // them while that terminal stays current.
    void load(bool has_colours);
    // The terminal's size, for its last column and its last cell.
    void resize(int lines, int columns);
    // The pen and the cursor are not known (the terminal was cleared or
    // written to by someone else); the next output sets both.
    void forget();

    // `count` copies of `glyph` (one cell each, UTF-8) from row, col (from 0)
    // along the row, drawn with `pen`.
    void put(int row, int col, const Pen& pen, std::string_view glyph, int count = 1);
    // Whether writing the unchanged cells from the cursor up to col again
    // costs less than moving over them: true when the cursor stands on row
    // `row` before col, the pen in use is `pen` (the pen of those cells) and
    // `glyph_bytes` (the bytes of their characters) are fewer than the move.
    bool rewrite_is_cheaper(int row, int col, const Pen& pen, std::size_t glyph_bytes) const;
    int cursor_col(int row) const { return row == row_ && known_ ? col_ : -1; }

    void move(int row, int col);
    void show_cursor(bool visible);
    // Plain attributes and the terminal's own colours.
    void plain();
    // The whole terminal cleared, in plain attributes and the terminal's own
    // colours, and the cursor at its top left.
    void clear();
    // Neither the pen, the cursor nor whether it shows is known: the
    // terminal was given back and its state is anyone's.
    void forget_all();

    // What has been written since the last take.
    std::string take();

private:
    void emit(const std::string& cap);  // through tputs, for padding
    std::string move_sequence(int row, int col) const;
    void set_pen(const Pen& pen);

    // The running terminal's capability strings the writer sends; null
    // where it has none.
    struct Caps {
        const char *cup = nullptr, *cr = nullptr, *hpa = nullptr, *vpa = nullptr;
        const char *cuf1 = nullptr, *cuf = nullptr, *cub1 = nullptr, *cub = nullptr;
        const char *sgr0 = nullptr, *bold = nullptr, *rev = nullptr, *blink = nullptr;
        const char *setaf = nullptr, *setf = nullptr, *setab = nullptr, *setb = nullptr;
        const char *rep = nullptr, *op = nullptr, *cnorm = nullptr, *civis = nullptr, *clear = nullptr;
    };

    std::string out_;
    Caps caps_;
    bool colours_ = false;
    bool am_ = false, xenl_ = false;
    int lines_ = 0, columns_ = 0;
    // The terminal's state as the bytes written so far leave it.
    bool known_ = false;  // cursor position known
    int row_ = 0, col_ = 0;
    bool pen_known_ = false;
    Pen pen_;
    int cursor_ = -1;  // visible 1, hidden 0, not known -1
};

}  // namespace con
