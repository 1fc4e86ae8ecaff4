#pragma once
// Turns what curses reads from the terminal into the console's key codes: an
// ordinary key is its character code 1..255, an extended key its console scan
// code * 256 (getch then hands it out as 0 and the scan code). 0 means the
// input is no key for the screens and is dropped.
#include <cstdint>

namespace con {

// A character read by wget_wch (its OK result).
int16_t fold_char(uint32_t ch);

// A function key read by wget_wch (its KEY_CODE_YES result, a KEY_ code).
int16_t fold_keycode(int key);

// Teaches curses the keypad's application-mode sequences (keypad() turns
// that mode on) that the terminal description leaves out, as the keys they
// stand for: otherwise keypad Enter (ESC O M) or keypad 5 (ESC O u) would
// reach the screens as Esc and two letters. Sequences the description has
// keep their meaning. Needs a running curses screen.
void define_keypad_keys();

}  // namespace con
