#pragma once
// The terminal description lookup, kept apart from the backend: <term.h>
// defines every capability name as a macro.
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace con {

// The capability string `name` of the current terminal description, or null
// when it has none (or no such capability is known).
const char* string_capability(const char* name);

// Empty when terminal type `term` is known and can place the cursor;
// otherwise what is wrong with it, as the end of a sentence.
std::string terminfo_problem(const char* term);

// The key strings of the terminal curses runs on, for the capabilities of
// key_capabilities(). Strings that are missing or do not begin with ESC are
// left out.
std::vector<KeyString> key_strings();
// The same for terminal type `term`, with or without a running curses
// screen (which keeps its own terminal); empty when the type is unknown.
std::vector<KeyString> key_strings_of(const char* term);

// What leaves the screens on the current terminal (curses running): reset
// attributes, keypad off, cursor shown, alternate screen left, in that order,
// with any padding dropped; capabilities the terminal lacks are left out.
std::string leave_screen_string();

// A terminal type as a message may show it: TERM comes from outside, so any
// byte that is not printable ASCII shows as '?', and a long value is cut.
std::string term_for_message(const char* term);

// What the running terminal's description sends to set the text colour to
// colour number n (its setaf): whether that is the RGB form for r, g, b
// (38;2;R;G;B or 38:2::R:G:B), and whether it is the 256-colour palette
// form for entry n (38;5;N). Need a running curses screen.
bool foreground_sends_rgb(int n, int r, int g, int b);
bool foreground_sends_palette_entry(int n);

}  // namespace con
