// SPDX-License-Identifier: MIT
#pragma once
// The hardware record table and the two fixed tables that give each layout
// row's parameter-block length (ct) and the place of each figure (flds).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct systems {
    std::array<uint8_t, 15> hw{};     // name: up to 14 letters, zero-terminated; hw[14] is always 0
    std::array<uint8_t, 42> parms{};  // parameter block; bytes at and beyond ct[row] stay 0

    bool operator==(const systems&) const = default;
};

// 0..20 American, 21..41 Soviet, each in file order.
inline std::array<systems, 42> sys{};

// A name holds at most 14 letters, so hw[14] stays its terminator.
inline constexpr std::size_t max_name_letters = 14;

// American record 17 is never listed on the selection screen and cannot be opened.
inline constexpr int16_t hidden_record = 17;

// A record's place in its side's list as the selection screen lists it,
// counted from 1 (American 1..20, Soviet 1..21); nullopt for hidden_record.
std::optional<int16_t> list_position(int16_t index);

// The record at list position `position` of a side; nullopt when the side
// has no such position.
std::optional<int16_t> record_at(bool soviet, int16_t position);

// Parameter bytes in the file for each layout row; entries 21..41 are unused.
inline constexpr std::array<int16_t, 42> ct = {
    33, 33, 35, 34, 33, 33, 33, 33, 37, 37, 37, 37, 37, 37, 37, 33, 33, 33, 29, 30, 28,
};

// Offset (into parms) of the high byte of a figure that has none.
inline constexpr int16_t no_high_byte = 38;

// 22 rows of 12 columns, entry row * 12 + column; row 21 is unused.
// Columns: 0/1 PROGRAM COST low/high, 2 UNIT COST, 3 R&D COST, 4 SAFETY,
// 5 MAX R&D, 6 MAX SAFETY, 7 unused (always 7), 8/9 WEIGHT high/low,
// 10/11 MAX PAYLOAD low/high. In a presence column 0 means "not present".
// Row 3's MAX PAYLOAD high byte (18) is the same byte as its R&D COST.
inline constexpr std::array<int16_t, 264> flds = {
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 0
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 1
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 2
    10, 11, 12, 18, 5, 30, 31, 7, 0,  0,  16, 18,  // 3
    10, 11, 12, 18, 5, 29, 30, 7, 0,  0,  16, 17,  // 4
    10, 11, 12, 18, 5, 29, 30, 7, 0,  0,  16, 17,  // 5
    10, 11, 12, 18, 5, 29, 30, 7, 0,  0,  16, 17,  // 6
    10, 11, 12, 18, 5, 29, 30, 7, 0,  0,  16, 17,  // 7
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 8
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 9
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 10
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 11
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 12
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 13
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 14
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 15
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 16
    10, 11, 12, 18, 5, 29, 30, 7, 14, 13, 0,  0,   // 17
    10, 38, 0,  19, 5, 25, 26, 7, 0,  0,  0,  0,   // 18: one-byte PROGRAM COST
    10, 11, 0,  0,  5, 0,  27, 7, 14, 13, 0,  0,   // 19
    0,  0,  0,  0,  5, 0,  18, 7, 0,  0,  0,  0,   // 20
    0,  0,  0,  0,  0, 0,  0,  0, 0,  0,  0,  0,   // 21
};

// The row of ct and flds that record `index` uses: its index on the American
// side, its index - 21 on the Soviet side.
constexpr int16_t layout_row(int16_t index) { return index > 20 ? index - 21 : index; }

// One editable figure, in the edit screen's order.
struct figure {
    const char* label;  // as the edit screen prints it
    int8_t lo;          // flds column of the low (or only) byte
    int8_t hi;          // flds column of the high byte; -1 for a one-byte figure
    int8_t presence;    // flds column whose entry above 0 means the row has it
    int16_t limit;      // number entry limit handed in fl
};

inline constexpr std::array<figure, 8> figures = {{
    {"PROGRAM COST", 0, 1, 0, 10000},
    {"UNIT COST", 2, -1, 2, 100},
    {"R&D COST", 3, -1, 3, 100},
    {"SAFETY", 4, -1, 4, 100},
    {"MAX R&D", 5, -1, 5, 100},
    {"MAX SAFETY", 6, -1, 6, 100},
    {"WEIGHT", 9, 8, 8, 10000},  // high byte first in the table, presence on it
    {"MAX PAYLOAD", 10, 11, 10, 10000},
}};

// Whether layout row `row` has figure `f`.
bool has_figure(int16_t row, const figure& f);

// The value the edit screen shows: a two-byte figure as signed 16-bit, or its
// lo byte unsigned when it has no high byte; a one-byte figure as signed 8-bit.
int32_t read_figure(const systems& s, int16_t row, const figure& f);

// Stores the low 8 or 16 bits of n into the figure's bytes; higher bits are dropped.
void store_figure(systems& s, int16_t row, const figure& f, uint32_t n);

// The parms offsets a figure occupies on layout row `row`: its low (or only)
// byte and, for a figure that has one there, its high byte (else -1).
struct figure_bytes {
    int16_t lo;
    int16_t hi;
    int width() const { return hi < 0 ? 1 : 2; }
};
figure_bytes bytes_of(int16_t row, const figure& f);

// The values read_figure can give for the figure on that row: -32768..32767
// for two bytes, 0..255 for the one-byte form of a two-byte figure,
// -128..127 for a one-byte figure. Exactly the values that store_figure
// keeps whole: each reads back as itself.
struct figure_range {
    int32_t min;
    int32_t max;
    bool fits(int64_t n) const { return n >= min && n <= max; }
};
figure_range range_of(int16_t row, const figure& f);

// The figure with this edit-screen label, or nullptr.
const figure* figure_by_label(std::string_view label);
