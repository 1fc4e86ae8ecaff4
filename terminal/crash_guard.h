// SPDX-License-Identifier: MIT
#pragma once
// The terminal given back from a fault's signal handler (crash_signals):
// the shell's modes and the leave string, with async-signal-safe calls
// only, before the process ends by that signal as it would have (its core
// dump included).
#include <termios.h>

#include <string_view>

namespace con::crash_guard {

// Catches the crash signals (on a stack of their own, for a stack
// overflow) and lets them in; remove() puts them back as they were.
void install();
void remove();

// From now on a fault gives the terminal on `in_fd` the modes `shell` and
// sends `leave` to `out_fd`; until disarm().
void arm(int in_fd, int out_fd, const termios& shell, std::string_view leave);
void disarm();

}  // namespace con::crash_guard
