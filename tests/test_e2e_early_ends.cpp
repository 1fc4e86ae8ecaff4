// SPDX-License-Identifier: MIT
// The real rastedit binary ended early: stop signals, the interrupt and quit
// keys, suspend and fg, a stalled terminal and one that closes. The edits
// made so far are kept beside RAST.DAT, which is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "terminal/signals.h"
#include "tests/e2e_support.h"

namespace {

using namespace e2e;

TEST(EndToEnd, StopSignalKeepsTheEditsBesideRastDat)
{
    struct Row {
        int sig;
        Edit edit;
    };
    const Row table[] = {
        {SIGTERM, Edit::name_back},      {SIGHUP, Edit::name_back},        {SIGINT, Edit::name_back},
        {SIGQUIT, Edit::name_back},      {SIGTERM, Edit::name_typing},     {SIGHUP, Edit::number_on_edit},
        {SIGTERM, Edit::none_moves},     {SIGHUP, Edit::none_moves},       {SIGINT, Edit::none_moves},
        {SIGQUIT, Edit::none_moves},     {SIGTERM, Edit::none_opened},
        // Signals that would end the program without a word.
        {SIGUSR1, Edit::name_back},      {SIGALRM, Edit::name_back},       {SIGPIPE, Edit::name_back},
        {SIGXCPU, Edit::name_back},      {SIGPWR, Edit::name_back},        {SIGVTALRM, Edit::name_back},
        {SIGUSR2, Edit::name_typing},    {SIGRTMIN, Edit::number_typing},  {SIGALRM, Edit::none_moves},
    };
    const Fixture fx(3);
    const std::set<std::string> wrapper_files = {"RAST.DAT", "after", "before", "err", "status"};
    for (const Row& row : table) {
        SCOPED_TRACE(con::signal_name(row.sig) + ", edit kind " + std::to_string(static_cast<int>(row.edit)));
        temp_dir d;
        plant(d, fx.bytes);
        tmux::Session s(wrapped_editor(), options(d));
        ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
        const pid_t pid = child_of(s.pane_pid());
        ASSERT_EQ(comm_of(pid), "rastedit");
        make_edit(s, row.edit);
        ASSERT_EQ(::kill(pid, row.sig), 0);

        expect_given_back(s, d, std::to_string(128 + row.sig) + "\n");
        EXPECT_EQ(read_text(d / "err"),
                  "rastedit: stopped by " + con::signal_name(row.sig) + unchanged + (edits(row.edit) ? kept : "") + "\n");
        expect_untouched(d, fx.bytes);
        if (edits(row.edit)) {
            std::set<std::string> files = wrapper_files;
            files.insert("RAST.DAT.save");
            EXPECT_EQ(list_dir(d.path()), files);
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([&] { apply_edit(row.edit); }));
        } else {
            EXPECT_EQ(list_dir(d.path()), wrapper_files);
        }
    }
}

// The terminal's interrupt and quit characters, on every screen and in both
// entry routines, end the run as SIGINT and SIGQUIT do. The shell of the
// wrapper shares the program's process group, so it ignores them itself.
TEST(EndToEnd, InterruptAndQuitKeysKeepTheEditsBesideRastDat)
{
    struct Row {
        const char* what;
        const char* key;
        int sig;
        Edit edit;
    };
    const Row table[] = {
        {"Ctrl-C on the selection screen", "C-c", SIGINT, Edit::none_moves},
        {"Ctrl-C on the selection screen after an edit", "C-c", SIGINT, Edit::name_back},
        {"Ctrl-C on the edit screen", "C-c", SIGINT, Edit::number_on_edit},
        {"Ctrl-C in name entry", "C-c", SIGINT, Edit::name_typing},
        {"Ctrl-C in number entry", "C-c", SIGINT, Edit::number_typing},
        {"Ctrl-\\ on the selection screen after an edit", "C-\\", SIGQUIT, Edit::name_back},
        {"Ctrl-\\ in number entry", "C-\\", SIGQUIT, Edit::number_typing},
    };
    const Fixture fx(6);
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        plant(d, fx.bytes);
        tmux::Session s("trap '' INT QUIT; " + wrapped_editor(), options(d));
        ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
        make_edit(s, row.edit);
        s.send_keys({row.key});

        expect_given_back(s, d, std::to_string(128 + row.sig) + "\n");
        EXPECT_EQ(read_text(d / "err"), "rastedit: stopped by " + con::signal_name(row.sig) + unchanged +
                                            (edits(row.edit) ? kept : "") + "\n");
        expect_untouched(d, fx.bytes);
        if (edits(row.edit)) {
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([&] { apply_edit(row.edit); }));
        } else {
            EXPECT_FALSE(std::filesystem::exists(d / "RAST.DAT.save"));
        }
    }
}

