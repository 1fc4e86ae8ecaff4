// SPDX-License-Identifier: MIT
#pragma once
// The keys the page passes on by their DOM names (KeyboardEvent.key; Tab
// with Shift is ShiftTab), with the console's code for each. Letters, digits
// and minus are their character codes and are not listed.
#include <cstdint>
#include <utility>

#include "console/keycodes.h"

namespace page {

inline constexpr std::pair<const char*, int16_t> named_keys[] = {
    {"Tab", con::key_tab},
    {"ShiftTab", con::key_shift_tab},
    {"Enter", con::key_enter},
    {"Backspace", con::key_backspace},
    {"ArrowUp", con::key_up},
    {"ArrowDown", con::key_down},
    {"ArrowLeft", con::key_left},
    {"ArrowRight", con::key_right},
    {"PageUp", con::key_pgup},
    {"PageDown", con::key_pgdn},
};

}  // namespace page
