// SPDX-License-Identifier: MIT
#pragma once
// A terminal's screen as an emulator shows it (pyte, tmux, what GNU screen
// or mosh drew into tmux), compared with the screens' model: what the tests
// of the editor on real terminal types share.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "looks/looks.h"
#include "terminal/draw.h"

namespace shown {

// One cell as the emulator shows it: its character (UTF-8), and its
// background and whole look (colours and attributes) as that emulator names
// them.
struct Cell {
    std::string ch = " ";
    std::string bg;
    std::string look;
    bool own_bg = true;  // the terminal's own background
};

// The screens' model after `keys` on the data file `file`, run in process
// as the editor runs them: the first screen when there are none.
con::ScreenModel model_after(const std::vector<uint8_t>& file, const std::vector<int16_t>& keys);

// The looks the terminal backend uses on terminal type `term` in a UTF-8
// locale; the type's description is current afterwards. None when the type
// is unknown.
std::optional<con::TerminalLooks> looks_of(const std::string& term);

// How `cells` (width x height of them, row by row) differ from `model`
// placed `at`: a line for each of the first few differences, empty when the
// screen shows the model. Every cell must show the model's character (a
// blank around the screen, in the terminal's own background); each pen
// must show one way, and pens of different backgrounds different ones (a
// run of blanks left undrawn shows another look).
std::string differences(const std::vector<Cell>& cells, int width, int height, const con::Placement& at,
                        const con::ScreenModel& model, const con::TerminalLooks& looks);

}  // namespace shown
