// SPDX-License-Identifier: MIT
// The pane as capture-pane -e shows it, read back into cells: each cell's
// character and the colours and attributes its SGR sequences gave it.
#include "tests/tmux_harness.h"

#include <string>
#include <vector>

namespace tmux {

namespace {

// Applies one SGR parameter list to the cell state.
void apply_sgr(std::string_view params, Cell& c)
{
    // Numbers parted by semicolons are gathered here and applied in the second loop, because a
    // colour such as 38;5;n spans several of them. A token with colons holds its whole colour, so
    // it needs no look-ahead.
    std::vector<int> p;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = params.find(';', from);
        std::string_view tok = params.substr(from, end == std::string_view::npos ? end : end - from);
        // A sub-parameter list (4:3, 38:5:n) counts by its first number,
        // except colours, whose parts follow.
        if (tok.find(':') != std::string_view::npos) {
            std::size_t f2 = 0;
            std::vector<int> sub;
            for (;;) {
                const std::size_t e2 = tok.find(':', f2);
                const std::string_view part = tok.substr(f2, e2 == std::string_view::npos ? e2 : e2 - f2);
                sub.push_back(part.empty() ? 0 : std::stoi(std::string(part)));
                if (e2 == std::string_view::npos)
                    break;
                f2 = e2 + 1;
            }
            // 38:5:196 makes 196 the foreground, and 48:5:196 does the same for the background.
            if ((sub[0] == 38 || sub[0] == 48) && sub.size() >= 3 && sub[1] == 5)
                (sub[0] == 38 ? c.fg : c.bg) = sub[2];
            else if (sub[0] == 38 || sub[0] == 48)
                (sub[0] == 38 ? c.fg : c.bg) = -2;  // direct colour: not a palette entry
        } else {
            // An empty parameter counts as 0, so "1;" sets bold and then resets it. std::stoi
            // throws on a token that does not begin with a number.
            p.push_back(tok.empty() ? 0 : std::stoi(std::string(tok)));
        }
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    if (params.empty())
        p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0) {
            // A reset also clears the pen's character, which does no harm: decode gives each cell
            // its character after copying the pen.
            c = Cell{};
        } else if (n == 1) {
            c.bold = true;
        } else if (n == 22) {
            c.bold = false;
        } else if (n == 5) {
            c.blink = true;
        } else if (n == 25) {
            c.blink = false;
        } else if (n == 7) {
            c.reverse = true;
        } else if (n == 27) {
            c.reverse = false;
        } else if (n >= 30 && n <= 37) {
            c.fg = n - 30;
        } else if (n == 39) {
            c.fg = -1;
        } else if (n >= 40 && n <= 47) {
            c.bg = n - 40;
        } else if (n == 49) {
            c.bg = -1;
        } else if (n >= 90 && n <= 97) {
            // The bright colours follow the first eight: 94 gives 94 - 90 + 8 = 12.
            c.fg = n - 90 + 8;
        } else if (n >= 100 && n <= 107) {
            c.bg = n - 100 + 8;
        } else if (n == 38 || n == 48) {
            int& target = n == 38 ? c.fg : c.bg;
            // The parts of a colour are skipped once used, with the loop's own ++i taking the last
            // step. In 38;5;7 the 5 and the 7 would otherwise be read as blink and reverse.
            if (i + 2 < p.size() && p[i + 1] == 5) {
                target = p[i + 2];
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                target = -2;
                i += 4;
            }
        }
    }
}

}  // namespace

Cell Screen::at(int x, int y) const
{
    // A row is only as long as what was decoded into it, so x is checked against its own row. A
    // position outside gives a default cell, which lets text() read past a row's end.
    if (y < 0 || y >= static_cast<int>(rows.size()) || x < 0 ||
        x >= static_cast<int>(rows[static_cast<std::size_t>(y)].size()))
        return Cell{};
    return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

std::string Screen::text(int y, int x, int len) const
{
    std::string s;
    const int width = y >= 0 && y < static_cast<int>(rows.size())
                          ? static_cast<int>(rows[static_cast<std::size_t>(y)].size())
                          : 0;
    // A negative len reads to the end of the row. Otherwise exactly len cells are joined: x = 2
    // and len = 5 take cells 2 to 6, whether or not the row reaches that far.
    const int end = len < 0 ? width : x + len;
    for (int i = x; i < end; ++i)
        s += at(i, y).ch;
    return s;
}

Screen decode(std::string_view in)
{
    Screen sc;
    // There is a row from the start, so rows.back() is valid before any line feed.
    sc.rows.emplace_back();
    // The pen lives outside the loop and is not reset at a line feed, so colours and attributes
    // carry over into the next row.
    Cell pen;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b == 0x1b) {
            if (i + 1 < in.size() && in[i + 1] == '[') {
                std::size_t j = i + 2;
                // Runs to the byte that ends the sequence. Only 'm' changes the pen; other
                // sequences are dropped. If the input ends first, i lands past the end and the
                // outer loop stops.
                while (j < in.size() && (static_cast<unsigned char>(in[j]) < 0x40 || in[j] > 0x7e))
                    ++j;
                if (j < in.size() && in[j] == 'm')
                    apply_sgr(in.substr(i + 2, j - i - 2), pen);
                i = j + 1;
            } else if (i + 1 < in.size() && in[i + 1] == ']') {
                // OSC (a hyperlink): up to BEL or ESC backslash.
                std::size_t j = i + 2;
                while (j < in.size() && in[j] != '\a' && !(in[j] == 0x1b && j + 1 < in.size() && in[j + 1] == '\\'))
                    ++j;
                // BEL is one byte, ESC backslash two. Without either, j is at the end of the input
                // and j + 2 stops the outer loop.
                i = j < in.size() && in[j] == '\a' ? j + 1 : j + 2;
            } else {
                i += 2;
            }
            continue;
        }
        if (b == '\n') {
            sc.rows.emplace_back();
            ++i;
            continue;
        }
        // The lead byte gives the length of a UTF-8 character: 0xe2 means three bytes, all kept in
        // one cell. substr shortens the piece when the input ends inside it.
        std::size_t len = 1;
        if (b >= 0xf0)
            len = 4;
        else if (b >= 0xe0)
            len = 3;
        else if (b >= 0xc0)
            len = 2;
        Cell c = pen;
        c.ch = std::string(in.substr(i, len));
        sc.rows.back().push_back(c);
        i += len;
    }
    // capture-pane ends its last line with a line feed too.
    if (sc.rows.size() > 1 && sc.rows.back().empty())
        sc.rows.pop_back();
    return sc;
}

}  // namespace tmux
