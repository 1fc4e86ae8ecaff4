// SPDX-License-Identifier: MIT
#pragma once
// Shared helpers of the screen tests: a fixture record table, a scripted run
// of a screen routine, and readers of the snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/script_backend.h"
#include "core/records.h"
#include "core/state.h"
#include "screens/colours.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "tests/test_support.h"

namespace screens_test {

using Keys = std::vector<int16_t>;
using testsupport::name_of;
using testsupport::padded;
using testsupport::repeat;
using testsupport::set_name;

// Yellow text on background b, as the console keeps it (three background bits).
constexpr uint8_t yellow_on(int b) { return static_cast<uint8_t>(((b & 7) << 4) | dos::yellow); }

// "REC" and the two-digit index: each row of a pane tells which record it shows.
inline std::string rec_name(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "REC%02d", index);
    return text;
}

// Start state, a clean console, and every record named after its index.
inline void fresh()
{
    reset_state();
    con::reset();
    for (int i = 0; i < 42; ++i)
        set_name(i, rec_name(i));
}

// Runs a screen routine against a script of keys. The routine either returns
// (finished) or asks for a key after the last one (the script ran out).
struct ScreenRun {
    con::ScriptBackend backend;
    bool finished = false;

    ScreenRun(void (*routine)(), Keys keys) : backend(std::move(keys))
    {
        con::use_backend(&backend);
        try {
            routine();
            finished = true;
        } catch (const con::ScriptExhausted&) {
        }
        con::use_backend(nullptr);
    }
    ScreenRun(const ScreenRun&) = delete;
    ScreenRun& operator=(const ScreenRun&) = delete;

    const con::ScreenModel& snap(std::size_t k) const { return backend.snapshots.at(k); }
    const con::ScreenModel& last() const { return backend.snapshots.back(); }
    std::size_t reads() const { return backend.snapshots.size(); }
};

// True when the len cells from (x, y) along the row all have attribute attr.
inline bool all_attr(const con::ScreenModel& m, int x, int y, int len, uint8_t attr)
{
    for (int i = 0; i < len; ++i)
        if (m.at(x + i, y).attr != attr)
            return false;
    return true;
}

// Selection screen panes: 1 American (columns 6..19), 2 Soviet (24..37), rows 6..15.
inline int pane_left(int pane) { return pane == 1 ? 6 : 24; }
inline int pane_colour(int pane) { return pane == 1 ? dos::blue : dos::red; }

// The record each row of a pane shows, read back from the "RECnn" names; -1
// for a row that shows no such name.
inline std::vector<int> shown_records(const con::ScreenModel& m, int pane)
{
    std::vector<int> out;
    for (int row = 1; row <= 10; ++row) {
        const std::string t = m.text(pane_left(pane), 5 + row, 14);
        int n = -1;
        if (t.rfind("REC", 0) == 0 && t.substr(5) == std::string(9, ' '))
            n = std::stoi(t.substr(3, 2));
        out.push_back(n);
    }
    return out;
}

// The pane row drawn black (the highlight), 0 when none is; -1 when a row is
// in neither the pane's colour nor black, or more than one is black.
inline int highlighted_row(const con::ScreenModel& m, int pane)
{
    int found = 0;
    for (int row = 1; row <= 10; ++row) {
        if (all_attr(m, pane_left(pane), 5 + row, 14, yellow_on(dos::black))) {
            if (found)
                return -1;
            found = row;
        } else if (!all_attr(m, pane_left(pane), 5 + row, 14, yellow_on(pane_colour(pane)))) {
            return -1;
        }
    }
    return found;
}

// Sets the selection state from which the edit screen picks record `index`,
// as a pane would hand it over on Enter.
inline void select_record(int index)
{
    c2 = key_enter;
    if (index <= 20) {
        win = 1;
        bg = dos::blue;
        sbs1 = index <= 9 ? 0 : 10;
        pos1 = static_cast<int16_t>(index - sbs1 + 1 - (index > 17 ? 1 : 0));
    } else {
        win = 2;
        bg = dos::red;
        sbs2 = static_cast<int16_t>(std::clamp(index - 9, 21, 32));
        pos2 = static_cast<int16_t>(index - sbs2 + 1);
    }
}

// Edit screen: the screen row of the field that has the cursor (its cell is
// black: 0 on the name, 8 on a figure or END), 0 when none or several do.
inline int cursor_row(const con::ScreenModel& m)
{
    int found = 0;
    for (int row = 2; row <= 25; ++row) {
        const con::Cell& c = m.at(15, row);
        if (c.attr == yellow_on(dos::black)) {
            if (found)
                return 0;
            found = row;
        }
    }
    return found;
}

// Edit screen: the figures record `record`'s layout row has, by the layout
// row of its index.
inline int figure_count(int record)
{
    const int row = record > 20 ? record - 21 : record;
    if (row == 18)
        return 5;
    if (row == 19)
        return 4;
    if (row == 20)
        return 2;
    return 7;
}

// Edit screen: the screen row of END on record `record`.
inline int end_row(int record) { return 4 + 2 * figure_count(record); }

// Every field cell in grey except the one on `cursor` (a screen row), which is black.
inline ::testing::AssertionResult field_colours(const con::ScreenModel& m, int record, int cursor)
{
    struct Cell {
        int y, len;
    };
    std::vector<Cell> cells = {{2, 13}};
    for (int k = 0; k < figure_count(record); ++k)
        cells.push_back({4 + 2 * k, 6});
    cells.push_back({end_row(record), 3});
    for (const Cell& c : cells) {
        const uint8_t want = yellow_on(c.y == cursor ? dos::black : dos::light_grey);
        if (!all_attr(m, 15, c.y, c.len, want))
            return ::testing::AssertionFailure() << "field on row " << c.y << " is not 0x" << std::hex << int(want);
    }
    return ::testing::AssertionSuccess();
}

inline Keys operator+(Keys a, const Keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace screens_test
