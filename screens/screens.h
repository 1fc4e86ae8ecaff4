// SPDX-License-Identifier: MIT
#pragma once
// The three screens: the selection screen (displ with its panes win1 and
// win2), the record edit screen (edsys) and the entry routines for names
// (getalph) and numbers (numin). They work on the shared state of
// core/state.h and the record table, and draw on the console.
#include <array>
#include <cstdint>

#include "core/records.h"

// The lowest row either screen draws on: the selection screen's END stands
// on row 18, and so does the edit screen's after the most figures a layout
// has (seven). The rows below are only ever cleared, so a terminal of this
// many rows shows all there is to see.
inline constexpr int deepest_row = 18;

void displ();
void win1();
void win2();
void edsys();
void getalph();
void numin();

// Edit screen state. aa is END's field number as the last layout pass left it
// (the next free number while a pass runs); navigation wraps on it.
inline int16_t aa = 0;
// Field number of each figure, set in every pass in which its figure is present.
inline int16_t progcost = 0;
inline int16_t unitcost = 0;
inline int16_t rdcost = 0;
inline int16_t safety = 0;
inline int16_t maxrd = 0;
inline int16_t maxsafe = 0;
inline int16_t weight = 0;
inline int16_t payload = 0;
inline int16_t y = 0;      // screen row of the figure being laid out
inline int16_t z = 0;      // layout row of the record being edited
inline int16_t pcost = 0;  // shown value of a two-byte figure (the shown one-byte one is cost)

// A record's name as a zero-terminated text, for cprintf and plain output. The
// extra byte keeps the text terminated whatever the name bytes hold.
std::array<char, 16> name_text(const systems& s);