// Suspended from an interactive shell (the suspend character, or SIGTSTP
// from outside) on the selection screen and in both entry routines: each
// time the shell has its terminal back, fg shows the very screen that was
// left, and the typing goes on to a save of all the edits.
TEST(EndToEnd, SuspendAndFgGoOnWithTheEdits)
{
    temp_dir d;
    const Fixture fx(8);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] {
        set_name(0, "XYZ");
        store(0, "PROGRAM COST", 789);
    });
    tmux::Options opt = options(d);
    opt.env = {"PS1=$ ", "HOME=" + d.path().string()};
    tmux::Session s("exec bash --norc --noprofile -i", opt);
    ASSERT_TRUE(s.wait_for_text("$"));
    // The editor as a command of its own: bash goes on with the rest of a
    // command line when a job in it stops.
    s.send_text("stty -g > before\n");
    ASSERT_TRUE(s.wait_until([&] { return !read_text(d / "before").empty(); }));
    s.send_text("'" + bin + "' 2> err\n");
    const Frame f;
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));

    // Stops the program, checks the shell has its terminal as it was, and
    // brings the program back.
    int stops = 0;
    const auto stop_and_fg = [&](bool from_outside) {
        SCOPED_TRACE("stop " + std::to_string(++stops));
        // The whole of the last update: the waits before it saw a part.
        const pid_t editor = child_of(s.pane_pid());
        ASSERT_EQ(comm_of(editor), "rastedit");
        ASSERT_TRUE(s.settled(editor));
        const tmux::Screen shown = s.screen();
        const bool cursor_on = s.cursor_visible();
        const std::pair<int, int> cursor = s.cursor();
        if (from_outside) {
            ASSERT_EQ(::kill(editor, SIGTSTP), 0);
        } else {
            s.send_keys({"C-z"});
        }
        ASSERT_TRUE(s.wait_for_text("Stopped"));
        EXPECT_FALSE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
        ::unlink((d / "stopped").c_str());
        s.send_text("stty -g > stopped; clear; fg\n");
        ASSERT_TRUE(s.wait_until([&] { return s.screen().rows == shown.rows; }));
        ASSERT_TRUE(s.settled(editor));  // the cursor comes after the cells
        EXPECT_TRUE(s.alternate_on());
        EXPECT_EQ(s.cursor_visible(), cursor_on);
        if (cursor_on) {
            EXPECT_EQ(s.cursor(), cursor);
        }
        EXPECT_EQ(read_text(d / "stopped"), read_text(d / "before"));
    };

    stop_and_fg(false);  // selection screen
    s.send_keys({"Enter"});
    s.send_text("xy");
    ASSERT_TRUE(shows(s, f, 15, 2, padded("XY", 13)));
    stop_and_fg(false);  // name entry
    s.send_text("z");
    s.send_keys({"Enter", "Down"});
    s.send_text("78");
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 78"));
    stop_and_fg(true);  // number entry
    s.send_text("9");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 789   "));
    s.send_keys({"Up", "Up", "Enter"});  // the edit screen's END
    ASSERT_TRUE(shows(s, f, 6, 6, padded("XYZ", 14)));
    s.send_keys({"Tab", "Tab", "Enter"});  // the selection screen's END
    ASSERT_TRUE(s.wait_until([&] { return !s.alternate_on(); }));
    s.send_text("echo $? > status\n");
    ASSERT_TRUE(wait_for_line(s, d / "status"));
    EXPECT_EQ(read_text(d / "status"), "0\n");
    EXPECT_EQ(read_text(d / "err"), "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
}

