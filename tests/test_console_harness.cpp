// SPDX-License-Identifier: MIT
// The tmux harness's reading of capture-pane -e output, which every
// end-to-end colour check rests on, and its word on how a command ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/tmux_harness.h"

namespace {

// Checks the tmux harness itself against results worked out by hand. Captured text with SGR codes
// goes through tmux::decode into rows of cells, which at() and text() read back; those cases are
// plain strings and start no session. The exit cases run real commands in a tmux::Session and
// compare the wording of exits_with, since that text is what a failing end-to-end test shows.
TEST(TmuxHarness, DecodesColoursAndAttributesIntoCells)
{
    struct Want {
        int x, y;
        tmux::Cell cell;
    };
    struct Row {
        const char* name;
        std::string captured;
        std::vector<Want> want;
    };
    // A default colour is -1, and the three flags after the colours are bold, blink and reverse.
    // The bright codes continue the basic eight: 91 gives 91 - 90 + 8 = 9, and 103 gives 103 - 100
    // + 8 = 11.
    const Row table[] = {
        {"plain text in default colours", "AB\n", {{0, 0, {"A"}}, {1, 0, {"B"}}}},
        {"basic colours and reset",
         "\x1b[31m\x1b[44mA\x1b[0mB\n",
         {{0, 0, {"A", 1, 4}}, {1, 0, {"B"}}}},
        {"bright colours", "\x1b[91;103mA\x1b[39mB\x1b[49mC\n",
         {{0, 0, {"A", 9, 11}}, {1, 0, {"B", -1, 11}}, {2, 0, {"C"}}}},
        {"256-colour form", "\x1b[38;5;12;48;5;3mA\n", {{0, 0, {"A", 12, 3}}}},
        {"attributes on and off", "\x1b[1;5;7mA\x1b[22mB\x1b[25;27mC\n",
         {{0, 0, {"A", -1, -1, true, true, true}}, {1, 0, {"B", -1, -1, false, true, true}}, {2, 0, {"C"}}}},
        {"empty SGR resets", "\x1b[32mA\x1b[mB\n", {{0, 0, {"A", 2}}, {1, 0, {"B"}}}},
        {"state runs on to the next line", "\x1b[32mA\nB\n", {{0, 0, {"A", 2}}, {0, 1, {"B", 2}}}},
        {"UTF-8 character is one cell", "é─\u00A0x\n",
         {{0, 0, {"é"}}, {1, 0, {"─"}}, {2, 0, {"\u00A0"}}, {3, 0, {"x"}}}},
        {"underline style is ignored", "\x1b[4:3;33mA\n", {{0, 0, {"A", 3}}}},
        {"beyond the captured text: a default blank", "A\n", {{5, 0, {" "}}, {0, 3, {" "}}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const tmux::Screen sc = tmux::decode(row.captured);
        for (const Want& w : row.want) {
            SCOPED_TRACE(std::to_string(w.x) + "," + std::to_string(w.y));
            EXPECT_EQ(sc.at(w.x, w.y), w.cell);
        }
    }
}

TEST(TmuxHarness, RowTextJoinsCharacters)
{
    const tmux::Screen sc = tmux::decode("\x1b[31mHELLO\x1b[0m w\xc3\xb6rld\nsecond\n");
    // The newline that ends the last line must not start a third row.
    EXPECT_EQ(sc.rows.size(), 2u);
    EXPECT_EQ(sc.text(0), "HELLO w\xc3\xb6rld");
    // Column and length count cells, not bytes: three cells from column 6 give four bytes, as ö
    // takes two.
    EXPECT_EQ(sc.text(0, 6, 3), "w\xc3\xb6r");
    EXPECT_EQ(sc.text(1), "second");
}

TEST(TmuxHarness, ExitsWithHoldsOnlyForThatStatus)
{
    struct Row {
        const char* command;
        int status;
        std::string other;  // what exits_with(status + 1) says
    };
    // A status of -1 marks a command that ends by signal: the positive check is skipped, and -1 +
    // 1 makes the other check ask for status 0.
    const Row table[] = {
        {"exit 0", 0, "exit status 0, not 1"},
        {"exit 3", 3, "exit status 3, not 4"},
        {"kill -KILL $$", -1, "killed by signal 9, not exit status 0"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.command);
        tmux::Session s(row.command);
        if (row.status >= 0) {
            EXPECT_TRUE(s.exits_with(row.status));
        }
        const testing::AssertionResult other = s.exits_with(row.status + 1);
        EXPECT_FALSE(other);
        EXPECT_EQ(other.message(), row.other);
    }
    tmux::Options opt;
    opt.timeout = std::chrono::milliseconds(300);
    // The sleep far outlasts the 300 ms limit, so exits_with has to give up by itself.
    tmux::Session running("exec sleep 30", opt);
    const testing::AssertionResult still = running.exits_with(0);
    EXPECT_FALSE(still);
    EXPECT_EQ(still.message(), std::string("still running after 300 ms"));
}

// What the harness sends reaches the program byte for byte, whatever tmux's
// command language would make of it (quotes, $, \\, ;, formats, UTF-8).
TEST(TmuxHarness, TextAndBytesArriveAsTheyStand)
{
    const std::string text = "a\"b'c$HOME\\d;e #{pane_id} ~f {g} \xc3\xa9\xe2\x82\xac";
    // od prints each byte it reads in hex, so that the terminal shows no
    // byte as itself.
    tmux::Session s("stty raw -echo; echo ready; head -c " + std::to_string(text.size() + 3) +
                    " | od -An -tx1 -v; sleep 30");
    ASSERT_TRUE(s.wait_for_text("ready"));
    s.send_text(text);
    s.send_bytes(std::string("\x00\x1b\x7f", 3));
    // The digits only: without output processing od's lines do not start
    // at the left.
    std::string want = "ready";
    for (const char c : text + std::string("\x00\x1b\x7f", 3)) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        want += hex;
    }
    std::string got;
    EXPECT_TRUE(s.wait_until([&] {
        got.clear();
        for (const char c : s.text())
            if (c != ' ' && c != '\n')
                got += c;
        return got == want;
    })) << got;
}

}  // namespace
