// SPDX-License-Identifier: MIT
#pragma once
// What the terminal backend's tests share: terminal_probe
// (tests/terminal_probe.cpp) run in tmux and read back as a user sees it,
// or on a pseudo-terminal of the test's own when the terminal goes away.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/pty_driver.h"
#include "tests/test_support.h"
#include "tests/tmux_harness.h"

namespace backend_tests {

inline const std::string probe = TERMINAL_PROBE;

inline tmux::Options sized(int width, int height)
{
    tmux::Options o;
    o.width = width;
    o.height = height;
    return o;
}

// The probe's key line: "KEY <count>: <code>".
inline std::string key_line(int count, int code) { return "KEY " + std::to_string(count) + ": " + std::to_string(code); }

// The process id the probe wrote to `pidfile` (its --pidfile), once it is
// there; 0 when it has not come in time.
inline pid_t written_pid(tmux::Session& s, const std::string& pidfile)
{
    if (!s.wait_until([&] { return !testsupport::read_text(pidfile).empty(); }))
        return 0;
    return static_cast<pid_t>(std::stol(testsupport::read_text(pidfile)));
}

// Quits the probe with its q key: success once it has ended with status 0.
inline testing::AssertionResult quits(tmux::Session& s)
{
    s.send_keys({"q"});
    return s.exits_with(0);
}

// The probe on a pseudo-terminal of the test's own, under a session leader
// that ignores the hang-up and outlives it (as a shell that ignores SIGHUP
// does), so that the probe sees the terminal's end and nothing else; `shell`:
// the terminal's modes when it starts.
class PtyProbe : public testsupport::PtyProgram {
public:
    explicit PtyProbe(int cols, int rows, const std::string& term_type = "tmux-256color",
                      const termios* shell = nullptr)
        : PtyProgram({probe}, ".", cols, rows, options(term_type, shell))
    {
    }

private:
    static testsupport::PtyOptions options(const std::string& term_type, const termios* shell)
    {
        testsupport::PtyOptions o;
        o.term = term_type;
        o.modes = shell;
        o.under_leader = true;
        return o;
    }
};

// The modes a new pseudo-terminal starts with, as the probe's did.
inline termios fresh_modes()
{
    int master = -1, slave = -1;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &t);
        close(master);
        close(slave);
    }
    return t;
}

// What tmux-256color leaves the screens with: the alternate screen left, the
// cursor shown.
inline const std::string leaves_alternate = "\033[?1049l", shows_cursor = "\033[?25h";

}  // namespace backend_tests
