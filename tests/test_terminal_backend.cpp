// SPDX-License-Identifier: MIT
// The terminal backend end to end: terminal_probe (tests/terminal_probe.cpp)
// on a real terminal in tmux, read back as a user sees it; and on a
// pseudo-terminal of the test's own when the terminal goes away.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/glyphs.h"
#include "console/keycodes.h"
#include "terminal/palette.h"
#include "terminal/signals.h"
#include "tests/pty_driver.h"
#include "tests/test_support.h"
#include "tests/tmux_harness.h"

namespace {

using con::utf8;

const std::string probe = TERMINAL_PROBE;

tmux::Options sized(int width, int height)
{
    tmux::Options o;
    o.width = width;
    o.height = height;
    return o;
}

// The probe's key line: "KEY <count>: <code>".
std::string key_line(int count, int code) { return "KEY " + std::to_string(count) + ": " + std::to_string(code); }

// The process id the probe wrote to `pidfile` (its --pidfile), once it is
// there; 0 when it has not come in time.
pid_t written_pid(tmux::Session& s, const std::string& pidfile)
{
    if (!s.wait_until([&] { return !testsupport::read_text(pidfile).empty(); }))
        return 0;
    return static_cast<pid_t>(std::stol(testsupport::read_text(pidfile)));
}

// Quits the probe with its q key: success once it has ended with status 0.
testing::AssertionResult quits(tmux::Session& s)
{
    s.send_keys({"q"});
    return s.exits_with(0);
}

// Terminal colour number (SGR 30 + n) of a palette entry, as a test of our
// own, apart from the backend's table.
int ansi(int colour)
{
    static const int base[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return base[colour & 7] + (colour & 8);
}

// The xterm 256-colour entries the sixteen colours show as: the nearest of
// the colour cube and the grey ramp to each one's RGB.
constexpr int entry256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

TEST(ConsoleTerminal, ColoursOnEveryKindOfTerminal)
{
    enum Kind { palette256, sixteen, eight, mono };
    struct Row {
        const char* term;
        Kind kind;
    };
    const Row table[] = {{"tmux-256color", palette256}, {"xterm-256color", palette256}, {"xterm-16color", sixteen},
                         {"screen", eight},             {"xterm", eight},             {"vt100", mono},
                         {"xterm-mono", mono}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.term);
        tmux::Options opt = sized(80, 25);
        opt.term = row.term;
        tmux::Session s("exec " + probe, opt);
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        const tmux::Screen sc = s.screen();
        for (int b = 0; b < 8; ++b)
            for (int f = 0; f < 16; ++f) {
                SCOPED_TRACE("fg " + std::to_string(f) + " bg " + std::to_string(b));
                const tmux::Cell c = sc.at(20 + f, 2 + b);
                const bool unseen = f == b;
                EXPECT_EQ(c.ch, unseen ? " " : std::string(1, "0123456789ABCDEF"[f]));
                switch (row.kind) {
                case palette256:
                    EXPECT_EQ(c.bg, entry256[b]);
                    if (!unseen) {
                        EXPECT_EQ(c.fg, entry256[f]);
                    }
                    EXPECT_FALSE(c.bold);
                    break;
                case sixteen:
                    EXPECT_EQ(c.bg, ansi(b));
                    if (!unseen) {
                        EXPECT_EQ(c.fg, ansi(f));
                    }
                    EXPECT_FALSE(c.bold);
                    break;
                case eight:
                    EXPECT_EQ(c.bg, ansi(b));
                    if (f == 8 && b == 0) {
                        EXPECT_EQ(c.fg, 7);  // no black-on-black pair: dark grey shows light grey
                        EXPECT_FALSE(c.bold);
                    } else if (!unseen) {
                        EXPECT_EQ(c.fg, ansi(f & 7));
                        EXPECT_EQ(c.bold, f >= 8);
                    }
                    break;
                case mono:
                    EXPECT_EQ(c.fg, -1);
                    EXPECT_EQ(c.bg, -1);
                    EXPECT_EQ(c.reverse, b == 0);
                    EXPECT_EQ(c.bold, f >= 8);
                    break;
                }
            }
        // Around the screen the terminal keeps its own colours.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {19, 5}, {60, 10}, {79, 24}}) {
            SCOPED_TRACE("outside " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(sc.at(x, y), tmux::Cell{});
        }
        ASSERT_TRUE(quits(s));
    }
}

TEST(ConsoleTerminal, EveryByteShowsAsItsGlyph)
{
    struct Row {
        const char* locale;
        bool unicode;
    };
    const Row table[] = {{"C.UTF-8", true}, {"C", false}, {"POSIX", false}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.locale);
        tmux::Options opt = sized(80, 25);
        opt.locale = row.locale;
        tmux::Session s("exec " + probe, opt);
        ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
        const tmux::Screen sc = s.screen();
        for (int n = 0; n < 256; ++n) {
            SCOPED_TRACE(n);
            const uint8_t b = static_cast<uint8_t>(n);
            const tmux::Cell c = sc.at(20 + n % 32, 11 + n / 32);
            EXPECT_EQ(c.ch, row.unicode ? utf8(con::cp437_glyph(b)) : std::string(1, con::ascii_glyph(b)));
            // Grey on blue, whatever the byte: none of them acted as a control code.
            EXPECT_EQ(c.fg, entry256[7]);
            EXPECT_EQ(c.bg, entry256[1]);
        }
        // The glyph rows neither ran on nor pushed the rest of the screen.
        EXPECT_EQ(sc.text(19, 20, 32), std::string(32, ' '));
        EXPECT_EQ(sc.text(20, 20, 8), key_line(0, 0));
        EXPECT_EQ(sc.text(0, 59, 1), "|");
    }
}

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

