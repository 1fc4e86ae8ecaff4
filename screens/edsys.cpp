// SPDX-License-Identifier: MIT
// The record edit screen: the record's name on top, one line per figure that
// its layout row has, and END. A letter on the name starts name entry, a digit
// or minus on a figure starts number entry; what is entered goes straight into
// the record.
#include "console/console.h"
#include "core/records.h"
#include "core/state.h"
#include "screens/colours.h"
#include "screens/keys.h"
#include "screens/reading.h"
#include "screens/screens.h"

namespace {

// The field-number variable of each figure, in the order of `figures`.
const std::array<int16_t*, 8> field_number = {
    &progcost, &unitcost, &rdcost, &safety, &maxrd, &maxsafe, &weight, &payload,
};

// Draws one figure's label and value on row y, and runs number entry on it
// when the field cursor is on it and the last key was a digit or minus.
void draw_figure(const figure& f, int16_t number, int16_t fd)
{
    con::window(1, 1, 40, 25);
    con::textbackground(bg);
    con::gotoxy(2, y);
    con::plain(f.label);

    bc = fd == number ? cursor_bg : field_bg;
    const int32_t value = read_figure(sys[chas], z, f);
    con::window(15, y, 20, y);
    con::textbackground(bc);
    con::clrscr();
    if (f.hi < 0) {
        cost = static_cast<int8_t>(value);
        con::plain(cost);
    } else {
        pcost = static_cast<int16_t>(value);
        con::plain(pcost);
    }

    if (fd == number && (is_digit_value(z1) || c2 == key_minus)) {
        con::clrscr();
        fl = f.limit;
        numin();
        y9 = static_cast<uint32_t>(y8);
        store_figure(sys[chas], z, f, y9);
    }
}

}  // namespace

void edsys()
{
    int16_t fd = 1;
    const Reading was = reading;
    reading = Reading::fields;
    // The American list never shows record 17, so its rows from 17 on stand
    // one record further.
    chas = pos1 + sbs1 - 1;
    if (chas > 16)
        chas += 1;
    if (win == 2)
        chas = pos2 + sbs2 - 1;
    con::window(1, 1, 40, 25);
    con::textbackground(bg);
    con::textcolor(text_colour);
    con::clrscr();

    for (;;) {
        drawn_fd = fd;
        con::textbackground(bg);
        con::textcolor(text_colour);
        con::window(1, 1, 40, 25);
        con::gotoxy(2, 2);
        con::plain("PROGRAM");

        bc = fd == 1 ? focus_bg : field_bg;
        con::window(15, 2, 27, 2);
        con::textbackground(bc);
        con::clrscr();
        con::plain(name_text(sys[chas]).data());
        if (is_lower(c2))
            c2 -= 32;
        if (fd == 1 && is_upper(c2)) {
            con::clrscr();
            getalph();
        }

        y = 4;
        z = layout_row(chas);
        aa = 2;
        for (std::size_t i = 0; i < figures.size(); ++i) {
            if (!has_figure(z, figures[i]))
                continue;
            *field_number[i] = aa;
            aa += 1;
            draw_figure(figures[i], *field_number[i], fd);
            y += 2;
        }

        bc = fd == aa ? cursor_bg : end_bg;
        con::window(15, y, 17, y);
        con::textbackground(bc);
        con::clrscr();
        con::textcolor(text_colour);
        con::plain("END");

        c2 = readkey();
        if (c2 == key_shift_tab || c2 == key_up) {
            fd -= 1;
            if (fd == 0)
                fd = aa;
        }
        if (c2 == key_tab || c2 == key_down) {
            fd += 1;
            if (fd == aa + 1)
                fd = 1;
        }
        z1 = static_cast<int16_t>(c2 - 48);
        if (fd == aa && c2 == key_enter) {
            reading = was;
            return;
        }
    }
}
