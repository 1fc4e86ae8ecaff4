// SPDX-License-Identifier: MIT
#pragma once
// What the end-to-end tests of the real rastedit binary share: RAST.DAT
// planted in a directory of its own and checked afterwards, the program run
// in tmux between two readings of the terminal modes, and the screen read
// where the program's 40x25 frame stands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "tests/test_support.h"
#include "tests/tmux_harness.h"
#include "tools/gen.h"

namespace e2e {

using testsupport::list_dir;
using testsupport::name_of;
using testsupport::padded;
using testsupport::read_bytes;
using testsupport::read_text;
using testsupport::repeat;
using testsupport::set_name;
using testsupport::temp_dir;
using testsupport::write_bytes;
using Bytes = std::vector<uint8_t>;

inline const std::string bin = RASTEDIT_BIN;

// ---- the data file ----

// A fixed old modification time for RAST.DAT, so that any rewrite shows.
constexpr time_t planted_mtime = 1000000000;

inline void plant(const temp_dir& d, const Bytes& bytes)
{
    write_bytes(d / "RAST.DAT", bytes);
    const timespec times[2] = {{planted_mtime, 0}, {planted_mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "RAST.DAT").c_str(), times, 0), 0);
}

// RAST.DAT as it was planted: the same bytes and the same modification time.
inline void expect_untouched(const temp_dir& d, const Bytes& bytes)
{
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), bytes);
    struct stat info {};
    ASSERT_EQ(::stat((d / "RAST.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, planted_mtime);
    EXPECT_EQ(info.st_mtim.tv_nsec, 0);
}

// Stores n into the figure labelled `label` of record `index`, as the edit
// screen does after number entry.
inline void store(int index, const std::string& label, int32_t n)
{
    const figure* f = figure_by_label(label);
    ASSERT_NE(f, nullptr) << "no figure " << label;
    const int16_t row = layout_row(static_cast<int16_t>(index));
    ASSERT_TRUE(has_figure(row, *f)) << label << " on record " << index;
    store_figure(sys[index], row, *f, static_cast<uint32_t>(n));
}

// A generated RAST.DAT, and what the program makes of it.
struct Fixture {
    Bytes bytes;
    explicit Fixture(uint64_t seed) : bytes(rastgen::realistic(seed).bytes()) {}

    // The name record `index` loads with.
    std::string name(int index) const
    {
        decode(bytes);
        return name_of(index);
    }
    // The bytes saved after `edit` has changed the loaded records.
    Bytes after(const std::function<void()>& edit) const
    {
        decode(bytes);
        edit();
        return encode();
    }
};

// ---- the terminal ----

inline tmux::Options options(const temp_dir& d, int width = 40, int height = 25)
{
    tmux::Options o;
    o.width = width;
    o.height = height;
    o.dir = d.path().string();
    o.timeout = std::chrono::seconds(5);
    return o;
}

// The program between two readings of the terminal modes, with stderr kept
// in the file err and the exit status in the file status. The shell then
// waits for a line, so that the terminal is read as the program left it
// while nothing else runs in it. `prefix` (prlimit, setpriv, ...) runs the
// program; `tag` names its files so that two can run in one directory.
inline std::string wrapped_editor(const std::string& prefix = "", const std::string& tag = "")
{
    return "stty -g > before" + tag + "; " + (prefix.empty() ? "" : prefix + " ") + "'" + bin + "' 2> err" + tag +
           "; echo $? > status" + tag + "; stty -g > after" + tag + "; read line";
}

// Where the program's 40x25 screen stands on the terminal; columns and rows
// of the screen count from 1.
struct Frame {
    int left = 0, top = 0;
    tmux::Cell at(const tmux::Screen& sc, int col, int row) const
    {
        return sc.at(left + col - 1, top + row - 1);
    }
    std::string text(const tmux::Screen& sc, int col, int row, int len) const
    {
        return sc.text(top + row - 1, left + col - 1, len);
    }
};

// True once `text` stands at column col, row row of the screen.
inline bool shows(tmux::Session& s, const Frame& f, int col, int row, const std::string& text)
{
    return s.wait_until([&] { return f.text(s.screen(), col, row, static_cast<int>(text.size())) == text; });
}

// True once the cell at col, row has background `bg`.
inline bool shows_bg(tmux::Session& s, const Frame& f, int col, int row, int bg)
{
    return s.wait_until([&] { return f.at(s.screen(), col, row).bg == bg; });
}

// Waits for a file that the wrapper writes with a line end.
inline bool wait_for_line(tmux::Session& s, const std::string& path)
{
    return s.wait_until([&] {
        const std::string t = read_text(path);
        return !t.empty() && t.back() == '\n';
    });
}

// Terminal colour numbers of what the screens draw, as tmux-256color shows
// them: each colour is the xterm 256-colour entry nearest its RGB there (not
// one of the terminal's themable 16), so yellow text is 227 (255,255,95),
// brown 130 (175,95,0), blue 19 (0,0,175), red 124 (175,0,0), light grey 248
// (168,168,168) and black 16 (0,0,0).
constexpr int yellow = 227;
constexpr int brown = 130, blue = 19, red = 124, grey = 248, black = 16;

// A run of cells along one row of the screen, all in one background; the
// cells that hold a character show it in `fg`.
struct Area {
    const char* what;
    int col, row, len;
    int bg;
    int fg = yellow;
};

inline void expect_areas(const tmux::Screen& sc, const Frame& f, const std::vector<Area>& areas)
{
    for (const Area& a : areas) {
        SCOPED_TRACE(a.what);
        for (int i = 0; i < a.len; ++i) {
            const tmux::Cell c = f.at(sc, a.col + i, a.row);
            SCOPED_TRACE("column " + std::to_string(a.col + i) + " row " + std::to_string(a.row));
            EXPECT_EQ(c.bg, a.bg);
            if (c.ch != " ") {
                EXPECT_EQ(c.fg, a.fg);
                EXPECT_FALSE(c.bold);
            }
            EXPECT_FALSE(c.reverse);
        }
    }
}

// Waits for the wrapper's status file, then checks the terminal as the
// program left it: the shell's screen, a visible cursor, the modes as they
// were before it started.
inline void expect_given_back(tmux::Session& s, const temp_dir& d, const std::string& status)
{
    ASSERT_TRUE(wait_for_line(s, d / "status"));
    EXPECT_EQ(read_text(d / "status"), status);
    EXPECT_TRUE(s.wait_until([&] { return !s.alternate_on() && s.cursor_visible(); }))
        << "alternate screen " << s.alternate_on() << ", cursor " << s.cursor_visible();
    const std::string before = read_text(d / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_text(d / "after"), before);
}

// True once the edit screen's field cursor stands on row `row`: a black
// background (16 on 256 colours, 0 on 8 or 16), or reverse video on a
// terminal without colours.
inline bool cursor_on(tmux::Session& s, const Frame& f, int row)
{
    return s.wait_until([&] {
        const tmux::Cell c = f.at(s.screen(), 15, row);
        return c.bg == black || c.bg == 0 || c.reverse;
    });
}

// The ends of the message a stopped run leaves: RAST.DAT unchanged, the edits kept.
inline const std::string unchanged = "; RAST.DAT is unchanged";
inline const std::string kept = ", the edits are in RAST.DAT.save";

// Renames record 0 to `name` (two letters, typed in lower case) and leaves
// through END.
inline void rename_and_end(tmux::Session& s, const std::string& name)
{
    const Frame f;
    s.send_keys({"Enter"});
    s.send_text(name);
    s.send_keys({"Enter", "Up", "Enter"});
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(c - 'a' + 'A');
    ASSERT_TRUE(shows(s, f, 6, 6, padded(upper, 14)));
    s.send_keys({"Tab", "Tab", "Enter"});
}

}  // namespace e2e
