// SPDX-License-Identifier: MIT
// What the terminal backend draws: the screen placed on the terminal and cropped,
// the size message, the cursor, only the cells that changed, and every cell
// again when the terminal may have lost what it showed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/terminal_backend_support.h"

namespace {

using namespace backend_tests;

TEST(TerminalBackend, ScreenIsCentredAndRow25CroppedOn24Rows)
{
    struct Row {
        int width, height;
        int left, top;
        bool row25;
    };
    const Row table[] = {
        {80, 25, 20, 0, true}, {80, 24, 20, 0, false}, {40, 24, 0, 0, false},
        {40, 25, 0, 0, true},  {100, 40, 30, 7, true}, {81, 27, 20, 1, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        tmux::Session s("exec " + probe, sized(row.width, row.height));
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        // The frame's last row: tmux may have read only a part of it.
        ASSERT_TRUE(s.wait_for_text(row.row25 ? "ROW25" : "ROW24"));
        const tmux::Screen sc = s.screen();
        EXPECT_EQ(sc.text(row.top, row.left, 5), "PROBE");
        EXPECT_EQ(sc.text(row.top, row.left + 39, 1), "|");
        EXPECT_EQ(sc.text(row.top + 20, row.left, 8), key_line(0, 0));
        EXPECT_EQ(sc.text(row.top + 23, row.left, 5), "ROW24");
        EXPECT_EQ(s.text().find("ROW25") != std::string::npos, row.row25);
        if (row.row25) {
            EXPECT_EQ(sc.text(row.top + 24, row.left, 5), "ROW25");
        }
        if (row.left > 0) {
            EXPECT_EQ(sc.at(row.left - 1, row.top), tmux::Cell{});
            EXPECT_EQ(sc.at(row.left + 40, row.top), tmux::Cell{});
        }
        if (row.top > 0) {
            EXPECT_EQ(sc.at(row.left, row.top - 1), tmux::Cell{});
        }
        ASSERT_TRUE(quits(s));
    }
}

TEST(TerminalBackend, TooSmallShowsTheSizeNeededAndDropsKeysUntilLargeEnough)
{
    tmux::Session s("exec " + probe, sized(80, 25));
    ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
    const int pid = s.pane_pid();
    ASSERT_GT(pid, 1);
    struct Row {
        int width, height;
    };
    const Row small[] = {{36, 20}, {39, 24}, {40, 23}};
    for (const Row& row : small) {
        const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);
        SCOPED_TRACE(size);
        s.resize(row.width, row.height);
        ASSERT_TRUE(s.wait_for_text("Need a 40x24 terminal (now " + size + ")"));
        EXPECT_EQ(s.text().find("PROBE"), std::string::npos);
        // A key here is read and dropped. It must be read before the next
        // resize: tmux may write it to the terminal after it has resized it.
        const uint64_t before = testsupport::bytes_read(pid);
        s.send_keys({"a"});
        ASSERT_TRUE(s.wait_until([&] { return testsupport::bytes_read(pid) > before; }));
    }
    s.resize(80, 25);
    // The frame's last row: tmux may have read only a part of it.
    ASSERT_TRUE(s.wait_for_text("ROW25"));
    EXPECT_EQ(s.text().find("Need a"), std::string::npos);
    EXPECT_EQ(s.screen().text(20, 20, 8), key_line(0, 0));
    // The resizes and the keys typed meanwhile reached the program as nothing.
    s.send_keys({"b"});
    ASSERT_TRUE(s.wait_for_text(key_line(1, 'b')));
    ASSERT_TRUE(quits(s));
}

TEST(TerminalBackend, CursorShowsWhereTheModelHasIt)
{
    tmux::Session s("exec " + probe, sized(80, 25));
    ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
    // Hidden at the end of the frame, after the key line.
    EXPECT_TRUE(s.wait_until([&] { return !s.cursor_visible(); }));
    s.send_keys({"c"});
    ASSERT_TRUE(s.wait_for_text(key_line(1, 'c')));
    ASSERT_TRUE(s.wait_until([&] { return s.cursor_visible(); }));
    // Just after "KEY 1: 99" on row 21, centred 20 columns in.
    EXPECT_EQ(s.cursor(), std::make_pair(20 + 9, 20));
    s.send_keys({"c"});
    ASSERT_TRUE(s.wait_for_text(key_line(2, 'c')));
    EXPECT_TRUE(s.wait_until([&] { return !s.cursor_visible(); }));
    s.send_keys({"q"});
    ASSERT_TRUE(s.wait_dead());
}

// Each key read sends the terminal what changed since the last one, and that
// only: no clearing, no repainting of what stayed.
TEST(TerminalBackend, AKeySendsOnlyWhatChanged)
{
    PtyProbe p(80, 25);
    const std::string first = p.read_after(key_line(0, 0));
    ASSERT_NE(first.find("PROBE"), std::string::npos);
    struct Row {
        const char* name;
        std::string key;
        std::string shows;  // new text on the key line
    };
    const Row table[] = {{"a", "a", "1: 97"}, {"Tab", "\t", "2: 9"}, {"Up", "\033OA", "3: 18432"}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        p.send(row.key);
        const std::string update = p.read_after(row.shows);
        EXPECT_NE(update.find(row.shows), std::string::npos);
        // Rows 21 and 22 changed, a few cells each; the whole screen was
        // some thousands of bytes.
        EXPECT_LT(update.size(), 200u) << update;
        EXPECT_GT(first.size(), 2000u);
        EXPECT_EQ(update.find("\033[2J"), std::string::npos) << "the screen was cleared";
        // The attributes stay as the last cell left them: no reset to the
        // terminal's plain attributes and colours at the end of an update.
        EXPECT_EQ(update.find("\033(B\033[m"), std::string::npos) << "attributes reset";
        EXPECT_EQ(update.find("39;49"), std::string::npos) << "colours reset";
        EXPECT_EQ(update.find("PROBE"), std::string::npos) << "an unchanged row was sent again";
        EXPECT_EQ(update.find("ROW24"), std::string::npos) << "an unchanged row was sent again";
    }
    p.send("q");
    std::string message;
    EXPECT_EQ(p.wait_exit(message), 0);
    EXPECT_EQ(message, "");
}

// The cells of `b` that differ from `a`, for a failure message.
std::string differences(const tmux::Screen& a, const tmux::Screen& b)
{
    std::string out;
    int shown = 0;
    const std::size_t rows = std::max(a.rows.size(), b.rows.size());
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < 80; ++x) {
            const tmux::Cell p = a.at(static_cast<int>(x), static_cast<int>(y));
            const tmux::Cell q = b.at(static_cast<int>(x), static_cast<int>(y));
            if (p != q && shown++ < 10)
                out += std::to_string(x) + "," + std::to_string(y) + ": '" + p.ch + "' " + std::to_string(p.fg) + "/" +
                       std::to_string(p.bg) + " became '" + q.ch + "' " + std::to_string(q.fg) + "/" +
                       std::to_string(q.bg) + "\n";
        }
    if (a.rows.size() != b.rows.size())
        out += std::to_string(a.rows.size()) + " rows became " + std::to_string(b.rows.size()) + "\n";
    return out + std::to_string(shown) + " cells differ";
}