// The terminal stops taking output after an edit (nothing reads the other
// end of its pty, as when an ssh link stalls) while the editor has a frame
// to send: SIGTERM ends the run at once all the same, the edits kept.
TEST(EndToEnd, StalledTerminalHoldsNoStopSignalBack)
{
    temp_dir d;
    const Fixture fx(12);
    plant(d, fx.bytes);
    std::string exe = bin, term = "TERM=tmux-256color", lc = "LC_ALL=C.UTF-8", dir = d.path().string(),
                err = d / "err";
    char* argv[] = {exe.data(), nullptr};
    char* envp[] = {term.data(), lc.data(), nullptr};
    const testsupport::pty_child c = testsupport::spawn_on_pty(40, 25, [&](int slave) {
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(120);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(e, 2);
        ::execve(argv[0], argv, envp);
        ::_exit(121);
    });
    const Watched editor(c.pid);
    // Reads until `text` has come, for up to half a minute.
    const auto read_until = [&](const std::string& text) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (!testsupport::read_until_quiet(c.master, std::chrono::milliseconds(10), out))
                break;
        return out.find(text) != std::string::npos;
    };
    const auto send = [&](const std::string& keys) {
        ASSERT_EQ(::write(c.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    ASSERT_TRUE(read_until("TOLVERANDIX"));
    send("\r");
    ASSERT_TRUE(read_until("PROGRAM"));
    // Sends `keys`; true once the editor has read them all and, with
    // `then_idle`, sits in poll again with its update written.
    const auto taken = [&](const std::string& keys, bool then_idle) {
        const uint64_t from = bytes_read(c.pid);
        send(keys);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (bytes_read(c.pid) >= from + keys.size() && (!then_idle || waits_for_input(c.pid)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(taken("xy\r", true));  // record 0 renamed XY, the field cursor stays on the name
    ASSERT_TRUE(read_until("XY"));

    // Fill the output queue, then make the editor draw: Tab moves the field
    // cursor. The signal goes once the editor has read the keys, so that it
    // has a frame that the terminal does not take.
    ASSERT_GT(testsupport::fill_output(c.master), 0u);
    ASSERT_TRUE(taken("\t\t\t", false)) << how_it_runs(c.pid);
    ASSERT_EQ(::kill(c.pid, SIGTERM), 0);
    // Held back, the signal would wait for a terminal that takes nothing.
    EXPECT_TRUE(editor.ends_within(std::chrono::seconds(30))) << how_it_runs(c.pid);
    int st = 0;
    ASSERT_EQ(::waitpid(c.pid, &st, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM);
    ::close(c.master);
    ::close(c.slave);
    EXPECT_EQ(read_text(d / "err"), "rastedit: stopped by SIGTERM" + unchanged + kept + "\n");
    expect_untouched(d, fx.bytes);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([] { set_name(0, "XY"); }));
}

// The terminal goes away under the program: the other end of its pty
// closes, as when a terminal window is closed or an ssh link drops. The
// program runs under script(1) in the tmux pane, which relays the keys and
// the screen; killing script closes the program's terminal at once, with
// nothing else holding it open. The program sees the hang-up as a SIGHUP or
// as the end of its input, whichever comes first, and ends either way
// without spinning.
TEST(EndToEnd, TerminalClosedKeepsTheEditsBesideRastDat)
{
    struct Row {
        const char* what;
        Edit edit;
    };
    const Row table[] = {
        {"closed after an edit", Edit::name_back},
        {"closed during name entry", Edit::name_typing},
        {"closed after a number on the edit screen", Edit::number_on_edit},
        {"closed, nothing edited", Edit::none_moves},
        {"closed after opening a record, nothing edited", Edit::none_opened},
    };
    const std::string relayed = "SHELL=/bin/sh exec script -q -c \"exec '" + bin + "' 2> err\" /dev/null";
    const Fixture fx(4);
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        plant(d, fx.bytes);
        tmux::Session s(relayed, options(d));
        ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
        const pid_t relay = s.pane_pid();
        ASSERT_EQ(comm_of(relay), "script");
        const Watched editor(child_of(relay));
        ASSERT_TRUE(editor.watching());
        ASSERT_EQ(comm_of(editor.pid()), "rastedit");
        make_edit(s, row.edit);
        ASSERT_EQ(::kill(relay, SIGKILL), 0);
        ASSERT_TRUE(editor.ends_within(std::chrono::seconds(5)))
            << "rastedit still runs after its terminal closed:\n" << how_it_runs(editor.pid());

        const std::string err = read_text(d / "err");
        const std::string rest = unchanged + (edits(row.edit) ? kept : "") + "\n";
        EXPECT_TRUE(err == "rastedit: stopped by SIGHUP" + rest || err == "rastedit: the terminal went away" + rest)
            << err;
        expect_untouched(d, fx.bytes);
        if (edits(row.edit)) {
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save", "err"}));
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([&] { apply_edit(row.edit); }));
        } else {
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "err"}));
        }
    }
}

}  // namespace
