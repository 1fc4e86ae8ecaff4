// SPDX-License-Identifier: MIT
// Every way the terminal backend ends gives the terminal back: the program's
// own end, a crash (the crash guard), a terminal that closes, and no terminal
// to use at all.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/terminal_backend_support.h"

namespace {

using namespace backend_tests;

TEST(TerminalBackend, EveryWayOutGivesTheTerminalBack)
{
    struct Row {
        const char* name;
        int signal;  // 0: keys instead
        std::vector<std::string> keys;
        int status;
        const char* message;
        const char* setup;  // shell commands before the probe starts
    };
    const Row table[] = {
        {"END key", 0, {"q"}, 0, nullptr, ""},
        {"END key, SIGQUIT and SIGINT ignored from the start", 0, {"q"}, 0, nullptr, "trap '' QUIT INT; "},
        {"given back and taken again, then END", 0, {"r", "q"}, 0, nullptr, ""},
        {"SIGTERM", SIGTERM, {}, 128 + SIGTERM, "terminal_probe: stopped by SIGTERM", ""},
        {"SIGHUP", SIGHUP, {}, 128 + SIGHUP, "terminal_probe: stopped by SIGHUP", ""},
        {"SIGINT", SIGINT, {}, 128 + SIGINT, "terminal_probe: stopped by SIGINT", ""},
        {"SIGQUIT", SIGQUIT, {}, 128 + SIGQUIT, "terminal_probe: stopped by SIGQUIT", ""},
        {"SIGTERM, SIGHUP ignored from the start", SIGTERM, {}, 128 + SIGTERM, "terminal_probe: stopped by SIGTERM",
         "trap '' HUP; "},
        {"SIGUSR1", SIGUSR1, {}, 128 + SIGUSR1, "terminal_probe: stopped by SIGUSR1", ""},
        {"SIGALRM", SIGALRM, {}, 128 + SIGALRM, "terminal_probe: stopped by SIGALRM", ""},
        {"SIGPIPE", SIGPIPE, {}, 128 + SIGPIPE, "terminal_probe: stopped by SIGPIPE", ""},
        {"SIGRTMIN", SIGRTMIN, {}, 128 + SIGRTMIN, "terminal_probe: stopped by SIGRTMIN", ""},
        // The shell in the pane shares the program's process group, so the
        // signals the keys raise reach it too: it ignores them.
        {"Ctrl-C", 0, {"C-c"}, 128 + SIGINT, "terminal_probe: stopped by SIGINT", "trap '' INT QUIT; "},
        {"Ctrl-\\", 0, {"C-\\"}, 128 + SIGQUIT, "terminal_probe: stopped by SIGQUIT", "trap '' INT QUIT; "},
        {"the interrupt character as stty sets it", 0, {"C-x"}, 128 + SIGINT, "terminal_probe: stopped by SIGINT",
         "trap '' INT QUIT; stty intr ^X; "},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        testsupport::temp_dir dir;
        const std::string wrapper = std::string(row.setup) + "stty -g > " + (dir / "before") + "; " + probe +
                                    " --pidfile " + (dir / "pid") + " --sigfile " + (dir / "signals") +
                                    "; s=$?; stty -g > " + (dir / "after") + "; exit $s";
        tmux::Session s(wrapper, sized(80, 25));
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        // While it runs: alternate screen, no cursor, other terminal modes.
        EXPECT_TRUE(s.alternate_on());
        // Hidden at the end of the frame, after the key line.
        EXPECT_TRUE(s.wait_until([&] { return !s.cursor_visible(); }));
        if (row.signal != 0) {
            const pid_t pid = written_pid(s, dir / "pid");
            ASSERT_GT(pid, 1);
            ASSERT_EQ(kill(pid, row.signal), 0);
        } else {
            for (const std::string& k : row.keys) {
                s.send_keys({k});
                if (k == "r") {
                    ASSERT_TRUE(s.wait_for_text(key_line(1, 'r')));
                    EXPECT_TRUE(s.alternate_on());
                }
            }
        }
        ASSERT_TRUE(s.wait_dead());
        EXPECT_EQ(s.exit_status(), row.status);
        const std::string before = testsupport::read_text(dir / "before"), after = testsupport::read_text(dir / "after");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(after, before);
        EXPECT_FALSE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
        // The stop signals as they were before: the same two lines.
        const std::string signals = testsupport::read_text(dir / "signals");
        const std::size_t nl = signals.find('\n');
        ASSERT_NE(nl, std::string::npos);
        EXPECT_EQ(signals.substr(nl + 1), signals.substr(0, nl + 1));
        EXPECT_EQ(signals.find("blocked"), std::string::npos) << signals;
        EXPECT_EQ(signals.find("ignored") != std::string::npos, *row.setup != '\0') << signals;
        const std::string shown = s.text(true);
        if (row.message != nullptr) {
            EXPECT_NE(shown.find(row.message), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown.find("terminal_probe:"), std::string::npos) << shown;
        }
    }
}

// A fault, or a crash signal from outside: the terminal is given back from
// the signal handler, and the process still ends by that signal (so that
// its core dump, where there is one, is not lost).
TEST(TerminalBackend, CrashGivesTheTerminalBackAndEndsByItsSignal)
{
    struct Row {
        const char* name;
        int signal;       // sent from outside; 0: the key below instead
        const char* key;  // a fault in the probe
        int ends_by;
    };
    const Row table[] = {
        {"SIGSEGV", SIGSEGV, nullptr, SIGSEGV}, {"SIGBUS", SIGBUS, nullptr, SIGBUS},
        {"SIGFPE", SIGFPE, nullptr, SIGFPE},    {"SIGILL", SIGILL, nullptr, SIGILL},
        {"SIGABRT", SIGABRT, nullptr, SIGABRT}, {"abort()", 0, "!", SIGABRT},
        {"a write to a page that may not be written", 0, "#", SIGSEGV},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        testsupport::temp_dir dir;
        // No core file: ulimit -c 0.
        const std::string wrapper = "ulimit -c 0; stty -g > " + (dir / "before") + "; " + probe + " --pidfile " +
                                    (dir / "pid") + "; s=$?; stty -g > " + (dir / "after") + "; exit $s";
        tmux::Session s(wrapper, sized(80, 25));
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        EXPECT_TRUE(s.alternate_on());
        if (row.signal != 0) {
            const pid_t pid = written_pid(s, dir / "pid");
            ASSERT_GT(pid, 1);
            ASSERT_EQ(kill(pid, row.signal), 0);
        } else {
            s.send_keys({row.key});
        }
        ASSERT_TRUE(s.wait_dead());
        // The shell's status for a child that a signal ended.
        EXPECT_EQ(s.exit_status(), 128 + row.ends_by);
        const std::string before = testsupport::read_text(dir / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(testsupport::read_text(dir / "after"), before);
        EXPECT_FALSE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
    }
}

TEST(TerminalBackend, NoTerminalToUseEndsWithItsReason)
{
    struct Row {
        const char* name;
        std::string command;
        const char* message;
    };
    const std::string run = probe;
    const Row table[] = {
        {"stdin not a terminal", run + " < /dev/null",
         "terminal_probe: needs a terminal: standard input is not a terminal"},
        {"stdout not a terminal", run + " > /dev/null",
         "terminal_probe: needs a terminal: standard output is not a terminal"},
        {"TERM unset", "unset TERM; " + run, "terminal_probe: needs a terminal: TERM is not set"},
        {"TERM empty", "TERM= " + run, "terminal_probe: needs a terminal: TERM is not set"},
        {"TERM unknown", "TERM=no-such-terminal " + run,
         "terminal_probe: needs a terminal: unknown terminal type \"no-such-terminal\""},
        {"TERM that cannot place the cursor", "TERM=dumb " + run,
         "terminal_probe: needs a terminal: terminal type \"dumb\" cannot place the cursor"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        tmux::Session s(row.command, sized(80, 25));
        ASSERT_TRUE(s.wait_dead());
        EXPECT_EQ(s.exit_status(), 1);
        // The message and nothing else: the terminal was not touched.
        const std::vector<std::string> lines = s.lines(true);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], row.message);
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].rfind("Pane is dead", 0) != 0) {
                EXPECT_EQ(lines[i], "") << i;
            }
        EXPECT_FALSE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
    }
}

// The terminal closes under the program while its session leader lives on
// (as when a terminal window or an ssh link goes away under a shell that
// ignores the hang-up): no signal, only the end of the input.
TEST(TerminalBackend, TerminalClosedEndsWithStatusOne)
{
    PtyProbe p(80, 25);
    ASSERT_NE(p.read_after(key_line(0, 0)).find("PROBE"), std::string::npos);
    p.close_terminal();
    std::string message;
    ASSERT_EQ(p.wait_exit(message), 1) << "the program did not end as it should when its terminal closed";
    EXPECT_EQ(message, "terminal_probe: the terminal went away\n");
}

}  // namespace
