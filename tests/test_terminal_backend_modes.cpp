// SPDX-License-Identifier: MIT
// The real terminal's modes while the screens run, worked out from whatever
// the shell had, and the shell's own again at the end.
#include <gtest/gtest.h>

#include <cstring>

#include "terminal/modes.h"

#include "tests/terminal_backend_support.h"

namespace {

using namespace backend_tests;
using con::same_modes;

// The terminal's signal characters are what stty makes them: with none set,
// Ctrl-C, Ctrl-\ and Ctrl-Z are keys like any other.
TEST(TerminalBackend, SignalCharactersUndefinedBySttyAreKeys)
{
    tmux::Session s("stty intr undef quit undef susp undef; exec " + probe, sized(80, 25));
    ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
    struct Row {
        const char* key;
        int code;
    };
    const Row table[] = {{"C-c", 3}, {"C-\\", 28}, {"C-z", 26}};
    int count = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.key);
        s.send_keys({row.key});
        ++count;
        EXPECT_TRUE(s.wait_for_text(key_line(count, row.code)));
    }
    ASSERT_TRUE(quits(s));
}

// The terminal's modes while the screens run, from a shell that had each
// of them the other way: every character is a key as soon as it is typed
// and echoes nothing, flow control is off, the signal characters raise
// their signals; the rest is as the shell had it, and all of it is the
// shell's again once the program ends.
TEST(TerminalBackend, ModesWhileTheScreensRunWhateverTheShellHad)
{
    termios shell = fresh_modes();
    shell.c_iflag |= ICRNL | INLCR | IGNCR | IXON | IXOFF;
    shell.c_lflag |= ICANON | ECHO | IEXTEN | NOFLSH;
    shell.c_lflag &= ~ISIG;
    shell.c_oflag |= OPOST | ONLCR;
    shell.c_cc[VMIN] = 0;
    shell.c_cc[VTIME] = 5;
    PtyProbe p(80, 25, "tmux-256color", &shell);
    ASSERT_NE(p.read_after(key_line(0, 0)).find("PROBE"), std::string::npos);
    const termios t = p.modes();
    struct Row {
        const char* name;
        bool set;
        bool expected;
    };
    const Row table[] = {
        {"ICANON: a key is read as it comes", (t.c_lflag & ICANON) != 0, false},
        {"ECHO: keys are not echoed", (t.c_lflag & ECHO) != 0, false},
        {"IEXTEN: no line editing", (t.c_lflag & IEXTEN) != 0, false},
        {"ICRNL: Enter is CR", (t.c_iflag & ICRNL) != 0, false},
        {"INLCR: Ctrl-J is LF", (t.c_iflag & INLCR) != 0, false},
        {"IGNCR: Enter is not dropped", (t.c_iflag & IGNCR) != 0, false},
        {"IXON: Ctrl-S does not freeze the screen", (t.c_iflag & IXON) != 0, false},
        {"IXOFF: no flow control sent", (t.c_iflag & IXOFF) != 0, false},
        {"VMIN 1", t.c_cc[VMIN] == 1, true},
        {"VTIME 0", t.c_cc[VTIME] == 0, true},
        {"ISIG: the interrupt, quit and suspend characters work", (t.c_lflag & ISIG) != 0, true},
        {"NOFLSH as the shell had it", (t.c_lflag & NOFLSH) != 0, true},
        {"output as the shell had it", (t.c_oflag & (OPOST | ONLCR)) == (OPOST | ONLCR), true},
        {"the shell's characters", std::memcmp(&t.c_cc[VINTR], &shell.c_cc[VINTR], VEOF - VINTR + 1) == 0, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.set, row.expected);
    }
    p.send("q");
    std::string message;
    EXPECT_EQ(p.wait_exit(message), 0);
    EXPECT_TRUE(same_modes(p.modes(), shell)) << "the shell's modes are not back";
}

}  // namespace
