// SPDX-License-Identifier: MIT
// The selection screen: title, headings, the American and Soviet panes and
// the END button; Tab and Shift-Tab move the focus between them.
#include "console/console.h"
#include "core/state.h"
#include "screens/colours.h"
#include "screens/keys.h"
#include "screens/reading.h"
#include "screens/screens.h"

namespace {

// Draws the ten rows of a pane from record `first`, skipping `skip`, with
// row `pos` highlighted when the pane has the focus.
void draw_rows(int16_t first, int16_t skip, int16_t pos, bool focused, int16_t colour)
{
    chas = first;
    for (count = 1; count <= 10; ++count) {
        if (chas == skip)
            chas += 1;
        con::gotoxy(1, count);
        con::textbackground(count == pos && focused ? focus_bg : colour);
        con::cprintf(name_text(sys[chas]).data());
        con::clreol();
        chas += 1;
    }
}

// After the edit screen: the selection screen's colours on a clean screen,
// and the marker that has the whole screen drawn once more before a key.
void back_from_edit()
{
    con::window(1, 1, 40, 25);
    con::textcolor(text_colour);
    con::textbackground(screen_bg);
    con::clrscr();
    c2 = after_edit;
}

}  // namespace

void win1()
{
    if (win == 1) {
        if (c2 == key_down) {
            if (pos1 < 10)
                pos1 += 1;
            else if (sbs1 < 10)
                sbs1 += 1;
        } else if (c2 == key_up) {
            if (pos1 > 1)
                pos1 -= 1;
            else if (sbs1 > 0)
                sbs1 -= 1;
        } else if (c2 == key_pgup) {
            sbs1 = sbs1 > 10 ? sbs1 - 10 : 0;
        } else if (c2 == key_pgdn) {
            sbs1 = sbs1 < 1 ? sbs1 + 10 : 10;
        }
    }
    con::window(6, 6, 19, 15);
    con::textbackground(american_bg);
    if (st == 0)
        con::clrscr();
    draw_rows(sbs1, hidden_record, pos1, win == 1, american_bg);
    if (c2 == key_enter && win == 1) {
        bg = american_bg;
        edsys();
        back_from_edit();
    }
}

void win2()
{
    if (win == 2) {
        if (c2 == key_down) {
            if (pos2 < 10)
                pos2 += 1;
            else if (sbs2 < 32)
                sbs2 += 1;
        } else if (c2 == key_up) {
            if (pos2 > 1)
                pos2 -= 1;
            else if (sbs2 > 21)
                sbs2 -= 1;
        } else if (c2 == key_pgup) {
            sbs2 = sbs2 > 30 ? sbs2 - 10 : 21;
        } else if (c2 == key_pgdn) {
            sbs2 = sbs2 < 23 ? sbs2 + 10 : 32;
        }
    }
    con::window(24, 6, 37, 15);
    // The first clear is in the American colour; every row is then drawn
    // over it in the Soviet one.
    con::textbackground(american_bg);
    if (st == 0)
        con::clrscr();
    draw_rows(sbs2, -1, pos2, win == 2, soviet_bg);
    if (c2 == key_enter && win == 2) {
        bg = soviet_bg;
        edsys();
        back_from_edit();
    }
}

void displ()
{
    const Reading was = reading;
    reading = Reading::selection;
    con::textmode(1);
    con::textbackground(screen_bg);
    con::textcolor(text_colour);
    con::_setcursortype(0);
    con::clrscr();
    c2 = nokey;
    for (;;) {
        if (c2 == after_edit)
            c2 = nokey;
        con::window(1, 1, 40, 25);
        con::textbackground(screen_bg);
        con::gotoxy(3, 2);
        con::cprintf("TOLVERANDIX BASIC SET EDITOR       ");
        con::gotoxy(6, 5);
        con::cprintf("AMERICAN          SOVIET    ");
        win1();
        win2();
        bc = win == 3 ? focus_bg : end_bg;
        con::textbackground(bc);
        con::window(24, 18, 36, 18);
        con::clrscr();
        con::cprintf("     END");
        // Right after an edit the screen is drawn whole once more before the
        // next key is read.
        if (c2 != after_edit)
            c2 = readkey();
        st = 1;
        if (c2 == key_tab) {
            win += 1;
            if (win == 4)
                win = 1;
        }
        if (c2 == key_shift_tab) {
            win -= 1;
            if (win == 0)
                win = 3;
        }
        if (c2 == key_enter && win == 3)
            break;
    }
    con::textmode(3);
    reading = was;
}