TEST(ConsoleTerminal, KeysReachTheProgramAsKeyCodes)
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
        if (!s.wait_until([&] {
                seen = keys_seen(s);
                return seen.count > count && !seen.last.empty() && seen.last.back() == 'x';
            })) {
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
TEST(ConsoleTerminal, KeypadStaysNumericAndCursorKeysAsTheDescriptionSetsThem)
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

TEST(ConsoleTerminal, ScreenIsCentredAndRow25CroppedOn24Rows)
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

TEST(ConsoleTerminal, TooSmallShowsTheSizeNeededAndDropsKeysUntilLargeEnough)
{
    tmux::Session s("exec " + probe, sized(80, 25));
    ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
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
        // A key here is read and dropped; the next resize shows it was read.
        s.send_keys({"a"});
    }
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for_text("PROBE"));
    EXPECT_EQ(s.text().find("Need a"), std::string::npos);
    EXPECT_EQ(s.screen().text(20, 20, 8), key_line(0, 0));
    // The resizes and the keys typed meanwhile reached the program as nothing.
    s.send_keys({"b"});
    ASSERT_TRUE(s.wait_for_text(key_line(1, 'b')));
    ASSERT_TRUE(quits(s));
}

TEST(ConsoleTerminal, CursorShowsWhereTheModelHasIt)
{
    tmux::Session s("exec " + probe, sized(80, 25));
    ASSERT_TRUE(s.wait_for_text(key_line(0, 0)));
    EXPECT_FALSE(s.cursor_visible());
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

TEST(ConsoleTerminal, EveryWayOutGivesTheTerminalBack)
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
        EXPECT_FALSE(s.cursor_visible());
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
TEST(ConsoleTerminal, CrashGivesTheTerminalBackAndEndsByItsSignal)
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

// The terminal's signal characters are what stty makes them: with none set,
// Ctrl-C, Ctrl-\ and Ctrl-Z are keys like any other.
TEST(ConsoleTerminal, SignalCharactersUndefinedBySttyAreKeys)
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

// An interactive shell with job control in the pane runs the probe; the
// suspend character, or SIGTSTP from outside, stops it with the terminal as
// the shell had it, and fg brings back the very screen it showed.
TEST(ConsoleTerminal, SuspendGivesTheTerminalBackAndFgDrawsTheScreenAgain)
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
        s.send_keys({"a", "c"});  // the cursor on, at the end of the key line
        ASSERT_TRUE(s.wait_for_text(key_line(2, 'c')));
        ASSERT_TRUE(s.wait_until([&] { return s.cursor_visible(); }));
        const tmux::Screen shown = s.screen();
        const std::pair<int, int> cursor = s.cursor();

        if (row.from_outside) {
            const pid_t pid = written_pid(s, dir / "pid");
            ASSERT_GT(pid, 1);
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
        // The whole screen, colours and cursor included, as before the stop.
        EXPECT_TRUE(s.wait_until([&] { return s.screen().rows == shown.rows; }));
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

TEST(ConsoleTerminal, NoTerminalToUseEndsWithItsReason)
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
termios fresh_modes()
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

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What tmux-256color leaves the screens with: the alternate screen left, the
// cursor shown.
const std::string leaves_alternate = "\033[?1049l", shows_cursor = "\033[?25h";

// The terminal's modes while the screens run, from a shell that had each
// of them the other way: every character is a key as soon as it is typed
// and echoes nothing, flow control is off, the signal characters raise
// their signals; the rest is as the shell had it, and all of it is the
// shell's again once the program ends.
TEST(ConsoleTerminal, ModesWhileTheScreensRunWhateverTheShellHad)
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

// The terminal closes under the program while its session leader lives on
// (as when a terminal window or an ssh link goes away under a shell that
// ignores the hang-up): no signal, only the end of the input.
TEST(ConsoleTerminal, TerminalClosedEndsWithStatusOne)
{
    PtyProbe p(80, 25);
    ASSERT_NE(p.read_after(key_line(0, 0)).find("PROBE"), std::string::npos);
    p.close_terminal();
    std::string message;
    ASSERT_EQ(p.wait_exit(message), 1) << "the program did not end as it should when its terminal closed";
    EXPECT_EQ(message, "terminal_probe: the terminal went away\n");
}

// Every signal that would end the process ends the run instead, by the one
// list the console keeps: the terminal given back (modes, screen, cursor)
// and status 128 + the signal's number.
TEST(ConsoleTerminal, EveryStopSignalEndsTheRunAndGivesTheTerminalBack)
{
    const termios fresh = fresh_modes();
    for (const int sig : con::stop_signals()) {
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
TEST(ConsoleTerminal, StalledTerminalHoldsNoStopSignalBack)
{
    PtyProbe p(80, 25);
    ASSERT_NE(p.read_after(key_line(0, 0)).find("PROBE"), std::string::npos);
    ASSERT_GT(p.fill_output(), 0u);
    // r gives the terminal back and takes it again: a whole screen to send.
    p.send("r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    // The goal is some milliseconds; this bound only keeps a loaded machine
    // from failing the test.
    EXPECT_LT(p.ms_to_end(std::chrono::seconds(5)), 1000);
    std::string message;
    EXPECT_EQ(p.wait_exit(message), 128 + SIGTERM);
    EXPECT_EQ(message, "terminal_probe: stopped by SIGTERM\n");
    EXPECT_TRUE(same_modes(p.modes(), fresh_modes()));
}

// Each key read sends the terminal what changed since the last one, and that
// only: no clearing, no repainting of what stayed.
TEST(ConsoleTerminal, AKeySendsOnlyWhatChanged)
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

// Keys that come faster than the screen is drawn (a held key, a paste) are
// all read, in order, and the terminal gets one update for them: the screen
// after the last, never the ones between.
TEST(ConsoleTerminal, KeysInOneWriteAreReadInOrderAndDrawnOnce)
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

namespace {

// Every setting the SGR sequences (CSI ... m) in `bytes` make, one word
// each: "fg 5 227" and "bg 5 130" for 256-colour entries, "fg 2 R G B" for
// RGB (either separator), "fg 33" / "bg 43" / "fg 93" for the terminal's own
// colours, "bold", "reverse", "blink", "reset".
std::set<std::string> sgr_settings(const std::string& bytes)
{
    std::set<std::string> out;
    for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';' || bytes[j] == ':'))
            ++j;
        if (j >= bytes.size() || bytes[j] != 'm')
            continue;
        // Parameters, with a colon-separated group kept as one.
        std::vector<std::string> params;
        std::stringstream ps(bytes.substr(i + 2, j - i - 2));
        for (std::string p; std::getline(ps, p, ';');)
            params.push_back(p);
        if (params.empty())
            params.push_back("0");
        for (std::size_t k = 0; k < params.size(); ++k) {
            std::string p = params[k];
            if (p.find(':') != std::string::npos) {
                std::vector<std::string> sub;
                std::stringstream ss(p);
                for (std::string t; std::getline(ss, t, ':');)
                    sub.push_back(t);
                const std::string side = sub[0] == "38" ? "fg" : sub[0] == "48" ? "bg" : "?" + sub[0];
                if (sub.size() == 6 && sub[1] == "2")  // 38:2:<colour space>:R:G:B
                    out.insert(side + " 2 " + sub[3] + " " + sub[4] + " " + sub[5]);
                else if (sub.size() == 3 && sub[1] == "5")
                    out.insert(side + " 5 " + sub[2]);
                else
                    out.insert("? " + p);
                continue;
            }
            const int n = p.empty() ? 0 : std::stoi(p);
            if ((n == 38 || n == 48) && k + 2 < params.size() && params[k + 1] == "5") {
                out.insert(std::string(n == 38 ? "fg" : "bg") + " 5 " + params[k + 2]);
                k += 2;
            } else if ((n == 38 || n == 48) && k + 4 < params.size() && params[k + 1] == "2") {
                out.insert(std::string(n == 38 ? "fg" : "bg") + " 2 " + params[k + 2] + " " + params[k + 3] + " " +
                           params[k + 4]);
                k += 4;
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                out.insert("fg " + std::to_string(n));
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                out.insert("bg " + std::to_string(n));
            } else if (n == 39 || n == 49) {
                out.insert(n == 39 ? "fg default" : "bg default");
            } else if (n == 0) {
                out.insert("reset");
            } else if (n == 1) {
                out.insert("bold");
            } else if (n == 5) {
                out.insert("blink");
            } else if (n == 7) {
                out.insert("reverse");
            } else {
                out.insert("other " + p);
            }
        }
    }
    return out;
}

std::string rgb_setting(const char* side, con::Rgb c)
{
    return std::string(side) + " 2 " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

}  // namespace

// What reaches the terminal for the colours, terminal type by terminal type:
// the probe's first frame draws every text colour on every background.
TEST(ConsoleTerminal, ColourSequencesAsEachTerminalTypeSaysThem)
{
    struct Row {
        const char* term;
        std::vector<std::string> present;  // brown background and yellow text among them
        std::vector<std::string> absent;
        const char* raw;  // a parameter form that must stand in the bytes as it is; may be empty
    };
    const Row table[] = {
        {"xterm-256color", {"bg 5 130", "fg 5 227", "bg 5 248", "fg 5 240", "bg 5 16"}, {"bg 43", "fg 93", "bold"}, "48;5;130"},
        {"xterm-direct", {rgb_setting("bg", {170, 85, 0}), rgb_setting("fg", {255, 255, 85})},
         {"fg 2 0 0 14", "bg 43", "fg 93", "bold"}, "48:2::170:85:0"},
        {"xterm-16color", {"bg 43", "fg 93", "bg 47", "fg 90"}, {"bg 5 130", "bold"}, ""},
        {"xterm", {"bg 43", "fg 33", "bold"}, {"fg 93", "bg 5 130"}, ""},
        {"linux", {"bg 43", "fg 33", "bold"}, {"fg 93", "bg 5 130"}, ""},
        {"vt100", {"reverse", "bold"}, {"bg 43", "fg 33", "bg 40", "fg 37", "bg 5 130"}, ""},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.term);
        PtyProbe p(80, 25, row.term);
        const std::string first = p.read_after(key_line(0, 0));
        ASSERT_NE(first.find("PROBE"), std::string::npos);
        const std::set<std::string> seen = sgr_settings(first);
        std::string all;
        for (const std::string& s : seen)
            all += "[" + s + "] ";
        for (const std::string& s : row.present) {
            EXPECT_TRUE(seen.count(s)) << s << " not among " << all;
        }
        for (const std::string& s : row.absent) {
            EXPECT_FALSE(seen.count(s)) << s << " among " << all;
        }
        if (*row.raw != '\0') {
            EXPECT_NE(first.find(row.raw), std::string::npos);
        }
        if (std::string(row.term) == "xterm-direct") {
            // Every colour as its exact RGB, but black, which that description
            // sends as the terminal's own colour 0.
            for (int c = 1; c < 16; ++c) {
                SCOPED_TRACE(c);
                EXPECT_TRUE(seen.count(rgb_setting("fg", con::dos_palette[static_cast<std::size_t>(c)])));
                if (c < 8) {
                    EXPECT_TRUE(seen.count(rgb_setting("bg", con::dos_palette[static_cast<std::size_t>(c)])));
                }
            }
            EXPECT_TRUE(seen.count("bg 40"));
            for (const std::string& s : seen)
                EXPECT_TRUE(s.rfind("fg 2 ", 0) == 0 || s.rfind("bg 2 ", 0) == 0 || s == "fg 30" || s == "bg 40" ||
                            s == "fg default" || s == "bg default" || s == "reset")
                    << s;
        }
        p.send("q");
        std::string message;
        EXPECT_EQ(p.wait_exit(message), 0);
    }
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
TEST(ConsoleTerminal, WholeScreenDrawnAgainWhenTheTerminalMayHaveLostIt)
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
TEST(ConsoleTerminal, SizeComesFromTheTerminalNotTheEnvironment)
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
