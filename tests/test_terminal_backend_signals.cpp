// SPDX-License-Identifier: MIT
// The stop signals and the suspend through the terminal backend: each stop
// signal ends the run with the terminal given back, even while the terminal
// takes no output; a suspend gives it back and fg draws the screen again.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "base/stop_signals.h"
#include "terminal/modes.h"
#include "terminal/signals.h"
#include "tests/terminal_backend_support.h"

namespace {

using namespace backend_tests;
using con::same_modes;

// An interactive shell with job control in the pane runs the probe; the
// suspend character, or SIGTSTP from outside, stops it with the terminal as
// the shell had it, and fg brings back the very screen it showed.
TEST(TerminalBackend, SuspendGivesTheTerminalBackAndFgDrawsTheScreenAgain)
{
    struct Row {
        const char* name;
        bool from_outside;
    };
    const Row table[] = {{"the suspend character", false}, {"SIGTSTP from outside", true}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        testsupport::temp_dir dir;
        tmux::Options opt = sized(80, 25);
        opt.env = {"PS1=$ ", "HOME=" + dir.path().string()};
        tmux::Session s("exec bash --norc --noprofile -i", opt);
        ASSERT_TRUE(s.wait_for_text("$"));
        s.send_text("stty -g > " + (dir / "before") + "; " + probe + " --pidfile " + (dir / "pid") + "\n");
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        const pid_t pid = written_pid(s, dir / "pid");
        ASSERT_GT(pid, 1);
        s.send_keys({"a", "c"});  // the cursor on, at the end of the key line
        ASSERT_TRUE(s.wait_for_text(key_line(2, 'c')));
        ASSERT_TRUE(s.wait_until([&] { return s.cursor_visible(); }));
        const tmux::Screen shown = s.screen();
        const std::pair<int, int> cursor = s.cursor();

        if (row.from_outside) {
            ASSERT_EQ(kill(pid, SIGTSTP), 0);
        } else {
            s.send_keys({"C-z"});
        }
        ASSERT_TRUE(s.wait_for_text("Stopped"));
        EXPECT_FALSE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
        s.send_text("stty -g > " + (dir / "stopped") + "; fg\n");
        ASSERT_TRUE(s.wait_for_text(key_line(2, 'c')));
        const std::string before = testsupport::read_text(dir / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(testsupport::read_text(dir / "stopped"), before);
        // The whole screen, colours and cursor included, as before the stop:
        // the cursor comes last.
        EXPECT_TRUE(s.wait_until([&] { return s.screen().rows == shown.rows; }));
        ASSERT_TRUE(s.settled(pid));
        EXPECT_TRUE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_EQ(s.cursor(), cursor);

        // The run goes on where it was.
        s.send_keys({"b"});
        ASSERT_TRUE(s.wait_for_text(key_line(3, 'b')));
        s.send_keys({"q"});
        ASSERT_TRUE(s.wait_until([&] { return !s.alternate_on(); }));
        s.send_text("echo \"status $?\" > " + (dir / "status") + "; stty -g > " + (dir / "after") + "\n");
        ASSERT_TRUE(s.wait_until([&] { return !testsupport::read_text(dir / "after").empty(); }));
        EXPECT_EQ(testsupport::read_text(dir / "status"), "status 0\n");
        EXPECT_EQ(testsupport::read_text(dir / "after"), before);
    }
}

// Every signal that would end the process ends the run instead, by the one
// list the console keeps: the terminal given back (modes, screen, cursor)
// and status 128 + the signal's number.
TEST(TerminalBackend, EveryStopSignalEndsTheRunAndGivesTheTerminalBack)
{
    const termios fresh = fresh_modes();
    for (const int sig : base::stop_signals()) {
        const std::string name = con::signal_name(sig);
        SCOPED_TRACE(name);
        PtyProbe p(80, 25);
        ASSERT_TRUE(p.read_until(key_line(0, 0)));
        EXPECT_FALSE(same_modes(p.modes(), fresh));
        ASSERT_GT(p.pid(), 1);
        ASSERT_EQ(kill(p.pid(), sig), 0);
        std::string message;
        EXPECT_EQ(p.wait_exit(message), 128 + sig);
        EXPECT_EQ(message, "terminal_probe: stopped by " + name + "\n");
        EXPECT_TRUE(same_modes(p.modes(), fresh));
        const std::string last = p.drain();
        EXPECT_NE(last.find(leaves_alternate), std::string::npos);
        EXPECT_NE(last.find(shows_cursor), std::string::npos);
    }
}

// A terminal that takes no more output (nothing reads its other end, as when
// an ssh link stalls) while the program has a frame to send: a stop signal
// ends the run at once all the same, with the modes given back.
TEST(TerminalBackend, StalledTerminalHoldsNoStopSignalBack)
{
    PtyProbe p(80, 25);
    ASSERT_NE(p.read_after(key_line(0, 0)).find("PROBE"), std::string::npos);
    ASSERT_GT(p.fill_output(), 0u);
    // Ctrl-L: the whole screen to send again.
    p.send("\x0c");
    ASSERT_TRUE(p.wait_read(std::chrono::seconds(30)));
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    // Held back, the signal would wait for a terminal that takes nothing.
    EXPECT_LT(p.ms_to_end(std::chrono::seconds(30)), 30000) << "the signal was held back";
    std::string message;
    EXPECT_EQ(p.wait_exit(message), 128 + SIGTERM);
    EXPECT_EQ(message, "terminal_probe: stopped by SIGTERM\n");
    EXPECT_TRUE(same_modes(p.modes(), fresh_modes()));
}

}  // namespace
