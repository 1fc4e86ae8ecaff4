// SPDX-License-Identifier: MIT
#pragma once
// Turns the cells that changed into terminal output, as the running
// terminal's description says to: cursor moves, attribute and colour
// changes, characters. It keeps what the terminal's pen and cursor are, so
// that nothing is sent twice: no reset after each update, no colour set
// again that is set already, no move to where the cursor stands.
//
// It sends only what every terminal users have carries out as its
// description says (tests/test_terminal_capabilities.cpp plays each into an
// emulator of the ECMA-48 basics): cursor moves, SGR attributes and colours
// (direct colours with semicolons), characters, clear after the plain
// colours, the cursor shown or hidden. Never rep, which GNU screen and mosh
// do not carry out; no erasing, scrolling or insert and delete, and nothing
// that counts on an erase taking the background colour (bce).
//
// The bytes are appended to a buffer of the caller's (the output queue's,
// which the backend sends once per update). Needs the terminal's
// description current (terminal/terminfo.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "looks/looks.h"

namespace con {

class UpdateWriter {
public:
    // Appends what it writes to `out`, which outlives it.
    explicit UpdateWriter(std::string& out) : out_(out) {}
    UpdateWriter(const UpdateWriter&) = delete;
    UpdateWriter& operator=(const UpdateWriter&) = delete;

    // Reads the capabilities of the running terminal, once: the writer uses
    // them while that terminal stays current.
    void load(bool has_colours);
    // The terminal's size, for its last column and its last cell; the pen
    // and the cursor's place are not known then.
    void resize(int lines, int columns);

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
    // Neither the pen, the cursor nor whether it shows is known (the
    // terminal was given back, written to by someone else, or an update to
    // it was cut short): the next output sets each again.
    void invalidate();

private:
    void forget_pen_and_cursor();
    void emit(std::string_view bytes) { out_ += bytes; }
    std::string_view move_sequence(int row, int col) const;
    void set_pen(const Pen& pen);
    std::string pen_change(const Pen& pen) const;

    // The capability strings the writer sends, as they go out (padding
    // done); empty where the terminal has none. Those with parameters are
    // formatted once for each set of them (param).
    struct Caps {
        const char *cup = nullptr, *hpa = nullptr, *vpa = nullptr, *cuf = nullptr, *cub = nullptr;
        const char *setaf = nullptr, *setf = nullptr, *setab = nullptr, *setb = nullptr;
        std::string cr, cuf1, cub1, sgr0, bold, rev, blink, op, cnorm, civis, clear;
    };
    enum class Param : uint8_t { cup, hpa, vpa, cuf, cub, setaf, setf, setab, setb };
    // `cap` with parameters a and b, formatted once; empty for a null cap.
    const std::string& param(Param which, const char* cap, long a, long b = 0) const;

    std::string& out_;
    Caps caps_;
    mutable std::unordered_map<uint64_t, std::string> params_;
    // What takes the pen from one state to another: the state packed (or
    // none_known) and the pen packed.
    struct PenChange {
        uint64_t from, to;
        bool operator==(const PenChange&) const = default;
    };
    struct PenChangeHash {
        std::size_t operator()(const PenChange& c) const { return std::hash<uint64_t>()(c.from * 0x9E3779B97F4A7C15ull ^ c.to); }
    };
    std::unordered_map<PenChange, std::string, PenChangeHash> pen_changes_;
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
