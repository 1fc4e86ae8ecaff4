/*
 * Asks the terminfo library whether a terminal type has a description and a way to place the
 * cursor, and words each refusal with the type name made printable.
 */
#include "console/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace con {

std::string terminfo_problem(const char* term)
{
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) != OK)
        return err == -1 ? "no terminal descriptions are installed"
                         : "unknown terminal type \"" + term_for_message(term) + "\"";
    const char* cup = tigetstr("cup");
    // tigetstr gives null for a capability the description lacks and -1 for a name that is no
    // string capability.
    const bool can_place = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!can_place)
        return "terminal type \"" + term_for_message(term) + "\" cannot place the cursor";
    return {};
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
