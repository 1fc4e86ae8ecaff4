// SPDX-License-Identifier: MIT
// The key decoder without a terminal: byte streams, whole and split with
// delays, to the key codes they give, under the terminal types users run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "console/keycodes.h"
#include "terminal/terminfo.h"
#include "tests/test_support.h"

namespace {

using namespace con;
using Keys = std::vector<int16_t>;
using testsupport::Chunk;
using testsupport::decode_chunks;

DecoderSettings settings_with(bool utf8, int esc_delay_ms = default_esc_delay_ms, std::vector<KeyString> strings = {})
{
    DecoderSettings s;
    s.utf8 = utf8;
    s.esc_delay_ms = esc_delay_ms;
    s.strings = std::move(strings);
    return s;
}

Keys decode(const std::string& bytes, DecoderSettings settings = {})
{
    KeyDecoder d(std::move(settings));
    return decode_chunks(d, {{bytes, 0}});
}

// What terminals send, and the keys that must come of it. An empty list:
// no key at all.
struct Row {
    const char* name;
    std::string bytes;
    Keys keys;
};

const std::vector<Row>& sent_by_terminals()
{
    static const std::vector<Row> rows = {
        // Characters and control bytes.
        {"letter", "a", {'a'}},
        {"capital", "Z", {'Z'}},
        {"digits and minus", "-42", {'-', '4', '2'}},
        {"space and tilde", " ~", {' ', '~'}},
        {"Tab", "\t", {key_tab}},
        {"Enter as CR", "\r", {key_enter}},
        {"Enter as LF", "\n", {key_enter}},
        {"Backspace as BS", "\b", {key_backspace}},
        {"Backspace as DEL", "\x7f", {key_backspace}},
        {"Ctrl-C is a key", "\x03", {3}},
        {"Ctrl-Z is a key", "\x1a", {26}},
        {"Ctrl-\\ and Ctrl-_", "\x1c\x1f", {28, 31}},
        {"NUL is no key", std::string(1, '\0'), {}},
        // The keys the screens use, in every form.
        {"Up, normal mode", "\x1b[A", {key_up}},
        {"Up, application mode", "\x1bOA", {key_up}},
        {"Down, both modes", "\x1b[B\x1bOB", {key_down, key_down}},
        {"Right and Left", "\x1b[C\x1bOD", {key_right, key_left}},
        {"Shift-Down (xterm)", "\x1b[1;2B", {key_down}},
        {"Ctrl-Up (xterm)", "\x1b[1;5A", {key_up}},
        {"Alt-Shift-Down (xterm)", "\x1b[1;4B", {key_down}},
        {"Shift-Up (rxvt)", "\x1b[a", {key_up}},
        {"Ctrl-Down (rxvt)", "\x1bOb", {key_down}},
        {"Shift-Up (old xterm SS3)", "\x1bO2A", {key_up}},
        {"Shift-Tab", "\x1b[Z", {key_shift_tab}},
        {"Shift-Tab with a modifier", "\x1b[1;2Z", {key_shift_tab}},
        {"PgUp and PgDn", "\x1b[5~\x1b[6~", {key_pgup, key_pgdn}},
        {"Ctrl-PgDn (xterm)", "\x1b[6;5~", {key_pgdn}},
        {"Ctrl-PgUp (rxvt)", "\x1b[5^", {key_pgup}},
        {"Shift-PgDn (rxvt)", "\x1b[6$", {key_pgdn}},
        {"keypad Enter", "\x1bOM", {key_enter}},
        // Keys with codes but no meaning in the screens.
        {"Home, End (xterm)", "\x1b[H\x1b[F", {key_home, key_end}},
        {"Home, End (application mode)", "\x1bOH\x1bOF", {key_home, key_end}},
        {"Home, Ins, Del, End (vt220, tmux)", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~", {key_home, key_insert, key_delete, key_end}},
        {"Home, End (rxvt)", "\x1b[7~\x1b[8~", {key_home, key_end}},
        {"F1 (SS3)", "\x1bOP", {key_f(1)}},
        {"F1, F5, F10 (CSI)", "\x1b[11~\x1b[15~\x1b[21~", {key_f(1), key_f(5), key_f(10)}},
        {"F1 (linux console)", "\x1b[[A", {key_f(1)}},
        {"Shift-F1 (xterm)", "\x1b[1;2P", {key_f(1)}},
        {"Esc alone", "\x1b", {key_esc}},
        {"Esc, then Up", "\x1b\x1b[A", {key_esc, key_up}},
        // What gives no key, never its letters or digits.
        {"F11, F12", "\x1b[23~\x1b[24~", {}},
        {"Alt-x", "\x1bx", {}},
        {"Alt-X, Alt-1, Alt-Enter", "\x1bX\0331\x1b\r", {}},
        {"bracketed paste of 42", "\x1b[200~42\x1b[201~", {'4', '2'}},
        {"SGR mouse press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {}},
        {"X10 mouse report", "\x1b[M !!", {}},
        {"X10 mouse report with 8-bit bytes", "\x1b[M\xe0\xff\xff", {}},
        {"focus in and out", "\x1b[I\x1b[O", {}},
        {"device attributes reply", "\x1b[?1;2c", {}},
        {"mode report", "\x1b[?2004;1$y", {}},
        {"ANSI mode report", "\x1b[4;2$y", {}},
        {"CSI u (Ctrl-a)", "\x1b[97;5u", {}},
        {"modifyOtherKeys Ctrl-Tab", "\x1b[27;5;9~", {}},
        {"unknown CSI, long", "\x1b[" + std::string(300, '9') + ";1x", {}},
        {"unknown CSI with intermediate", "\x1b[1 q", {}},
        {"unknown SS3", "\x1bO~\x1bOE", {}},
        {"OSC colour reply, BEL", "\x1b]11;rgb:0000/0000/0000\x07", {}},
        {"OSC reply, ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {}},
        {"DCS reply", "\x1bP1$r0m\x1b\\", {}},
        {"APC", "\x1b_Gi=1;OK\x1b\\", {}},
        {"one of each, then a key", "\x1bx\x1b[I\x1b[<0;1;1M\x1b[?1;2c\x1b]11;x\x07z", {'z'}},
    };
    return rows;
}

TEST(KeyDecoder, WhatTerminalsSendGivesItsKeyOrNone)
{
    for (const Row& row : sent_by_terminals()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode(row.bytes), row.keys);
    }
    // The keypad in application mode, where the description does not make
    // these strings function keys (vt100 does: ESC O u is its F6).
    EXPECT_EQ(decode("\x1bOp\x1bOu\x1bOy\x1bOm\x1bOn"), (Keys{'0', '5', '9', '-', '.'}));
    EXPECT_EQ(decode("\x1bOu", settings_with(true, default_esc_delay_ms, key_strings_of("vt100"))), Keys{key_f(6)});
}

// A sequence split by a slow link, at any byte, decodes as if it came whole,
// as long as each part comes within the wait (30 ms here, under the escape
// delay of 100). But an X10 mouse report read only up to its M: that is st's
// Ctrl+Delete, and the bytes after it are keys (KeyDecoder,
// CtrlDeleteOfStTypesNothingAndLosesNothing).
TEST(KeyDecoder, SplitAtEveryByteDecodesAsWhole)
{
    for (const Row& row : sent_by_terminals()) {
        SCOPED_TRACE(row.name);
        if (row.bytes.size() > 40)
            continue;
        const bool x10 = row.bytes.rfind("\x1b[M", 0) == 0;
        for (std::size_t k = 1; k < row.bytes.size(); ++k) {
            if (x10 && k == 3)
                continue;
            SCOPED_TRACE("split after byte " + std::to_string(k));
            KeyDecoder d({});
            EXPECT_EQ(decode_chunks(d, {{row.bytes.substr(0, k), 30}, {row.bytes.substr(k), 0}}), row.keys);
        }
        if (x10)
            continue;
        std::vector<Chunk> bytewise;
        for (const char c : row.bytes)
            bytewise.push_back({std::string(1, c), 30});
        KeyDecoder d({});
        EXPECT_EQ(decode_chunks(d, bytewise), row.keys) << "a byte every 30 ms";
    }
}

// st sends ESC [ M for Ctrl+Delete (and Ctrl+KP_Delete) as a write of its
// own. It is no key the screens use: nothing is typed, and the letters typed
// after it, however soon, are typed. An X10 mouse report comes whole, its
// three bytes read with the M (or the report split after one of them).
TEST(KeyDecoder, CtrlDeleteOfStTypesNothingAndLosesNothing)
{
    for (const int gap : {0, 10, 100, 900}) {
        SCOPED_TRACE("letters " + std::to_string(gap) + " ms after it");
        KeyDecoder d({});
        EXPECT_EQ(decode_chunks(d, {{"A", 50}, {"\x1b[M", gap}, {"H", gap}, {"I", gap}, {"J", 0}}),
                  (Keys{'A', 'H', 'I', 'J'}));
        KeyDecoder together({});
        EXPECT_EQ(decode_chunks(together, {{"A", 50}, {"\x1b[M", gap}, {"HIJ", 0}}), (Keys{'A', 'H', 'I', 'J'}));
    }
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        Keys keys;
    };
    const Case reports[] = {
        {"a report in one read", {{"\x1b[M !!", 0}, {"x", 0}}, {'x'}},
        {"a report split before its M", {{"\x1b[", 30}, {"M !!", 0}, {"x", 0}}, {'x'}},
        {"a report split after its first byte", {{"\x1b[M ", 30}, {"!!", 0}, {"x", 0}}, {'x'}},
        {"Ctrl+Delete twice, then a letter", {{"\x1b[M", 10}, {"\x1b[M", 10}, {"z", 0}}, {'z'}},
    };
    for (const Case& c : reports) {
        SCOPED_TRACE(c.name);
        KeyDecoder d({});
        EXPECT_EQ(decode_chunks(d, c.chunks), c.keys);
    }
}

TEST(KeyDecoder, EscapeDelayAndTheWaitForAStartedSequence)
{
    struct Case {
        const char* name;
        int esc_delay;
        std::vector<Chunk> chunks;
        Keys keys;
    };
    const Case cases[] = {
        {"ESC, 30 ms, OB is Down", 100, {{"\x1b", 30}, {"OB", 0}}, {key_down}},
        {"ESC, 30 ms, OB with ESCDELAY 25: Esc, then the letters", 25, {{"\x1b", 30}, {"OB", 0}}, {key_esc, 'O', 'B'}},
        {"ESC, 150 ms, [B with ESCDELAY 200 is Down", 200, {{"\x1b", 150}, {"[B", 0}}, {key_down}},
        {"ESC [, 900 ms, B is Down", 100, {{"\x1b[", 900}, {"B", 0}}, {key_down}},
        {"ESC [ 1 ;, 900 ms, 2B is Down", 100, {{"\x1b[1;", 900}, {"2B", 0}}, {key_down}},
        {"ESC O, 900 ms, A is Up", 100, {{"\x1bO", 900}, {"A", 0}}, {key_up}},
        {"a CSI cut short is dropped, what follows is typed", 100, {{"\x1b[1;", 1500}, {"a", 0}}, {'a'}},
        {"a mouse report cut short is dropped", 100, {{"\x1b[M !", 1500}, {"b", 0}}, {'b'}},
        {"a mouse report cut short by a key", 100, {{"\x1b[M !\x1b[B", 0}}, {key_down}},
        {"the linux form cut short by Enter", 100, {{"\x1b[[\r", 0}}, {key_enter}},
        {"a lone ESC after the delay is Esc", 100, {{"\x1b", 150}, {"x", 0}}, {key_esc, 'x'}},
        {"Esc typed twice", 100, {{"\x1b", 150}, {"\x1b", 150}}, {key_esc, key_esc}},
        {"an unended string gives its introducer up, its text is typed", 100, {{"\x1bPab", 1500}}, {'a', 'b'}},
        {"a string broken by Enter: Alt-P, then the keys", 100, {{"\x1bPab\r", 0}}, {'a', 'b', key_enter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d(settings_with(true, c.esc_delay));
        EXPECT_EQ(decode_chunks(d, c.chunks), c.keys);
    }
}

TEST(KeyDecoder, WaitsOnlyWhileSomethingIsStarted)
{
    KeyDecoder d({});
    EXPECT_EQ(d.deadline(), std::nullopt);
    d.push("a\x1b", 1000);
    EXPECT_EQ(d.next(1000), 'a');
    EXPECT_EQ(d.next(1000), 0);
    EXPECT_EQ(d.deadline(), 1000 + default_esc_delay_ms);
    EXPECT_EQ(d.next(1000 + default_esc_delay_ms - 1), 0);
    EXPECT_EQ(d.next(1000 + default_esc_delay_ms), key_esc);
    EXPECT_EQ(d.deadline(), std::nullopt);
    d.push("\x1b[1", 2000);
    EXPECT_EQ(d.next(2000), 0);
    EXPECT_EQ(d.deadline(), 2000 + sequence_wait_ms);
    EXPECT_EQ(d.next(2000 + sequence_wait_ms), 0);
    EXPECT_EQ(d.held(), 0u);
    EXPECT_EQ(d.deadline(), std::nullopt);
}

TEST(KeyDecoder, BytesThatAreNoCharacterOfTheLocaleAreDropped)
{
    struct Case {
        const char* name;
        bool utf8;
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"UTF-8: é twice", true, "\xc3\xa9\xc3\xa9", {}},
        {"UTF-8: € and a CJK letter", true, "\xe2\x82\xac\xe4\xb8\xad", {}},
        {"UTF-8: emoji", true, "\xf0\x9f\x98\x80", {}},
        {"UTF-8: two Latin-1 bytes", true, "\xe9\xe9", {}},
        {"UTF-8: 8-bit Alt-a twice", true, "\xe1\xe1", {}},
        {"UTF-8: a cut character before a letter", true, "\xe2\x82" "a", {'a'}},
        {"UTF-8: a lead byte before a sequence", true, "\xe2\x1b[B", {key_down}},
        {"UTF-8: stray continuation bytes", true, "\x80\xbf" "b", {'b'}},
        {"UTF-8: overlong and surrogate forms", true, "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80" "c", {'c'}},
        {"UTF-8: beyond U+10FFFF", true, "\xf4\x90\x80\x80\xf5" "d", {'d'}},
        {"UTF-8: 0xFE, 0xFF", true, "\xfe\xff" "e", {'e'}},
        {"UTF-8: Alt-é", true, "\x1b\xc3\xa9" "f", {'f'}},
        {"C locale: é as UTF-8 bytes", false, "\xc3\xa9\xc3\xa9", {}},
        {"C locale: Latin-1 bytes and a letter", false, "\xe9\xe1" "g", {'g'}},
        {"C locale: a byte with the high bit before a continuation-like byte", false, "\xe2\x82" "h", {'h'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes, settings_with(c.utf8)), c.keys);
        // A character split over several reads decodes whole.
        std::vector<Chunk> bytewise;
        for (const char ch : c.bytes)
            bytewise.push_back({std::string(1, ch), 5});
        KeyDecoder d(settings_with(c.utf8));
        EXPECT_EQ(decode_chunks(d, bytewise), c.keys) << "a byte every 5 ms";
    }
}

TEST(KeyDecoder, EscDelayFromTheEnvironmentValue)
{
    struct Case {
        const char* value;
        int ms;
    };
    const Case cases[] = {
        {nullptr, default_esc_delay_ms}, {"", default_esc_delay_ms}, {"25", 25},
        {"0", 0}, {"1000", 1000}, {"60000", 60000}, {"60001", default_esc_delay_ms},
        {"-5", default_esc_delay_ms}, {"25ms", default_esc_delay_ms}, {" 25", default_esc_delay_ms},
        {"99999999999999", default_esc_delay_ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(esc_delay_from(c.value), c.ms);
    }
}

// The terminal types users run, with the strings of their descriptions: each
// key string gives its key, and what tmux or the terminal sends for the keys
// the description leaves out (the xterm and rxvt forms) still gives the key
// or nothing, never letters or digits.
TEST(KeyDecoder, EveryTerminalTypesStringsAndTheFormsItLacks)
{
    const char* const terms[] = {"xterm-256color", "xterm", "tmux-256color", "screen", "linux", "vt100",
                                 "vt220", "ansi", "xterm-mono", "rxvt-unicode"};
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        const std::vector<KeyString> strings = key_strings_of(term);
        ASSERT_FALSE(strings.empty()) << "no terminal description";
        for (const KeyString& k : strings) {
            SCOPED_TRACE("description string for key " + std::to_string(k.key));
            EXPECT_EQ(decode(k.bytes, settings_with(true, default_esc_delay_ms, strings)), Keys{k.key});
        }
        for (const Row& row : sent_by_terminals()) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(decode(row.bytes, settings_with(true, default_esc_delay_ms, strings)), row.keys);
        }
    }
}

// The keypad of the terminals users run, in the modes the start string leaves
// it: numeric keypad, and the cursor keys as the description's smkx sets them
// (application mode; urxvt's smkx sets only the keypad, so its cursor keys
// stay in normal mode). With NumLock off each navigation key gives the key
// printed on it (Begin, the 5 without NumLock, has none), with NumLock on
// the digits and signs are typed; never the other way round.
TEST(KeyDecoder, TheKeypadGivesTheKeysPrintedOnItInEveryTerminal)
{
    struct Terminal {
        const char* name;
        const char* term;
        // NumLock off: Up, Down, Left, Right, PgUp, PgDn, Home, End, Insert, Delete, Begin.
        std::vector<std::string> navigation;
    };
    const Terminal terminals[] = {
        {"urxvt", "rxvt-unicode",
         {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[5~", "\x1b[6~", "\x1b[7~", "\x1b[8~", "\x1b[2~", "\x1b[3~",
          "\x1b[E"}},
        {"st", "st-256color",
         {"\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[4h", "\x1b[P",
          "\x1b[E"}},
        {"mlterm", "mlterm",
         {"\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~",
          "\x1bOE"}},
        {"xterm", "xterm-256color",
         {"\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~",
          "\x1bOE"}},
        {"VTE", "vte-256color",
         {"\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~",
          "\x1b[E"}},
    };
    const char* const caps[] = {"Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Insert", "Delete", "Begin"};
    const Keys printed[] = {{key_up},   {key_down}, {key_left},   {key_right},  {key_pgup}, {key_pgdn},
                            {key_home}, {key_end},  {key_insert}, {key_delete}, {}};
    for (const Terminal& t : terminals) {
        SCOPED_TRACE(t.name);
        const DecoderSettings settings = settings_with(true, default_esc_delay_ms, key_strings_of(t.term));
        ASSERT_FALSE(settings.strings.empty()) << "no terminal description " << t.term;
        for (std::size_t k = 0; k < t.navigation.size(); ++k) {
            SCOPED_TRACE(std::string("NumLock off: ") + caps[k]);
            EXPECT_EQ(decode(t.navigation[k], settings), printed[k]);
        }
        SCOPED_TRACE("NumLock on: 0..9 . / * - + Enter");
        EXPECT_EQ(decode("0123456789./*-+\r", settings),
                  (Keys{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '/', '*', '-', '+', key_enter}));
    }
}

}  // namespace
