// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "looks/palette.h"

namespace con {

std::string load_terminfo(const char* term)
{
    // The description's lines and columns as they stand: no ioctl, no
    // LINES or COLUMNS.
    use_env(FALSE);
    // ncurses refuses a longer name as if no description were installed.
    constexpr std::size_t longest_name = 512;
    if (std::strlen(term) > longest_name)
        return "unknown terminal type \"" + term_for_message(term) + "\": longer than any terminal's name";
    // The one loaded before stays current until this one is taken; then it
    // is freed (nothing holds its strings once another is loaded).
    TERMINAL* const before = cur_term;
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) != OK) {
        set_curterm(before);
        return err == -1 ? "no terminal descriptions are installed"
                         : "unknown terminal type \"" + term_for_message(term) + "\"";
    }
    if (string_capability("cup") == nullptr) {
        del_curterm(cur_term);
        set_curterm(before);
        return "terminal type \"" + term_for_message(term) + "\" cannot place the cursor";
    }
    if (before != nullptr && before != cur_term)
        del_curterm(before);
    return {};
}

const char* string_capability(const char* name)
{
    const char* s = tigetstr(name);
    return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

int number_capability(const char* name)
{
    const int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

bool flag_capability(const char* name) { return tigetflag(name) > 0; }

std::string without_padding(const char* cap)
{
    std::string out;
    for (const char* c = cap; c != nullptr && *c; ++c) {
        if (c[0] == '$' && c[1] == '<')
            if (const char* close = std::strchr(c, '>')) {
                c = close;
                continue;
            }
        out += *c;
    }
    return out;
}

namespace {

std::string caps_in_order(std::initializer_list<const char*> names)
{
    std::string out;
    for (const char* name : names)
        out += without_padding(string_capability(name));
    return out;
}

std::string foreground_sequence(int n)
{
    const char* setaf = string_capability("setaf");
    if (setaf == nullptr)
        return {};
    const char* out = tiparm(setaf, n, 0, 0, 0, 0, 0, 0, 0, 0);  // those it does not name are 0
    return out != nullptr ? out : "";
}

// Whether `s` ends with the numbers in `parts`, each after a ':' or ';',
// and a final 'm'.
bool ends_with_parameters(std::string_view s, std::initializer_list<int> parts)
{
    if (s.empty() || s.back() != 'm')
        return false;
    s.remove_suffix(1);
    for (auto it = std::rbegin(parts); it != std::rend(parts); ++it) {
        const std::string num = std::to_string(*it);
        if (s.size() < num.size() + 1 || s.substr(s.size() - num.size()) != num)
            return false;
        s.remove_suffix(num.size());
        if (s.back() != ':' && s.back() != ';')
            return false;
        s.remove_suffix(1);
    }
    return true;
}

}  // namespace

std::string start_string()
{
    std::string out = caps_in_order({"smcup", "smkx"});
    // The keypad's application mode (ESC =) makes urxvt, st and mlterm send
    // the VT100 keypad's digit sequences (ESC O r is its 2) for the keypad's
    // arrows, PgUp, Home, ... with NumLock off: the same bytes that stand for
    // the digits elsewhere. Kept numeric (ESC >), the keypad sends what is
    // printed on each key in every terminal; the cursor keys keep the mode
    // smkx set, which the key strings are written for.
    if (out.find("\x1b=") != std::string::npos)
        out += "\x1b>";
    return out;
}

std::string leave_string(bool colours)
{
    return (colours ? caps_in_order({"op"}) : "") + caps_in_order({"sgr0", "rmkx", "cnorm", "rmcup"});
}

bool foreground_sends_rgb(int n, int r, int g, int b) { return ends_with_parameters(foreground_sequence(n), {r, g, b}); }

bool foreground_sends_palette_entry(int n) { return ends_with_parameters(foreground_sequence(n), {5, n}); }

Colours colours_of_terminal()
{
    // Colours need a way to set both text and background.
    const bool settable = (string_capability("setaf") != nullptr && string_capability("setab") != nullptr) ||
                          (string_capability("setf") != nullptr && string_capability("setb") != nullptr);
    const int colours = number_capability("colors"), pairs = number_capability("pairs");
    if (!settable)
        return Colours::mono;
    // As many pairs as the screens' combinations, a background of eight
    // with each text colour, as a terminal that counts them promises.
    if (colours >= (1 << 24) && pairs >= 8 * 16)
        return Colours::direct;
    if (colours >= 256 && pairs >= 8 * 16)
        return Colours::palette256;
    if (colours >= 16 && pairs >= 8 * 16)
        return Colours::sixteen;
    if (colours >= 8 && pairs >= 8 * 8)
        return Colours::eight;
    return Colours::mono;
}

int colour_number(int colour, Colours colours)
{
    const int n = terminal_colour(colour, colours);
    if (colours != Colours::direct)
        return n;
    const Rgb rgb = dos_palette[static_cast<std::size_t>(colour)];
    if (foreground_sends_rgb(n, rgb.r, rgb.g, rgb.b))
        return n;
    const int entry = terminal_colour(colour, Colours::palette256);
    if (foreground_sends_palette_entry(entry))
        return entry;
    return ansi_colour(colour);
}

std::vector<KeyString> key_strings()
{
    std::vector<KeyString> out;
    for (const KeyCapability& c : key_capabilities()) {
        const char* s = string_capability(c.name);
        if (s != nullptr && s[0] == '\033' && s[1] != '\0')
            out.push_back({s, c.key});
    }
    return out;
}

std::vector<KeyString> key_strings_of(const char* term)
{
    TERMINAL* const running = cur_term;
    std::vector<KeyString> out;
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) == OK) {
        out = key_strings();
        del_curterm(cur_term);
    }
    set_curterm(running);
    return out;
}

std::string term_for_message(const char* term)
{
    constexpr std::size_t longest = 64;
    std::string shown;
    for (; *term && shown.size() < longest; ++term)
        shown += *term >= 0x20 && *term < 0x7F ? *term : '?';
    if (*term)
        shown += "...";
    return shown;
}

}  // namespace con
