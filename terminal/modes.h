// SPDX-License-Identifier: MIT
#pragma once
// The real terminal's modes while the screens run, worked out from the
// shell's own: one written list of what changes, everything else as the
// shell had it.
#include <termios.h>

namespace con {

// The shell's modes `shell` with the screens' changes (terminal/modes.cpp).
termios screen_modes(const termios& shell);

// Whether two sets of modes are the same.
bool same_modes(const termios& a, const termios& b);

}  // namespace con
