#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace con {

const char* string_capability(const char* name)
{
    const char* s = tigetstr(name);
    return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string terminfo_problem(const char* term)
{
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) != OK)
        return err == -1 ? "no terminal descriptions are installed"
                         : "unknown terminal type \"" + term_for_message(term) + "\"";
    const bool can_place = string_capability("cup") != nullptr;
    del_curterm(cur_term);
    if (!can_place)
        return "terminal type \"" + term_for_message(term) + "\" cannot place the cursor";
    return {};
}

namespace {

std::string foreground_sequence(int n)
{
    const char* setaf = string_capability("setaf");
    if (setaf == nullptr)
        return {};
    const char* out = tiparm(setaf, n);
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

bool foreground_sends_rgb(int n, int r, int g, int b) { return ends_with_parameters(foreground_sequence(n), {r, g, b}); }

bool foreground_sends_palette_entry(int n) { return ends_with_parameters(foreground_sequence(n), {5, n}); }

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

std::string leave_screen_string()
{
    std::string out;
    for (const char* name : {"sgr0", "rmkx", "cnorm", "rmcup"}) {
        const char* cap = string_capability(name);
        if (cap == nullptr)
            continue;
        for (const char* c = cap; *c; ++c) {
            // Padding: "$<5>", "$<2*/>".
            if (c[0] == '$' && c[1] == '<')
                if (const char* close = std::strchr(c, '>')) {
                    c = close;
                    continue;
                }
            out += *c;
        }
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
