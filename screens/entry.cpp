// SPDX-License-Identifier: MIT
// Line entry of a name into the record and of a signed number into y8. Each
// routine owns the keyboard until its end key, and redraws its cell (the
// current window) by clearing it and writing plain output.
#include "console/console.h"
#include "core/records.h"
#include "core/state.h"
#include "screens/keys.h"
#include "screens/reading.h"
#include "screens/screens.h"

namespace {

constexpr auto max_letters = static_cast<int32_t>(max_name_letters);

void show_name()
{
    con::clrscr();
    con::plain(name_text(sys[chas]).data());
}

void show_number(int32_t n)
{
    con::clrscr();
    con::plain(n);
}

}  // namespace

void getalph()
{
    const Reading was = reading;
    reading = Reading::name;
    auto& hw = sys[chas].hw;
    for (count = 0; count < max_letters; ++count)
        hw[count] = 0;
    hw[0] = static_cast<uint8_t>(c2);
    show_name();
    y8 = 1;
    do {
        c2 = readkey();
        if (is_lower(c2))
            c2 -= 32;
        if (is_upper(c2)) {
            hw[y8] = static_cast<uint8_t>(c2);
            show_name();
            y8 += 1;
        }
        if (c2 == key_backspace) {
            y8 -= 1;
            if (y8 < 0)
                y8 = 0;
            hw[y8] = 0;
            show_name();
        }
    } while (y8 < max_letters && c2 != key_enter && c2 != key_down && c2 != key_up);
    reading = was;
}

void numin()
{
    const Reading was = reading;
    reading = Reading::number;
    // The caller has just cleared the cell.
    if (c2 != key_minus) {
        y8 = z1;
        con::plain(y8);
    } else {
        neg = 1;
        y8 = 0;
        con::plain("-");
    }
    do {
        c2 = readkey();
        z1 = static_cast<int16_t>(c2 - 48);
        if (c2 == key_backspace)
            y8 /= 10;
        else if (y8 < fl && is_digit_value(z1))
            y8 = y8 * 10 + z1;
        // y8 keeps the magnitude while typing; the sign is for the display.
        show_number(neg == 1 ? -y8 : y8);
    } while (c2 != key_enter);
    if (neg == 1) {
        y8 = -y8;
        neg = 0;
    }
    reading = was;
}
