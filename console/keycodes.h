// SPDX-License-Identifier: MIT
#pragma once
// The key codes the console hands out: an ordinary key is its character code
// (1..126), an extended key its scan code times 256 (getch gives 0, then the
// scan code). Every layer names a key from this one table.
#include <cstdint>

namespace con {

constexpr int16_t extended(int scan) { return static_cast<int16_t>(scan << 8); }

inline constexpr int16_t key_backspace = 8;
inline constexpr int16_t key_tab = 9;
// Ctrl-L: the terminal backend draws the whole screen again; the screens
// never see it.
inline constexpr int16_t key_redraw = 12;
inline constexpr int16_t key_enter = 13;
inline constexpr int16_t key_esc = 27;
inline constexpr int16_t key_minus = 45;

inline constexpr int16_t key_shift_tab = extended(0x0F);
// F1..F10 are scan codes 0x3B..0x44.
constexpr int16_t key_f(int n) { return extended(0x3A + n); }
inline constexpr int16_t key_home = extended(0x47);
inline constexpr int16_t key_up = extended(0x48);
inline constexpr int16_t key_pgup = extended(0x49);
inline constexpr int16_t key_left = extended(0x4B);
inline constexpr int16_t key_right = extended(0x4D);
inline constexpr int16_t key_end = extended(0x4F);
inline constexpr int16_t key_down = extended(0x50);
inline constexpr int16_t key_pgdn = extended(0x51);
inline constexpr int16_t key_insert = extended(0x52);
inline constexpr int16_t key_delete = extended(0x53);

}  // namespace con