// Clears the terminal under the program, as another program writing to it
// would.
void spoil_from_outside(tmux::Session& s, pid_t pid)
{
    const std::string tty = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/1").string();
    const int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << tty;
    const std::string clear = "\x1b[H\x1b[2Jspoilt";
    ASSERT_EQ(write(fd, clear.data(), clear.size()), static_cast<ssize_t>(clear.size()));
    close(fd);
    ASSERT_TRUE(s.wait_for_text("spoilt"));
}

// Whenever the terminal may have lost what it showed, every cell is drawn
// again: after a stop during which the terminal shrank (tmux drops the cells
// that no longer fit) and grew back to the size the program last saw, after
// a storm of resizes, after a resize to the size it had (as the terminal
// reports it when it has been resized and back) and on Ctrl-L, both after
// something else wrote over the screen.
TEST(TerminalBackend, WholeScreenDrawnAgainWhenTheTerminalMayHaveLostIt)
{
    struct Row {
        const char* name;
        // Spoils the pane, given the program's pid and the screen it showed.
        std::function<void(tmux::Session&, pid_t, const tmux::Screen&)> spoil;
    };
    const auto size_is = [](tmux::Session& s, int w, int h) {
        return s.wait_until([&] { return s.format("#{pane_width}x#{pane_height}") == std::to_string(w) + "x" + std::to_string(h); });
    };
    const Row table[] = {
        {"stopped, shrunk to 20x10, grown back, continued",
         [&](tmux::Session& s, pid_t pid, const tmux::Screen& before) {
             ASSERT_EQ(kill(pid, SIGSTOP), 0);
             ASSERT_TRUE(s.wait_until([&] { return testsupport::process_state(pid) == 'T'; }));
             s.resize(20, 10);
             ASSERT_TRUE(size_is(s, 20, 10));
             s.resize(80, 25);
             ASSERT_TRUE(size_is(s, 80, 25));
             EXPECT_EQ(testsupport::process_state(pid), 'T') << "the program was continued";
             // The terminal lost rows and columns while the program could not see it.
             EXPECT_NE(s.screen().rows, before.rows);
             ASSERT_EQ(kill(pid, SIGCONT), 0); 
         }},
        {"a storm of resizes ending at the first size",
         [&](tmux::Session& s, pid_t, const tmux::Screen&) {
             for (int i = 0; i < 12; ++i)
                 s.resize(i % 2 ? 80 : 20 + i, i % 2 ? 25 : 10 + i);
             s.resize(80, 25);
         }},
        {"a resize to the size it had after the terminal was cleared from outside",
         [&](tmux::Session& s, pid_t pid, const tmux::Screen&) {
             spoil_from_outside(s, pid);
             ASSERT_EQ(kill(pid, SIGWINCH), 0);
         }},
        {"Ctrl-L after the terminal was cleared from outside",
         [&](tmux::Session& s, pid_t pid, const tmux::Screen&) {
             spoil_from_outside(s, pid);
             s.send_keys({"C-l"});
         }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        testsupport::temp_dir dir;
        tmux::Session s("exec " + probe + " --pidfile " + (dir / "pid"), sized(80, 25));
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        const pid_t pid = written_pid(s, dir / "pid");
        ASSERT_GT(pid, 1);
        ASSERT_TRUE(s.settled(pid));  // the whole frame, not the part up to the key line
        const tmux::Screen before = s.screen();
        row.spoil(s, pid, before);
        if (HasFatalFailure())
            return;
        // Every cell as it was, colours included; Ctrl-L was no key.
        tmux::Screen now;
        EXPECT_TRUE(s.wait_until([&] { return (now = s.screen()).rows == before.rows; })) << differences(before, now);
        ASSERT_TRUE(quits(s));
    }
}

// The terminal's own size wins over LINES and COLUMNS left in the
// environment.
TEST(TerminalBackend, SizeComesFromTheTerminalNotTheEnvironment)
{
    struct Row {
        std::vector<std::string> env;
        int width, height;
        int left;
        bool row25;
    };
    const Row table[] = {
        {{"LINES=24", "COLUMNS=80"}, 40, 25, 0, true},
        {{"LINES=10"}, 40, 25, 0, true},
        {{"LINES=10", "COLUMNS=20"}, 80, 24, 20, false},
        {{"LINES=100", "COLUMNS=300"}, 80, 25, 20, true},
    };
    for (const Row& row : table) {
        std::string name;
        for (const auto& e : row.env)
            name += e + " ";
        SCOPED_TRACE(name + "on " + std::to_string(row.width) + "x" + std::to_string(row.height));
        tmux::Options opt = sized(row.width, row.height);
        opt.env = row.env;
        tmux::Session s("exec " + probe, opt);
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0))) << s.text();
        // The frame's last row: tmux may have read only a part of it.
        ASSERT_TRUE(s.wait_for_text(row.row25 ? "ROW25" : "ROW24")) << s.text();
        const tmux::Screen sc = s.screen();
        EXPECT_EQ(sc.text(0, row.left, 5), "PROBE");
        EXPECT_EQ(sc.text(23, row.left, 5), "ROW24");
        EXPECT_EQ(s.text().find("ROW25") != std::string::npos, row.row25);
        // A resize is followed too.
        s.resize(100, 40);
        EXPECT_TRUE(s.wait_until([&] { return s.screen().text(7, 30, 5) == "PROBE"; })) << s.text();
        ASSERT_TRUE(quits(s));
    }
}

}  // namespace
