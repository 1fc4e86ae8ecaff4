// SPDX-License-Identifier: MIT
#pragma once
// Runs a program on a real terminal, as a user sees it, for end-to-end
// tests: a detached tmux session on a private server, driven and read from
// outside.
//
//     tmux::Options opt;               // 80x25, TERM=tmux-256color, C.UTF-8
//     opt.width = 80; opt.height = 24;
//     tmux::Session s("exec ./rastedit", opt);     // run by /bin/sh -c
//     ASSERT_TRUE(s.wait_for_text("AMERICAN"));
//     s.send_keys({"Tab", "Down", "Enter"});       // tmux key names
//     s.send_text("ABC");                          // typed literally
//     tmux::Screen sc = s.screen();                // cells with colours
//     EXPECT_EQ(sc.at(20, 1).bg, 3);               // terminal colour numbers
//     ASSERT_TRUE(s.exits_with(0));               // ended, with status 0
//
// Each Session has a tmux server of its own (tmux -L <unique> -f /dev/null),
// so tests may run in parallel; the destructor kills the server and whatever
// still runs in it, and so does the pane itself when the test process is
// gone without that (killed on a timeout). The command runs under a small runner
// (tests/tmux_pane_runner.cpp) that records how it ended and then keeps the
// terminal open: after the end the pane shows exactly what the command left
// (contents, modes, cursor, alternate screen), and nothing else is written
// to it.
//
// Commands go to the server through one control-mode client (tmux -C) for
// the whole session, not a tmux process each; a wait looks again as soon as
// the pane has written something (control mode says so), and otherwise
// every few milliseconds. Every wait is bounded by Options::timeout and says
// whether its condition held; a tmux command that does not finish within a
// minute (only a hung tmux takes that long) throws.
//
// settled(pid) marks the end of what tmux has been given: written to the
// pane's terminal from outside, a title (OSC 2) comes after all the program
// wrote before it, and the pane's title says when tmux has read it.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tmux {

// One cell of the pane, as capture-pane -e gives it.
struct Cell {
    std::string ch = " ";  // the character, UTF-8
    // Terminal colour numbers: 0..7 as set by SGR 30..37 / 40..47 (0 black,
    // 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white), 8..15 by
    // SGR 90..97 / 100..107, any by 38;5;n / 48;5;n; -1 the terminal's default.
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const Cell&) const = default;
};

struct Screen {
    std::vector<std::vector<Cell>> rows;
    // The cell at column x, row y, both from 0; a blank in the default colours
    // where nothing was captured.
    Cell at(int x, int y) const;
    // The characters of row y from column x, len cells (to the row's end when
    // len is negative).
    std::string text(int y, int x = 0, int len = -1) const;
};


// Decodes the output of capture-pane -p -e: one row a line, SGR sequences
// setting the colours and attributes of the characters after them (the
// state runs on from line to line, as tmux writes it), one cell a character.
Screen decode(std::string_view captured);

struct Options {
    int width = 80;
    int height = 25;
    std::string term = "tmux-256color";  // TERM for the command
    std::string locale = "C.UTF-8";      // LC_ALL for the command
    std::vector<std::string> env;        // more NAME=value for the command
    std::string dir;                     // working directory; empty: the test's
    // How long a wait waits: long enough that only a hung program reaches
    // it on a slow, busy machine.
    std::chrono::milliseconds timeout{30000};
};

class Session {
public:
    // Starts `command`, run by /bin/sh -c, in a detached session of
    // options.width x options.height.
    explicit Session(const std::string& command, Options options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Named keys, one key each, as tmux names them: "Enter", "Tab", "BTab",
    // "BSpace", "Escape", "Up", "Down", "Left", "Right", "PPage", "NPage",
    // "Home", "End", "IC", "DC", "F1".."F12", "C-c", "a", ...
    void send_keys(const std::vector<std::string>& keys);
    // Text typed as it stands, byte for byte (UTF-8 included).
    void send_text(const std::string& text);
    // Bytes as they stand, any value (escape sequences, invalid UTF-8), as
    // one write to the program's terminal.
    void send_bytes(const std::string& bytes);

    // The pane's lines as plain text; with_history adds the lines scrolled
    // off above it.
    std::vector<std::string> lines(bool with_history = false);
    std::string text(bool with_history = false);  // the lines joined by '\n'
    Screen screen();

    // True once `needle` shows on the pane (not its history).
    bool wait_for_text(const std::string& needle);
    // True once condition() holds, tried every few milliseconds.
    bool wait_until(const std::function<bool()>& condition);
    // True once the command has ended and tmux has read all it wrote.
    bool wait_dead();
    // True once `program`, a process in the pane that has read every key
    // sent to it, waits for input with none left unread, and tmux has read
    // all it wrote until then: the pane shows the whole of its last update,
    // the cursor included. A wait for one part of an update says nothing of
    // the rest: tmux may have read the update in parts.
    bool settled(int program);
    // Success once the command has ended (as wait_dead) with exit status
    // `status`; a failure that says how it ended, or that it did not in time.
    testing::AssertionResult exits_with(int status);

    bool dead();
    // The ended program's exit status; -1 while it runs or when it was
    // killed by a signal.
    int exit_status();
    // The signal that killed it; -1 while it runs or when it exited.
    int exit_signal();

    void resize(int width, int height);
    bool alternate_on();    // the program is on the terminal's alternate screen
    bool cursor_visible();
    std::pair<int, int> cursor();  // column and row, from 0
    // The process id of the command's /bin/sh -c: the program itself when
    // the command starts with exec. -1 when it did not start in time.
    int pane_pid();

    // A tmux format expanded for the pane, e.g. "#{pane_width}".
    std::string format(const std::string& fmt);
    // Runs one tmux command on this session's server; its standard output.
    std::string tmux(const std::vector<std::string>& args);

    const std::string& socket() const { return socket_; }

private:
    std::string socket_;
    Options opt_;
    std::string socket_path_;
    std::string dir_;  // the runner's records: pid, status
    std::string record(const char* name) const;

    // The control-mode client: its process, the socket to its standard input
    // and output, what it wrote that is not read yet, and whether the pane
    // has written anything since the last command's answer.
    int client_ = -1;
    int control_ = -1;
    std::string unread_;
    bool output_seen_ = false;
    void attach();
    // Kills the server and what runs in it; removes the socket and records.
    void close_down();
    // One line from the client, without its line end; false at the deadline
    // or when the client has ended (`ended` then says so).
    bool read_line(std::string& line, std::chrono::steady_clock::time_point deadline, bool& ended);
    // Waits up to `limit` for the pane to write something.
    bool output_within(std::chrono::milliseconds limit);
};

}  // namespace tmux
