// SPDX-License-Identifier: MIT
// The terminal backend's looks on every kind of terminal: the colours of the
// cells as the terminal shows them and the bytes it is sent for them, and
// every byte of a cell as its glyph.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <vector>

#include "looks/glyphs.h"
#include "looks/palette.h"

#include "tests/terminal_backend_support.h"

namespace {

using namespace backend_tests;
using con::utf8;

// Terminal colour number (SGR 30 + n) of a palette entry, as a test of our
// own, apart from the backend's table.
int ansi(int colour)
{
    static const int base[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return base[colour & 7] + (colour & 8);
}

// The xterm 256-colour entry palette colour `colour` shows as: the nearest
// of the colour cube and the grey ramp to its RGB (the entries themselves:
// LooksPalette.EachDosColourTakesTheNearestXterm256Entry).
int entry256(int colour) { return con::nearest_xterm256(con::dos_palette[static_cast<std::size_t>(colour)]); }

TEST(TerminalBackend, ColoursOnEveryKindOfTerminal)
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
                    EXPECT_EQ(c.bg, entry256(b));
                    if (!unseen) {
                        EXPECT_EQ(c.fg, entry256(f));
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

TEST(TerminalBackend, EveryByteShowsAsItsGlyph)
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
            EXPECT_EQ(c.fg, entry256(7));
            EXPECT_EQ(c.bg, entry256(1));
        }
        // The glyph rows neither ran on nor pushed the rest of the screen.
        EXPECT_EQ(sc.text(19, 20, 32), std::string(32, ' '));
        EXPECT_EQ(sc.text(20, 20, 8), key_line(0, 0));
        EXPECT_EQ(sc.text(0, 59, 1), "|");
    }
}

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

// What reaches the terminal for the colours, terminal type by terminal type:
// the probe's first frame draws every text colour on every background.
TEST(TerminalBackend, ColourSequencesAsEachTerminalTypeSaysThem)
{
    struct Row {
        const char* term;
        std::vector<std::string> present;  // brown background and yellow text among them
        std::vector<std::string> absent;
        const char* raw;  // a parameter form that must stand in the bytes; may be empty
    };
    const Row table[] = {
        {"xterm-256color", {"bg 5 130", "fg 5 227", "bg 5 248", "fg 5 240", "bg 5 16"}, {"bg 43", "fg 93", "bold"}, "48;5;130"},
        {"xterm-direct", {rgb_setting("bg", {170, 85, 0}), rgb_setting("fg", {255, 255, 85})},
         {"fg 2 0 0 14", "bg 43", "fg 93", "bold"}, "48;2;170;85;0"},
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

}  // namespace
