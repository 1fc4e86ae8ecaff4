// SPDX-License-Identifier: MIT
// What the editor sends on each terminal description users have, played
// into an emulator that carries out only the ECMA-48 basics
// (tests/pyte_screen.py): it must show the screens' model cell for cell. The
// update writer may use only what every emulator carries out as the
// description says: no rep, which GNU screen and mosh do not carry out
// though xterm's and screen.mlterm's descriptions claim it; direct colours
// with semicolons, not colons.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/keycodes.h"
#include "tests/pty_driver.h"
#include "tests/shown_screen.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

const std::string editor = RASTEDIT_BIN;
const std::string pyte_screen = PYTE_SCREEN;
constexpr int width = 80, height = 25;

struct Key {
    std::string bytes;  // as an xterm sends it
    int16_t code;       // as the screens read it
};

// Both screens: moves on the selection screen, a record opened, a name and
// a number typed on the edit screen.
std::vector<Key> session()
{
    using namespace con;
    std::vector<Key> keys = {
        {"\t", key_tab},           {"\x1b[B", key_down}, {"\x1b[B", key_down},   {"\x1b[B", key_down},
        {"\x1b[Z", key_shift_tab}, {"\x1b[B", key_down}, {"\x1b[6~", key_pgdn}, {"\x1b[A", key_up},
        {"\r", key_enter},
    };
    for (const char c : std::string("ab\r"))
        keys.push_back({std::string(1, c), c == '\r' ? key_enter : static_cast<int16_t>(c)});
    keys.push_back({"\x1b[B", key_down});
    for (const char c : std::string("42\r"))
        keys.push_back({std::string(1, c), c == '\r' ? key_enter : static_cast<int16_t>(c)});
    return keys;
}

std::string unhex(const std::string& h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// The screen pyte ends with after `bytes`.
std::vector<shown::Cell> played(const std::string& bytes, const testsupport::temp_dir& d)
{
    testsupport::write_bytes(d / "out", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const auto r = testsupport::run_binary(pyte_screen, d.path().string(),
                                           {std::to_string(width), std::to_string(height), d / "out"},
                                           std::chrono::seconds(60));
    std::vector<shown::Cell> cells;
    if (r.status != 0) {
        ADD_FAILURE() << "pyte_screen.py: " << r.err;
        return cells;
    }
    std::istringstream in(r.out);
    std::string ch, fg, bg;
    int bold = 0, reverse = 0;
    while (in >> ch >> fg >> bg >> bold >> reverse)
        cells.push_back({unhex(ch), bg, fg + "/" + bg + (bold ? " bold" : "") + (reverse ? " reverse" : ""),
                         bg == "default"});
    return cells;
}

TEST(TerminalCapabilities, EveryDescriptionsSessionShowsTheModelOnABasicEmulator)
{
    const char* const terms[] = {
        "xterm",       "xterm-256color", "xterm-direct", "xterm-16color", "tmux-256color",
        "screen",      "screen-256color", "screen.mlterm", "rxvt-unicode-256color",
        "st-256color", "linux",          "vt100",        "ansi",
    };
    const std::vector<uint8_t> file = rastgen::realistic(1).bytes();
    const std::vector<Key> keys = session();
    std::vector<int16_t> codes;
    for (const Key& k : keys)
        codes.push_back(k.code);
    const con::ScreenModel model = shown::model_after(file, codes);
    const con::Placement at = con::place(width, height, con::rows);
    ASSERT_TRUE(at.fits);
    // rep: CSI, a number, b.
    const std::regex rep("\x1b\\[[0-9]*b");
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        const std::optional<con::TerminalLooks> looks = shown::looks_of(term);
        ASSERT_TRUE(looks) << "no description";
        testsupport::temp_dir d;
        testsupport::write_bytes(d / "RAST.DAT", file);
        testsupport::PtyOptions o;
        o.term = term;
        testsupport::PtyProgram p({editor}, d.path().string(), width, height, o);
        ASSERT_TRUE(p.wait_idle_after("AMERICAN", std::chrono::seconds(30)));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            p.send(keys[i].bytes);
            ASSERT_TRUE(p.wait_idle(std::chrono::seconds(30))) << "after key " << i + 1;
        }
        const std::string bytes = p.output();
        EXPECT_FALSE(std::regex_search(bytes, rep)) << "rep sent";
        EXPECT_EQ(shown::differences(played(bytes, d), width, height, at, model, *looks), "");
    }
}

}  // namespace
