// SPDX-License-Identifier: MIT
#pragma once
// Shared variables through which the screens hand state to one another.
// Every one lives for the whole run; reset_state() puts back the start values.
#include <cstdint>

inline int16_t c2 = 0;     // last key code; an extended key is its scan code * 256
inline int16_t z1 = 0;     // c2 - 48: a digit key's value when it lies in 0..9
inline int16_t win = 1;    // selection focus: 1 American list, 2 Soviet list, 3 END
inline int16_t sbs1 = 0;   // American list offset, 0..10
inline int16_t sbs2 = 21;  // Soviet list offset, 21..32
inline int16_t pos1 = 1;   // highlighted row of the American list, 1..10
inline int16_t pos2 = 1;   // highlighted row of the Soviet list, 1..10
inline int16_t st = 0;     // 0 until the selection screen has read its first key
inline int16_t chas = 0;   // index into sys of the record being listed or edited
inline int16_t bg = 0;     // edit screen background: 1 American, 4 Soviet
inline int16_t bc = 0;     // background of the cell being drawn
inline int16_t fl = 0;     // number entry limit: 100 or 10000
inline int32_t y8 = 0;     // name entry: next letter's place; number entry: the value
inline uint32_t y9 = 0;    // copy of the number just entered, stored into the record
inline int8_t neg = 0;     // 1 while a negative number is being typed

// Scratch shared by several routines; carries nothing from one to another.
inline int16_t count = 0;  // record index (load, save), pane row, letter counter
inline int8_t cost = 0;    // name-length byte while saving; a one-byte figure while shown

// Puts every shared variable and the record table back to their start
// values, as at program start.
void reset_state();
