// SPDX-License-Identifier: MIT
// The real rastedit binary without a terminal to use (standard input no
// terminal, TERM unset or unknown), and on a system where no pseudo-terminal
// can be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "tests/e2e_support.h"

namespace {

using namespace e2e;

TEST(EndToEnd, NoTerminalEndsWithItsReasonAndWritesNothing)
{
    struct Row {
        const char* what;
        std::string command;  // run under tmux; empty: run with stdin /dev/null and stdout a pipe
        std::string message;
    };
    const std::string editor = "'" + bin + "' 2> err; echo $? > status; read line";
    const Row table[] = {
        {"stdin not a terminal", "", "rastedit: needs a terminal: standard input is not a terminal"},
        {"TERM unset", "unset TERM; " + editor, "rastedit: needs a terminal: TERM is not set"},
        {"TERM unknown", "TERM=no-such-terminal " + editor,
         "rastedit: needs a terminal: unknown terminal type \"no-such-terminal\""},
        {"TERM of 4096 bytes", "TERM=" + std::string(4096, 'x') + " " + editor,
         "rastedit: needs a terminal: unknown terminal type \"" + std::string(64, 'x') +
             "...\": longer than any terminal's name"},
        {"TERM one byte longer than a terminal's name may be", "TERM=" + std::string(513, 'x') + " " + editor,
         "rastedit: needs a terminal: unknown terminal type \"" + std::string(64, 'x') +
             "...\": longer than any terminal's name"},
        {"TERM as long as a terminal's name may be", "TERM=" + std::string(512, 'x') + " " + editor,
         "rastedit: needs a terminal: unknown terminal type \"" + std::string(64, 'x') + "...\""},
    };
    const Fixture fx(9);
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        plant(d, fx.bytes);
        std::set<std::string> files = {"RAST.DAT"};
        if (row.command.empty()) {
            const auto r = testsupport::run_binary(bin, d.path().string(), {}, std::chrono::seconds(5));
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, row.message + "\n");
            EXPECT_EQ(r.out, "");
        } else {
            tmux::Session s(row.command, options(d));
            ASSERT_TRUE(wait_for_line(s, d / "status"));
            EXPECT_EQ(read_text(d / "status"), "1\n");
            EXPECT_EQ(read_text(d / "err"), row.message + "\n");
            // Nothing reached the terminal.
            EXPECT_FALSE(s.alternate_on());
            EXPECT_TRUE(s.cursor_visible());
            EXPECT_EQ(s.text(true), std::string(25, '\n'));
            files.insert({"err", "status"});
        }
        expect_untouched(d, fx.bytes);
        EXPECT_EQ(list_dir(d.path()), files);
    }
}

// The editor needs no pseudo-terminal device of its own: with /dev/ptmx
// hidden (a mount namespace of the editor's own, /dev/null bound over it)
// a whole session runs as anywhere else.
TEST(EndToEnd, RunsWhereNoPseudoTerminalCanBeOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hide /dev/ptmx in a mount namespace of the editor's own";
    const std::string hide = "unshare --mount --propagation private sh -c 'mount --bind /dev/null /dev/ptmx && exec \"$@\"' sh";
    // /dev/null is character device 1:3.
    if (std::system((hide + " sh -c 'test \"$(stat -L -c %t:%T /dev/ptmx)\" = 1:3' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot hide /dev/ptmx here (unshare --mount and mount --bind failed)";
    temp_dir d;
    const Fixture fx(15);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor(hide), options(d));
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX")) << read_text(d / "err");
    rename_and_end(s, "xy");
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_text(d / "err"), "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.after([] { set_name(0, "XY"); }));
}

}  // namespace
