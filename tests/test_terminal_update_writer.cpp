// SPDX-License-Identifier: MIT
// What the terminal backend sends for the cells that changed, on terminal
// descriptions read straight from terminfo (no terminal needed); and a
// terminal type as messages show it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "terminal/terminfo.h"
#include "terminal/update_writer.h"
// After the console headers: curses defines getch as a macro.
#include <curses.h>
#include <term.h>

namespace {

using con::Pen;
using con::UpdateWriter;

// The description of terminal type `type`, current while it lives.
class Description {
public:
    // The descriptor is opened in the initialiser list because setupterm in the body needs it.
    // Using /dev/null lets the test run without a terminal.
    explicit Description(const char* type) : fd_(::open("/dev/null", O_WRONLY))
    {
        // Passing an error pointer makes setupterm return on failure; with a null pointer it would
        // print a message and exit the test program.
        int err = 0;
        ok_ = setupterm(type, fd_, &err) == OK;
    }
    // setupterm stores its result in the global cur_term, which is released only if this object's
    // setup succeeded. Because that global is shared, two of these objects should not overlap.
    ~Description()
    {
        if (ok_)
            del_curterm(cur_term);
        ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// Foreground, background, bold and reverse come first. The two 256-colour pens differ only in
// background, so a change between them should send nothing else.
const Pen yellow_on_brown{227, 130, false, false, false};
const Pen yellow_on_black{227, 16, false, false, false};
// This pen and the next differ only in bold, which isolates the case of an attribute going off.
const Pen bold_yellow_on_brown{3, 3, true, false, false};
const Pen brown_plain{3, 3, false, false, false};

// What the writer has appended to `out` since the last look, taken out.
std::string taken(std::string& out)
{
    // Swapping empties the same string object the writer appends to, so the next look sees only
    // newer bytes.
    std::string s;
    s.swap(out);
    return s;
}

// Makes escapes and backspaces readable in failure messages. Tests pass both sides through it.
std::string visible(const std::string& s)
{
    std::string out;
    for (const char c : s)
        out += c == '\x1b' ? std::string("\\E") : c == '\b' ? std::string("\\b") : std::string(1, c);
    return out;
}

// One writer goes through all the steps, and each expected string depends on the cursor and pen
// left by the steps before it. Reordering or inserting a step changes what later ones should send.
TEST(UpdateWriter, SendsOnlyWhatTheTerminalDoesNotShowYet)
{
    const Description d("xterm-256color");
    ASSERT_TRUE(d.ok());
    std::string sent;
    UpdateWriter w(sent);
    w.load(true);
    // Rows come first, then columns. Positions count from 0 here and from 1 in the sequences, so
    // row 0, column 20 is sent as 1;21.
    w.resize(25, 80);
    struct Step {
        const char* name;
        // The lambdas refer to the shared writer and run only in the loop below, not while the
        // table is built.
        std::function<void()> act;
        std::string expected;
    };
    const Step steps[] = {
        {"first cell: a move, the pen from plain, the character",
         [&] { w.put(0, 20, yellow_on_brown, "A"); }, "\x1b[1;21H\x1b(B\x1b[m\x1b[38;5;227;48;5;130mA"},
        {"the next cell in the same pen: the character alone", [&] { w.put(0, 21, yellow_on_brown, "B"); }, "B"},
        {"three cells on: a move along the row", [&] { w.put(0, 25, yellow_on_brown, "C"); }, "\x1b[3CC"},
        {"one cell back", [&] { w.put(0, 25, yellow_on_brown, "D"); }, "\bD"},
        {"a run of blanks: every blank written, never repeated", [&] { w.put(1, 20, yellow_on_brown, " ", 40); },
         "\x1b[2;21H" + std::string(40, ' ')},
        {"a short run alike", [&] { w.put(2, 20, yellow_on_brown, "x", 3); }, "\x1b[3;21Hxxx"},
        {"only the background changes", [&] { w.put(2, 23, yellow_on_black, "y"); }, "\x1b[48;5;16my"},
        {"back to the start of a row", [&] { w.put(3, 0, yellow_on_black, "z"); }, "\x1b[4;1Hz"},
        {"the cursor to a cell, shown", [&] { w.move(3, 5); w.show_cursor(true); }, "\x1b[6G\x1b[?12l\x1b[?25h"},
        {"hidden again", [&] { w.show_cursor(false); }, "\x1b[?25l"},
        {"hidden already: nothing", [&] { w.show_cursor(false); }, ""},
        {"the last column: the cursor then is not known", [&] { w.put(4, 79, yellow_on_black, "e"); w.put(4, 80 - 1, yellow_on_black, "f"); },
         "\x1b[5;80He\x1b[5;80Hf"},
        {"cleared: in plain attributes and the terminal's colours", [&] { w.clear(); },
         "\x1b[39;49m\x1b(B\x1b[m\x1b[H\x1b[2J"},
        {"after a clear the cursor is at the top left", [&] { w.put(0, 1, Pen{}, "h"); }, "\x1b[Ch"},
        {"invalidated: a move and the pen again",
         [&] {
             // Forgets both cursor and pen, so even cell 0,0 gets a full move and the pen is
             // rebuilt from a reset.
             w.invalidate();
             w.put(0, 0, yellow_on_black, "g");
         },
         "\x1b[1;1H\x1b(B\x1b[m\x1b[38;5;227;48;5;16mg"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(visible(taken(sent)), visible(step.expected));
    }
}

// Bold is turned off with a full reset, which drops the colours too, so 33;43 must follow although
// neither colour changed. The second put needs no move because the cursor already stands at column
// 1.
TEST(UpdateWriter, AnAttributeGoesOffWithAResetAndTheColoursAgain)
{
    const Description d("xterm");
    ASSERT_TRUE(d.ok());
    std::string sent;
    UpdateWriter w(sent);
    w.load(true);
    w.resize(25, 80);
    w.put(0, 0, bold_yellow_on_brown, "a");
    EXPECT_EQ(visible(taken(sent)), visible("\x1b[1;1H\x1b(B\x1b[m\x1b[1;33;43ma"));
    w.put(0, 1, brown_plain, "b");
    EXPECT_EQ(visible(taken(sent)), visible("\x1b(B\x1b[m\x1b[33;43mb"));
}

// On a terminal that wraps at once, a character in the bottom right cell would scroll the whole
// screen up. The writer must drop that cell there, yet still write it where the wrap is delayed.
TEST(UpdateWriter, TheLastCellIsLeftAloneWhereWritingItWouldScroll)
{
    struct Row {
        const char* term;
        bool scrolls;  // automatic margins without the delayed wrap
    };
    const Row table[] = {{"ansi", true}, {"xterm-256color", false}, {"vt100", false}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.term);
        const Description d(row.term);
        ASSERT_TRUE(d.ok());
        std::string sent;
    UpdateWriter w(sent);
        w.load(false);
        w.resize(25, 40);
        // Two characters starting at column 38 of 40 reach the last cell, so a scrolling terminal
        // gets only the first.
        w.put(24, 38, Pen{}, "x", 2);
        const std::string out = taken(sent);
        // Takes the run of x at the end, past any move or pen bytes. If there were nothing else,
        // npos + 1 wraps to 0 and the whole string is taken.
        EXPECT_EQ(out.substr(out.find_last_not_of('x') + 1), row.scrolls ? "x" : "xx");
        w.put(24, 39, Pen{}, "y");
        EXPECT_EQ(taken(sent).find('y') != std::string::npos, !row.scrolls);
    }
}

// Terminfo strings may hold delays written like $<5>. Sent unprocessed, they would appear on the
// screen as text.
TEST(UpdateWriter, PaddingIsNotSentAsText)
{
    const Description d("vt100");
    ASSERT_TRUE(d.ok());
    std::string sent;
    UpdateWriter w(sent);
    w.load(false);
    w.resize(24, 80);
    // Colours of -1 leave the terminal's own, so only the attributes need a sequence.
    w.put(3, 7, Pen{-1, -1, true, true, false}, "a");
    const std::string out = taken(sent);
    EXPECT_EQ(out.find("$<"), std::string::npos) << visible(out);
    EXPECT_NE(out.find("\x1b[4;8H"), std::string::npos) << visible(out);
    // Bold and reverse, joined once their padding is gone.
    EXPECT_NE(out.find("\x1b[1;7m"), std::string::npos) << visible(out);
    // The character must come last, after the move and the pen that apply to it.
    EXPECT_EQ(out.back(), 'a');
}

// The type comes from outside the program, so control bytes in it must not reach the terminal
// through a message. The over-long row checks that the text is shortened visibly, not silently.
TEST(Terminfo, TerminalTypeInAMessageShowsOnlyPrintableAscii)
{
    struct Row {
        const char* name;
        std::string term;
        std::string expected;
    };
    const Row table[] = {
        {"plain", "xterm-256color", "xterm-256color"},
        {"escape sequence", "x\x1b]0;owned\x07y", "x?]0;owned?y"},
        {"C1 and UTF-8 bytes", "a\x9b\xc3\xa9", "a???"},
        {"DEL", "a\x7f", "a?"},
        {"too long", std::string(70, 'v'), std::string(64, 'v') + "..."},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(con::term_for_message(row.term.c_str()), row.expected);
    }
}

}  // namespace
