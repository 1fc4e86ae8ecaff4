// SPDX-License-Identifier: MIT
#pragma once
// Key codes as the screens see them: the console's (console/keycodes.h), plus
// two values of the selection screen's own that stand for no key.
#include <cstdint>

#include "console/keycodes.h"

using con::key_backspace;
using con::key_down;
using con::key_enter;
using con::key_minus;
using con::key_pgdn;
using con::key_pgup;
using con::key_shift_tab;
using con::key_tab;
using con::key_up;

// Values the selection screen keeps in c2 that stand for no key. No keystroke
// gives 4092: ordinary keys are below 256 and extended keys have a low byte 0.
inline constexpr int16_t nokey = 4092;
// Set by a pane right after an edit: skip one key read so the whole screen is
// drawn once more first. It is also the letter p, which means nothing here.
inline constexpr int16_t after_edit = 112;

constexpr bool is_lower(int16_t k) { return k >= 97 && k <= 122; }
constexpr bool is_upper(int16_t k) { return k >= 65 && k <= 90; }
// z1 = c2 - 48 is a digit's value when it lies in 0..9.
constexpr bool is_digit_value(int16_t d) { return d >= 0 && d <= 9; }

// Reads one key and folds 0 + scan code into scan * 256.
int16_t readkey();
