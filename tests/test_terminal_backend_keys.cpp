// SPDX-License-Identifier: MIT
// Keys through the terminal backend: what the terminal sends reaches the
// program as key codes, the keypad as the description sets it, and keys that
// come in one write are read in order and drawn once.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "console/keycodes.h"

#include "tests/terminal_backend_support.h"

namespace {

using namespace backend_tests;

// The probe's count of keys read and its last four key codes, from its
// rows 21 and 22 on an 80-column terminal.
struct KeysSeen {
    int count = -1;
    std::vector<int> last;
};

KeysSeen keys_seen(tmux::Session& s)
{
    KeysSeen k;
    const tmux::Screen sc = s.screen();
    std::istringstream row21(sc.text(20, 20, 40)), row22(sc.text(21, 20, 40));
    std::string word, colon;
    if (!(row21 >> word >> k.count) || word != "KEY")
        k.count = -1;
    row22 >> word;
    for (int code; row22 >> code;)
        k.last.push_back(code);
    return k;
}

TEST(TerminalBackend, KeysReachTheProgramAsKeyCodes)
{
    struct Row {
        const char* name;
        std::vector<std::string> keys;  // tmux key names
        const char* text;               // or typed literally
        int code;                       // the one key code that arrives; 0: none
        bool arrives_alone = false;     // the x is sent only once the key has come
    };
    const Row table[] = {
        {"Tab", {"Tab"}, nullptr, con::key_tab},
        {"Shift-Tab", {"BTab"}, nullptr, con::key_shift_tab},
        {"Enter", {"Enter"}, nullptr, con::key_enter},
        {"Enter as LF", {"C-j"}, nullptr, con::key_enter},
        {"keypad Enter", {"KPEnter"}, nullptr, con::key_enter},
        {"keypad 5", {"KP5"}, nullptr, '5'},
        {"keypad 0", {"KP0"}, nullptr, '0'},
        {"keypad minus", {"KP-"}, nullptr, '-'},
        {"Backspace", {"BSpace"}, nullptr, con::key_backspace},
        {"Ctrl-H", {"C-h"}, nullptr, con::key_backspace},
        {"Up", {"Up"}, nullptr, con::key_up},
        {"Down", {"Down"}, nullptr, con::key_down},
        {"Left", {"Left"}, nullptr, con::key_left},
        {"Right", {"Right"}, nullptr, con::key_right},
        {"PgUp", {"PPage"}, nullptr, con::key_pgup},
        {"PgDn", {"NPage"}, nullptr, con::key_pgdn},
        {"Home", {"Home"}, nullptr, con::key_home},
        {"End", {"End"}, nullptr, con::key_end},
        {"Ins", {"IC"}, nullptr, con::key_insert},
        {"Del", {"DC"}, nullptr, con::key_delete},
        {"F1", {"F1"}, nullptr, con::key_f(1)},
        {"F5", {"F5"}, nullptr, con::key_f(5)},
        {"F10", {"F10"}, nullptr, con::key_f(10)},
        {"Esc alone, once the escape delay is over", {"Escape"}, nullptr, con::key_esc, true},
        {"Ctrl-S is a key, not flow control", {"C-s"}, nullptr, 19},
        {"Ctrl-Q", {"C-q"}, nullptr, 17},
        {"letter", {"a"}, nullptr, 'a'},
        {"capital", {"Z"}, nullptr, 'Z'},
        {"digit", {"7"}, nullptr, '7'},
        {"minus", {"-"}, nullptr, '-'},
        {"space", {"Space"}, nullptr, ' '},
        {"a UTF-8 letter is dropped", {}, "\xc3\xa9", 0},
        {"a CJK letter is dropped", {}, "\xe4\xb8\xad", 0},
        {"F12 is dropped", {"F12"}, nullptr, 0},
        {"Shift-Up is Up", {"S-Up"}, nullptr, con::key_up},
        {"Ctrl-Down is Down", {"C-Down"}, nullptr, con::key_down},
        {"Alt-x is dropped", {"M-x"}, nullptr, 0},
        {"Alt-Z is dropped", {"M-Z"}, nullptr, 0},
    };
    tmux::Session s("exec " + probe, sized(80, 25));
    ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
    const int pid = s.pane_pid();
    ASSERT_GT(pid, 1);
    int count = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        if (row.text != nullptr)
            s.send_text(row.text);
        else
            s.send_keys(row.keys);
        if (row.arrives_alone && !s.wait_until([&] { return keys_seen(s).count > count; }))
            ADD_FAILURE() << "the key did not arrive on its own";
        // An x after each key marks where its codes end.
        s.send_keys({"x"});
        KeysSeen seen;
        const auto x_shown = [&] {
            seen = keys_seen(s);
            return seen.count > count && !seen.last.empty() && seen.last.back() == 'x';
        };
        // Row 22 may show only a part of its update, with the x of the row
        // before at its end: the x counts once the pane shows all the
        // program drew.
        if (!s.wait_until([&] { return x_shown() && s.settled(pid) && x_shown(); })) {
            ADD_FAILURE() << "the x after the key did not arrive";
            continue;
        }
        if (row.code != 0) {
            EXPECT_EQ(seen.count, count + 2) << "one key, then the x";
            ASSERT_GE(seen.last.size(), 2u);
            EXPECT_EQ(seen.last[seen.last.size() - 2], row.code);
        } else {
            EXPECT_EQ(seen.count, count + 1) << "nothing, then the x";
        }
        count = seen.count;
    }
    ASSERT_TRUE(quits(s));
}

