// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace con {

namespace {

ScreenModel model;
Backend* backend = nullptr;
KeyHalves halves;

// Every screen is drawn whole on every key, so fill, cprintf and plain run
// for each cell of it: they keep the cursor, the edge and the attribute in
// locals, which a store of a Cell (bytes, that may alias anything) would
// otherwise have reloaded from the model after every cell.

void fill(int x0, int x1, int y)
{
    if (x0 <= x1)
        std::fill_n(&model.at(x0, y), x1 - x0 + 1, Cell{' ', model.attr});
}

// The cell under the cursor. Not at(): the cursor may stand one past the
// window's last column.
Cell* cursor_cell() { return model.cells.data() + (model.cy - 1) * cols + (model.cx - 1); }

}  // namespace

std::string ScreenModel::text(int x, int y, int len) const
{
    std::string s;
    // Cut at column 40: text(38, y, 10) gives 3 characters.
    for (int i = 0; i < len && x + i <= cols; ++i)
        s += static_cast<char>(at(x + i, y).ch);
    return s;
}

ScreenModel& screen() { return model; }

void reset()
{
    model = ScreenModel{};
    halves.clear();
}

void use_backend(Backend* b) { backend = b; }

void textmode(int16_t m)
{
    // A mode switch clears the screen, shows the cursor and resets the
    // window and the attribute.
    model = ScreenModel{};
    model.mode = m;
    if (m == 3 && backend)
        backend->restore();
}

void _setcursortype(int16_t t) { model.cursor_visible = t != 0; }

// Blink comes from col, not from the old attribute: textcolor(14) on 0x97 gives 0x1E, blink off.
void textcolor(int16_t col) { model.attr = (model.attr & 0x70) | (col & 0x8F); }

void textbackground(int16_t col) { model.attr = (model.attr & 0x8F) | ((col & 7) << 4); }

void window(int16_t l, int16_t t, int16_t r, int16_t b)
{
    // A rectangle that does not fit the screen is ignored, as on the console.
    if (l < 1 || t < 1 || r > cols || b > rows || l > r || t > b)
        return;
    model.left = l;
    model.top = t;
    model.right = r;
    model.bottom = b;
    model.cx = l;
    model.cy = t;
}

void gotoxy(int16_t x, int16_t y)
{
    // With left = 5, x = 1 lands on screen column 5. A target outside the window leaves the cursor
    // where it was.
    const int sx = model.left + x - 1, sy = model.top + y - 1;
    if (x < 1 || y < 1 || sx > model.right || sy > model.bottom)
        return;
    model.cx = sx;
    model.cy = sy;
}

void clrscr()
{
    for (int y = model.top; y <= model.bottom; ++y)
        fill(model.left, model.right, y);
    model.cx = model.left;
    model.cy = model.top;
}

void clreol() { fill(model.cx, model.right, model.cy); }

void cprintf(const char* text)
{
    const uint8_t attr = model.attr;
    const int last = model.right;
    int x = model.cx;
    for (Cell* cell = cursor_cell(); *text && x <= last; ++text, ++x)
        *cell++ = {static_cast<uint8_t>(*text), attr};
    model.cx = x;
}

void plain(const char* text)
{
    int x = model.cx;
    for (Cell* cell = cursor_cell(); *text && x <= cols; ++text, ++x)
        (cell++)->ch = static_cast<uint8_t>(*text);
    model.cx = x;
}

void plain(int32_t n)
{
    char digits[16];
    *std::to_chars(digits, digits + sizeof digits - 1, n).ptr = '\0';
    plain(digits);
}

int16_t getch()
{
    // The lambda runs only when no scan code is pending, so an extended key's second half needs no
    // backend.
    return halves.next([] {
        if (!backend)
            throw std::logic_error("getch: no console backend");
        return backend->read_key(model);
    });
}

}  // namespace con
