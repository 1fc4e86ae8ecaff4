// SPDX-License-Identifier: MIT
#pragma once
// What the end-to-end tests of the real rastedit binary share: RAST.DAT
// planted in a directory of its own and checked afterwards, the program run
// in tmux between two readings of the terminal modes, and the screen read
// where the program's 40x25 frame stands; the processes it runs watched,
// and the edits the early ends make.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "tests/test_support.h"
#include "tests/tmux_harness.h"
#include "tools/gen.h"

namespace e2e {

using testsupport::bytes_read;
using testsupport::list_dir;
using testsupport::name_of;
using testsupport::padded;
using testsupport::read_bytes;
using testsupport::read_text;
using testsupport::repeat;
using testsupport::set_name;
using testsupport::temp_dir;
using testsupport::waits_for_input;
using testsupport::write_bytes;
using Bytes = std::vector<uint8_t>;

inline const std::string bin = RASTEDIT_BIN;

// ---- the data file ----

// A fixed old modification time for RAST.DAT, so that any rewrite shows.
constexpr time_t planted_mtime = 1000000000;

void plant(const temp_dir& d, const Bytes& bytes);

// RAST.DAT as it was planted: the same bytes and the same modification time.
void expect_untouched(const temp_dir& d, const Bytes& bytes);

// Stores n into the figure labelled `label` of record `index`, as the edit
// screen does after number entry.
void store(int index, const std::string& label, int32_t n);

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

tmux::Options options(const temp_dir& d, int width = 40, int height = 25);

// The program between two readings of the terminal modes, with stderr kept
// in the file err and the exit status in the file status, which is written
// last. The shell then
// waits for a line, so that the terminal is read as the program left it
// while nothing else runs in it. `prefix` (prlimit, setpriv, ...) runs the
// program; `tag` names its files so that two can run in one directory.
std::string wrapped_editor(const std::string& prefix = "", const std::string& tag = "");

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
bool shows(tmux::Session& s, const Frame& f, int col, int row, const std::string& text);

// True once the cell at col, row has background `bg`.
bool shows_bg(tmux::Session& s, const Frame& f, int col, int row, int bg);

// Waits for a file that the wrapper writes with a line end.
bool wait_for_line(tmux::Session& s, const std::string& path);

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

void expect_areas(const tmux::Screen& sc, const Frame& f, const std::vector<Area>& areas);

// True once every area shows as expect_areas wants it: tmux may have read
// only a part of a frame that the program wrote at once.
bool shows_areas(tmux::Session& s, const Frame& f, const std::vector<Area>& areas);

// Waits for the wrapper's status file, then checks the terminal as the
// program left it: the shell's screen, a visible cursor, the modes as they
// were before it started.
void expect_given_back(tmux::Session& s, const temp_dir& d, const std::string& status);

// Whether a cell shows the edit screen's field cursor: a black background
// (16 on 256 colours, 0 on 8 or 16), or reverse video on a terminal without
// colours.
bool field_cursor(const tmux::Cell& c);

// True once the field cursor stands on row `row`. A highlighted row of the
// selection screen shows the same there.
bool cursor_on(tmux::Session& s, const Frame& f, int row);

// The ends of the message a stopped run leaves: RAST.DAT unchanged, the edits kept.
inline const std::string unchanged = "; RAST.DAT is unchanged";
inline const std::string kept = ", the edits are in RAST.DAT.save";

// Renames record 0 to `name` (two letters, typed in lower case) and leaves
// through END.
void rename_and_end(tmux::Session& s, const std::string& name);

// ---- the processes ----

// A process that is not our child, held by a pidfd so that a reused pid
// never passes for it. One still running when the test is done is killed.
class Watched {
public:
    explicit Watched(pid_t pid);
    ~Watched();
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    bool watching() const { return fd_ >= 0; }
    pid_t pid() const { return pid_; }

    // Whether the process ends (becomes a zombie or goes) within the time.
    bool ends_within(std::chrono::milliseconds limit) const;

private:
    pid_t pid_;
    int fd_;
};

// The command name of process pid.
std::string comm_of(pid_t pid);

// What a process that should have ended is doing: its state, parent,
// signals and open files, for the failure message.
std::string how_it_runs(pid_t pid);

// The one child of pid (the program that the wrapper's shell runs); 0 while
// there is none.
pid_t child_of(pid_t pid);

// ---- edits an early end keeps ----

// The keys of one way to reach an edit, with what it changes and how to see
// that it has been made.
enum class Edit {
    none_moves,       // the panes moved, nothing edited
    none_opened,      // a record opened and closed, nothing typed
    name_back,        // record 0 renamed XY, back on the selection screen
    name_typing,      // XY typed into record 0's name, entry still running
    number_on_edit,   // 77 entered as record 0's PROGRAM COST, edit screen open on the next figure
    number_typing,    // record 0 renamed XY, then 77 typed into its PROGRAM COST, entry still running
};

void make_edit(tmux::Session& s, Edit e);

void apply_edit(Edit e);

bool edits(Edit e);

}  // namespace e2e
