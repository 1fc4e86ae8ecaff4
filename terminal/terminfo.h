// SPDX-License-Identifier: MIT
#pragma once
// The terminal description, read once from terminfo and kept apart from the
// rest of the backend: <term.h> defines every capability name as a macro.
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "looks/looks.h"

namespace con {

// Reads the description of terminal type `term` once and keeps it as the
// current one, in place of (and freeing) the one loaded before. Empty when
// the type is known and can place the cursor; otherwise what is wrong with
// it, as the end of a sentence (and the one before stays current). The size is never taken from it or from LINES and COLUMNS: the
// backend asks the terminal.
std::string load_terminfo(const char* term);

// The capability string `name` of the current description, or null when it
// has none (or no such capability is known).
const char* string_capability(const char* name);
// The number `name`, or -1 when it has none.
int number_capability(const char* name);
bool flag_capability(const char* name);

// A capability string as it is sent: padding ("$<5>", "$<2*/>") dropped.
std::string without_padding(const char* cap);

// The key strings of the current description, for the capabilities of
// key_capabilities(). Strings that are missing or do not begin with ESC are
// left out.
std::vector<KeyString> key_strings();
// The same for terminal type `term`; empty when the type is unknown. The
// current description stays current.
std::vector<KeyString> key_strings_of(const char* term);

// What takes the terminal for the screens: the alternate screen and the
// keys' application mode, which the key strings are written for, with the
// keypad itself left numeric (ESC >) where smkx turns its application mode on.
std::string start_string();
// What gives it back, in this order: the terminal's own colours (with
// `colours`), plain attributes, keypad off, cursor shown, alternate screen
// left. Capabilities the terminal lacks are left out.
std::string leave_string(bool colours);

// Which colours the terminal shows, and the colour number it is sent for
// each palette entry (-1 on mono). A direct-colour description may keep its
// lowest numbers for the terminal's own palette (0..7 on xterm-direct, so
// black is 0 there either way); a colour whose RGB value it does not send
// as RGB takes the nearest 256-colour entry where it sends that as one, and
// otherwise the terminal's own colour.
Colours colours_of_terminal();
int colour_number(int colour, Colours colours);

// A terminal type as a message may show it: TERM comes from outside, so any
// byte that is not printable ASCII shows as '?', and a long value is cut.
std::string term_for_message(const char* term);

// What the current description sends to set the text colour to colour
// number n (its setaf): whether that is the RGB form for r, g, b (38;2;R;G;B
// or 38:2::R:G:B), and whether it is the 256-colour palette form for entry n
// (38;5;N).
bool foreground_sends_rgb(int n, int r, int g, int b);
bool foreground_sends_palette_entry(int n);

}  // namespace con
