// SPDX-License-Identifier: MIT
#pragma once
// The keys the page passes on by their DOM names (KeyboardEvent.key; Tab
// with Shift is ShiftTab), with the console's code for each: every key the
// terminal backend gives a code (terminal/key_decoder.h), so that the page's
// screens are the terminal's after any keys. A key whose DOM name is one
// printable ASCII character (space to tilde) is that character's code and is
// not listed. Keys left out are no key, as in the terminal: F11 and up, and
// everything typed with Ctrl, Alt or Meta (the browser's own shortcuts).
#include <cstdint>
#include <utility>

#include "console/keycodes.h"

namespace page {

inline constexpr std::pair<const char*, int16_t> named_keys[] = {
    {"Tab", con::key_tab},
    {"ShiftTab", con::key_shift_tab},
    {"Enter", con::key_enter},
    {"Backspace", con::key_backspace},
    {"Escape", con::key_esc},
    {"ArrowUp", con::key_up},
    {"ArrowDown", con::key_down},
    {"ArrowLeft", con::key_left},
    {"ArrowRight", con::key_right},
    {"PageUp", con::key_pgup},
    {"PageDown", con::key_pgdn},
    {"Home", con::key_home},
    {"End", con::key_end},
    {"Insert", con::key_insert},
    {"Delete", con::key_delete},
    {"F1", con::key_f(1)},
    {"F2", con::key_f(2)},
    {"F3", con::key_f(3)},
    {"F4", con::key_f(4)},
    {"F5", con::key_f(5)},
    {"F6", con::key_f(6)},
    {"F7", con::key_f(7)},
    {"F8", con::key_f(8)},
    {"F9", con::key_f(9)},
    {"F10", con::key_f(10)},
};

}  // namespace page
