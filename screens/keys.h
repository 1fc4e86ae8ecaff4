#pragma once
// Key codes as the screens see them: an ordinary key is its character code
// (0..255), an extended key (0 then a scan code from getch) is the scan code
// times 256.
#include <cstdint>

inline constexpr int16_t key_backspace = 8;
inline constexpr int16_t key_tab = 9;
inline constexpr int16_t key_enter = 13;
inline constexpr int16_t key_minus = 45;
inline constexpr int16_t key_shift_tab = 0x0F00;
inline constexpr int16_t key_up = 0x4800;
inline constexpr int16_t key_pgup = 0x4900;
inline constexpr int16_t key_down = 0x5000;
inline constexpr int16_t key_pgdn = 0x5100;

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