// The keypad stays numeric on every terminal type, so that each of its keys
// sends what is printed on it (NumLock off: the arrows', PgUp's, ... own
// sequences; on: the digits), and the cursor keys stay in the mode the
// description's smkx sets (urxvt's sets only the keypad's). Both as the
// terminal itself holds them (tmux's pane flags), at the start and after the
// terminal was given back and taken again.
TEST(TerminalBackend, KeypadStaysNumericAndCursorKeysAsTheDescriptionSetsThem)
{
    struct Row {
        const char* term;
        const char* cursor_keys;  // 1: application mode
    };
    const Row table[] = {
        {"tmux-256color", "1"}, {"xterm-256color", "1"}, {"rxvt-unicode", "0"}, {"st-256color", "1"},
        {"mlterm", "1"},        {"vte-256color", "1"},   {"linux", "0"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.term);
        tmux::Options o = sized(80, 25);
        o.term = row.term;
        tmux::Session s("exec " + probe, o);
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        const std::string modes = "#{keypad_flag} #{keypad_cursor_flag}";
        EXPECT_EQ(s.format(modes), std::string("0 ") + row.cursor_keys);
        s.send_keys({"r"});
        ASSERT_TRUE(s.wait_for_text(key_line(1, 'r')));
        EXPECT_EQ(s.format(modes), std::string("0 ") + row.cursor_keys);
        ASSERT_TRUE(quits(s));
    }
}

// Keys that come faster than the screen is drawn (a held key, a paste) are
// all read, in order, and the terminal gets one update for them: the screen
// after the last, never the ones between.
TEST(TerminalBackend, KeysInOneWriteAreReadInOrderAndDrawnOnce)
{
    PtyProbe p(80, 25);
    ASSERT_NE(p.read_after(key_line(0, 0)).find("PROBE"), std::string::npos);
    p.send("a");
    const std::string one = p.read_after("1: 97");
    // 24 keys in one write: Downs in both keypad modes, then letters, the last
    // four b, c, d, e.
    std::string burst;
    for (int i = 0; i < 10; ++i)
        burst += "\033OB\033[B";
    burst += "bcde";
    p.send(burst);
    const std::string update = p.read_after("25: 101");
    EXPECT_NE(update.find("25: 101"), std::string::npos) << update;
    EXPECT_NE(update.find("98 99 100 101"), std::string::npos) << "the last four keys, in order: " << update;
    // One update, about the size of the one for a single key (a few more
    // are allowed, should the machine stall the probe past the redraw
    // interval); one a key would be some twenty times that.
    EXPECT_LT(update.size(), 4 * one.size()) << update;
    p.send("q");
    std::string message;
    EXPECT_EQ(p.wait_exit(message), 0);
}

}  // namespace
