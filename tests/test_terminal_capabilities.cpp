// SPDX-License-Identifier: MIT
// What the editor sends on each terminal description users have, played
// into an emulator that carries out only the ECMA-48 basics
// (tests/pyte_screen.py): it must show the screens' model cell for cell. The
// update writer may use only what every emulator carries out as the
// description says: no rep, which GNU screen and mosh do not carry out
// though xterm's and screen.mlterm's descriptions claim it; direct colours
// with semicolons, not colons.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "console/keycodes.h"
#include "console/script_backend.h"
#include "core/state.h"
#include "datafile/format.h"
#include "screens/screens.h"
#include "terminal/draw.h"
#include "looks/looks.h"
#include "terminal/terminfo.h"
#include "tests/pty_driver.h"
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
        {"\t", key_tab},         {"\x1b[B", key_down}, {"\x1b[B", key_down}, {"\x1b[B", key_down},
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

// The model after the keys, run in process on the screens.
con::ScreenModel model_after(const std::vector<uint8_t>& file, const std::vector<Key>& keys)
{
    reset_state();
    decode(file);
    con::reset();
    std::vector<int16_t> codes;
    for (const Key& k : keys)
        codes.push_back(k.code);
    con::ScriptBackend backend(codes);
    con::use_backend(&backend);
    try {
        displ();
    } catch (const con::ScriptExhausted&) {
    }
    con::use_backend(nullptr);
    return backend.snapshots.empty() ? con::ScreenModel{} : backend.snapshots.back();
}

std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : s) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// One cell as pyte_screen.py prints it.
struct Shown {
    std::string glyph_hex, fg, bg;
    bool bold = false, reverse = false;
    std::string look() const { return fg + "/" + bg + (bold ? " bold" : "") + (reverse ? " reverse" : ""); }
};

std::vector<Shown> played(const std::string& bytes, const testsupport::temp_dir& d)
{
    testsupport::write_bytes(d / "out", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const auto r = testsupport::run_binary(pyte_screen, d.path().string(),
                                           {std::to_string(width), std::to_string(height), d / "out"},
                                           std::chrono::seconds(60));
    std::vector<Shown> cells;
    if (r.status != 0) {
        ADD_FAILURE() << "pyte_screen.py: " << r.err;
        return cells;
    }
    std::istringstream in(r.out);
    for (Shown s; in >> s.glyph_hex >> s.fg >> s.bg >> s.bold >> s.reverse;)
        cells.push_back(s);
    return cells;
}

// The looks the backend uses for the terminal type `term`.
con::TerminalLooks looks_of(const std::string& term)
{
    if (const std::string problem = con::load_terminfo(term.c_str()); !problem.empty()) {
        ADD_FAILURE() << term << ": " << problem;
        return {};
    }
    const con::Colours colours = con::colours_of_terminal();
    std::array<int, 16> number{};
    for (int c = 0; c < 16; ++c)
        number[static_cast<std::size_t>(c)] = con::colour_number(c, colours);
    return con::TerminalLooks(colours, number, true);
}

TEST(TerminalCapabilities, EveryDescriptionsSessionShowsTheModelOnABasicEmulator)
{
    const char* const terms[] = {
        "xterm",        "xterm-256color",        "xterm-direct", "xterm-16color", "tmux-256color",
        "screen",       "screen-256color",       "screen.mlterm", "rxvt-unicode-256color",
        "st-256color",  "linux",                 "vt100",        "ansi",
    };
    const std::vector<uint8_t> file = rastgen::realistic(1).bytes();
    const std::vector<Key> keys = session();
    const con::ScreenModel model = model_after(file, keys);
    const con::Placement at = con::place(width, height, con::rows);
    ASSERT_TRUE(at.fits);
    // rep: CSI, a number, b.
    const std::regex rep("\x1b\\[[0-9]*b");
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        const con::TerminalLooks looks = looks_of(term);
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
        const std::vector<Shown> cells = played(bytes, d);
        ASSERT_EQ(cells.size(), std::size_t{width * height});

        // Each pen shows one way, and pens of different backgrounds show
        // different ones: a run of blanks left undrawn shows the clear's.
        std::map<std::tuple<int, int, bool, bool, bool>, std::string> look_of_pen;
        std::map<int, std::string> bg_of_pen_bg;
        std::map<std::string, int> pen_bg_of_bg;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Shown& s = cells[static_cast<std::size_t>(y * width + x)];
                const int mx = x - at.left + 1, my = y - at.top + 1;
                const bool inside = mx >= 1 && mx <= con::cols && my >= 1 && my <= at.rows_shown;
                const std::string where = "column " + std::to_string(x) + ", row " + std::to_string(y);
                if (!inside) {
                    if (s.glyph_hex != "20" || s.bg != "default") {
                        ADD_FAILURE() << where << " outside the screen shows " << s.glyph_hex << " on " << s.bg;
                        ++wrong;
                    }
                    continue;
                }
                const con::Cell c = model.at(mx, my);
                const std::string glyph = hex(looks.glyph_of(c));
                if (s.glyph_hex != glyph) {
                    ADD_FAILURE() << where << " shows " << s.glyph_hex << " where the model has " << glyph;
                    ++wrong;
                }
                const con::Pen& pen = looks.pen_of(c);
                const auto [it, added] = look_of_pen.try_emplace({pen.fg, pen.bg, pen.bold, pen.reverse, pen.blink},
                                                                 s.look());
                if (!added && it->second != s.look()) {
                    ADD_FAILURE() << where << " shows " << s.look() << " where its pen showed " << it->second;
                    ++wrong;
                }
                const auto [b, b_added] = bg_of_pen_bg.try_emplace(pen.bg, s.bg);
                const auto [p_bg, p_added] = pen_bg_of_bg.try_emplace(s.bg, pen.bg);
                if ((!b_added && b->second != s.bg) || (!p_added && p_bg->second != pen.bg)) {
                    ADD_FAILURE() << where << ": background " << pen.bg << " shows as " << s.bg;
                    ++wrong;
                }
                if (wrong > 10)
                    FAIL() << "more cells wrong";
            }
        }
    }
}

}  // namespace
