// SPDX-License-Identifier: MIT
// The real rastedit binary on every terminal type users run: only what the
// user typed reaches a record.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "tests/e2e_support.h"

namespace {

using namespace e2e;

// What a user's terminal sends that is no key for the screens, or the key
// they use in another form, on every terminal type users run: nothing of it
// reaches a record as letters or digits, and none of it ends the run. One
// session per terminal type; the program's TERM decides which description
// it reads, and tmux sends its keys as it does to any program.
struct KeysOn {
    const char* term;
    const char* locale;
};

void PrintTo(const KeysOn& k, std::ostream* os) { *os << "TERM=" << k.term << " LC_ALL=" << k.locale; }

class EndToEndKeys : public ::testing::TestWithParam<KeysOn> {};

TEST_P(EndToEndKeys, OnlyWhatTheUserTypedReachesTheRecord)
{
    const KeysOn& on = GetParam();
    temp_dir d;
    const Fixture fx(12);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] { store(0, "PROGRAM COST", 42); });
    tmux::Options o = options(d);
    o.term = on.term;
    o.locale = on.locale;
    // The longest escape delay there is: a sequence split below waits for
    // its rest however long the machine takes to send it.
    o.env = {"ESCDELAY=60000"};
    tmux::Session s(wrapped_editor(), o);
    const Frame f;
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));
    const pid_t editor = child_of(s.pane_pid());
    ASSERT_EQ(comm_of(editor), "rastedit");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(0)));
    ASSERT_TRUE(cursor_on(s, f, 2));

    // Each part goes once the program has read all of the one before: the
    // parts come to it in reads of their own, as over a slow link.
    const auto split = [&](const std::vector<std::string>& parts) {
        for (const std::string& part : parts) {
            const uint64_t before = bytes_read(editor);
            s.send_bytes(part);
            ASSERT_TRUE(s.wait_until([&] { return bytes_read(editor) >= before + part.size(); }))
                << "the program did not read what was sent";
        }
    };
    // Each of these is no key. On the name a letter would start a new name;
    // on a figure a digit would start a number, which keeps the keyboard
    // until Enter. Each is followed by Down and Up, which move the field
    // cursor only when nothing before them was taken for a key.
    struct NoKey {
        const char* what;
        std::function<void()> send;
    };
    const NoKey no_keys[] = {
        {"Alt-x, Alt-Z, Alt-1", [&] { s.send_keys({"M-x", "M-Z", "M-1"}); }},
        {"F1, F12", [&] { s.send_keys({"F1", "F12"}); }},
        {"Home, End, Insert, Delete", [&] { s.send_keys({"Home", "End", "IC", "DC"}); }},
        {"SGR mouse press and release", [&] { s.send_bytes("\x1b[<0;10;5M\x1b[<0;10;5m"); }},
        {"X10 mouse report", [&] { s.send_bytes("\x1b[M !!"); }},
        {"focus in and out", [&] { s.send_bytes("\x1b[I\x1b[O"); }},
        {"terminal replies and an unknown CSI",
         [&] { s.send_bytes("\x1b[?1;2c\x1b]11;rgb:0000/0000/0000\x07\x1b[99;99x"); }},
        {"Ctrl-Up cut short after a pause", [&] { split({"\x1b[", "1;5"}); }},
        {"é twice, as UTF-8", [&] { s.send_bytes("\xc3\xa9\xc3\xa9"); }},
        {"é twice, as Latin-1", [&] { s.send_bytes("\xe9\xe9"); }},
        {"Alt-a twice, as 8-bit meta", [&] { s.send_bytes("\xe1\xe1"); }},
        {"é over a slow link", [&] { split({"\xc3", "\xa9"}); }},
        {"€ over a slow link", [&] { split({"\xe2", "\x82", "\xac"}); }},
    };
    // Sends each, then Down and Up; the field on `row` keeps showing `text`.
    const auto expect_no_keys = [&](int row, const std::string& text) {
        for (const NoKey& k : no_keys) {
            SCOPED_TRACE(k.what);
            k.send();
            s.send_keys({"Down"});
            ASSERT_TRUE(cursor_on(s, f, row + 2)) << "the field cursor did not move on";
            EXPECT_TRUE(shows(s, f, 15, row, text));
            s.send_keys({"Up"});
            ASSERT_TRUE(cursor_on(s, f, row));
        }
    };
    {
        SCOPED_TRACE("on the name");
        expect_no_keys(2, padded(fx.name(0), 13));
    }
    s.send_keys({"Down"});
    ASSERT_TRUE(cursor_on(s, f, 4));

    // Movement keys in other forms: modified, split, Shift-Tab.
    struct Move {
        const char* what;
        std::function<void()> send;
        int row;  // where the field cursor then is
    };
    const Move moves[] = {
        {"Ctrl-Up", [&] { s.send_keys({"C-Up"}); }, 2},
        {"Shift-Down", [&] { s.send_keys({"S-Down"}); }, 4},
        {"Up as ESC, a pause, [A", [&] { split({"\x1b", "[A"}); }, 2},
        {"Down as ESC, a pause, OB", [&] { split({"\x1b", "OB"}); }, 4},
        {"Up as ESC O, a pause, A", [&] { split({"\x1bO", "A"}); }, 2},
        {"Down with a modifier, split in its parameters", [&] { split({"\x1b[1;", "2B"}); }, 4},
        {"Shift-Tab", [&] { s.send_keys({"BTab"}); }, 2},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.send();
        ASSERT_TRUE(cursor_on(s, f, m.row));
    }
    EXPECT_TRUE(shows(s, f, 15, 2, padded(fx.name(0), 13)));

    // On a figure, nothing of the same starts a number; a bracketed paste of
    // 42 types 42.
    s.send_keys({"Down"});
    ASSERT_TRUE(cursor_on(s, f, 4));
    {
        SCOPED_TRACE("on a figure");
        const tmux::Screen sc = s.screen();
        expect_no_keys(4, f.text(sc, 15, 4, 6));
    }
    s.send_bytes("\x1b[200~42\x1b[201~");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 42    "));

    s.send_keys({"Up", "Up", "Enter"});  // END, back to the selection screen
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));
    s.send_keys({"Tab", "Tab", "Enter"});
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    EXPECT_EQ(read_text(d / "err"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, EndToEndKeys,
    ::testing::Values(KeysOn{"xterm-256color", "C.UTF-8"}, KeysOn{"xterm", "C.UTF-8"},
                      KeysOn{"tmux-256color", "C.UTF-8"}, KeysOn{"screen", "C.UTF-8"}, KeysOn{"linux", "C.UTF-8"},
                      KeysOn{"vt100", "C.UTF-8"}, KeysOn{"vt220", "C.UTF-8"}, KeysOn{"ansi", "C.UTF-8"},
                      KeysOn{"xterm-mono", "C.UTF-8"}, KeysOn{"rxvt-unicode", "C.UTF-8"},
                      KeysOn{"xterm-256color", "C"}),
    [](const ::testing::TestParamInfo<KeysOn>& p) {
        std::string n = std::string(p.param.term) + "_" + p.param.locale;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

}  // namespace
