// SPDX-License-Identifier: MIT
// The real rastedit binary on a real terminal (tmux), driven as a user
// drives it: whole edit sessions checked against the bytes saved, the colours
// of both screens, terminals of 24 rows and fewer, the early ends (stop signals, a
// terminal that closes) and runs without a terminal to use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/signals.h"
#include "core/records.h"
#include "datafile/format.h"
#include "tests/test_support.h"
#include "tests/tmux_harness.h"
#include "tools/gen.h"

namespace {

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

const std::string bin = RASTEDIT_BIN;

// ---- the data file ----

// A fixed old modification time for RAST.DAT, so that any rewrite shows.
constexpr time_t planted_mtime = 1000000000;

void plant(const temp_dir& d, const Bytes& bytes)
{
    write_bytes(d / "RAST.DAT", bytes);
    const timespec times[2] = {{planted_mtime, 0}, {planted_mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "RAST.DAT").c_str(), times, 0), 0);
}

// RAST.DAT as it was planted: the same bytes and the same modification time.
void expect_untouched(const temp_dir& d, const Bytes& bytes)
{
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), bytes);
    struct stat info {};
    ASSERT_EQ(::stat((d / "RAST.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, planted_mtime);
    EXPECT_EQ(info.st_mtim.tv_nsec, 0);
}

// Stores n into the figure labelled `label` of record `index`, as the edit
// screen does after number entry.
void store(int index, const std::string& label, int32_t n)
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

tmux::Options options(const temp_dir& d, int width = 40, int height = 25)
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
// while nothing else runs in it.
std::string wrapped_editor()
{
    return "stty -g > before; '" + bin + "' 2> err; echo $? > status; stty -g > after; read line";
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
bool shows(tmux::Session& s, const Frame& f, int col, int row, const std::string& text)
{
    return s.wait_until([&] { return f.text(s.screen(), col, row, static_cast<int>(text.size())) == text; });
}

// True once the cell at col, row has background `bg`.
bool shows_bg(tmux::Session& s, const Frame& f, int col, int row, int bg)
{
    return s.wait_until([&] { return f.at(s.screen(), col, row).bg == bg; });
}

// Waits for a file that the wrapper writes with a line end.
bool wait_for_line(tmux::Session& s, const std::string& path)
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

void expect_areas(const tmux::Screen& sc, const Frame& f, const std::vector<Area>& areas)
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

// A process that is not our child, held by a pidfd so that a reused pid
// never passes for it. One still running when the test is done is killed.
class Watched {
public:
    explicit Watched(pid_t pid) : pid_(pid), fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~Watched()
    {
        if (fd_ >= 0) {
            ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
            ::close(fd_);
        }
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    bool watching() const { return fd_ >= 0; }
    pid_t pid() const { return pid_; }

    // Whether the process ends (becomes a zombie or goes) within the time.
    bool ends_within(std::chrono::milliseconds limit) const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
    }

private:
    pid_t pid_;
    int fd_;
};

std::string comm_of(pid_t pid)
{
    std::string c = read_text("/proc/" + std::to_string(pid) + "/comm");
    while (!c.empty() && c.back() == '\n')
        c.pop_back();
    return c;
}

// What a process that should have ended is doing: its state, parent,
// signals and open files, for the failure message.
std::string how_it_runs(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string out = "comm: " + comm_of(pid) + "\n";
    std::istringstream status(read_text(dir + "/status"));
    for (std::string line; std::getline(status, line);)
        for (const char* key : {"State:", "PPid:", "SigPnd:", "ShdPnd:", "SigBlk:", "SigIgn:", "SigCgt:"})
            if (line.rfind(key, 0) == 0)
                out += line + "\n";
    out += "wchan: " + read_text(dir + "/wchan") + "\n";
    out += "stack:\n" + read_text(dir + "/stack");
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(dir + "/fd", ec))
        out += "fd " + fd.path().filename().string() + " -> " +
               std::filesystem::read_symlink(fd.path(), ec).string() + "\n";
    // Who still holds the other end of its terminal.
    const std::string tty = std::filesystem::read_symlink(dir + "/fd/0", ec).string();
    if (tty.rfind("/dev/pts/", 0) == 0) {
        const std::string index = "tty-index:\t" + tty.substr(9) + "\n";
        for (const auto& proc : std::filesystem::directory_iterator("/proc", ec))
            for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", ec))
                if (std::filesystem::read_symlink(fd.path(), ec) == "/dev/ptmx" &&
                    read_text((proc.path() / "fdinfo" / fd.path().filename()).string()).find(index) != std::string::npos)
                    out += "master held by " + proc.path().filename().string() + ": " +
                           read_text((proc.path() / "comm").string());
    }
    return out;
}

// The one child of pid (the program that the wrapper's shell runs); 0 while
// there is none.
pid_t child_of(pid_t pid)
{
    const std::string p = std::to_string(pid);
    std::istringstream in(read_text("/proc/" + p + "/task/" + p + "/children"));
    long child = 0;
    return in >> child ? static_cast<pid_t>(child) : 0;
}

// Waits for the wrapper's status file, then checks the terminal as the
// program left it: the shell's screen, a visible cursor, the modes as they
// were before it started.
void expect_given_back(tmux::Session& s, const temp_dir& d, const std::string& status)
{
    ASSERT_TRUE(wait_for_line(s, d / "status"));
    EXPECT_EQ(read_text(d / "status"), status);
    EXPECT_TRUE(s.wait_until([&] { return !s.alternate_on() && s.cursor_visible(); }))
        << "alternate screen " << s.alternate_on() << ", cursor " << s.cursor_visible();
    const std::string before = read_text(d / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_text(d / "after"), before);
}

// ---- whole sessions ----

TEST(EndToEnd, EditSessionSavesTheEditsAndGivesTheTerminalBack)
{
    temp_dir d;
    const Fixture fx(11);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] {
        set_name(11, "NEWNAME");
        store(11, "PROGRAM COST", 1234);
        store(34, "SAFETY", 300);
        store(34, "WEIGHT", -2);
    });
    ASSERT_NE(want, fx.bytes);

    tmux::Session s(wrapped_editor(), options(d));
    const Frame f;
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX BASIC SET EDITOR"));
    EXPECT_TRUE(s.alternate_on());
    EXPECT_FALSE(s.cursor_visible());

    // Nine Downs take the American highlight to row 10, two more scroll the
    // pane to offset 2: row 1 shows record 2, row 10 record 11.
    s.send_keys(repeat("Down", 11));
    ASSERT_TRUE(shows(s, f, 6, 6, padded(fx.name(2), 14)));
    ASSERT_TRUE(shows(s, f, 6, 15, padded(fx.name(11), 14)));
    EXPECT_EQ(f.at(s.screen(), 6, 15).bg, black);

    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(11)));
    s.send_text("newname");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 15, 2, padded("NEWNAME", 13)));
    s.send_keys({"Down"});
    s.send_text("1234");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 1234  "));
    // Shift-Tab to the name, and once more round to END.
    s.send_keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(shows(s, f, 6, 15, padded("NEWNAME", 14)));
    ASSERT_TRUE(shows(s, f, 6, 6, padded(fx.name(2), 14)));

    // Soviet pane: PgDn to offset 31, row 4 is record 34.
    s.send_keys({"Tab", "NPage", "Down", "Down", "Down"});
    ASSERT_TRUE(shows(s, f, 24, 6, padded(fx.name(31), 14)));
    ASSERT_TRUE(shows_bg(s, f, 24, 9, black));
    ASSERT_TRUE(shows(s, f, 24, 9, padded(fx.name(34), 14)));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(34)));
    s.send_keys(repeat("Tab", 4));  // SAFETY
    s.send_text("300");
    s.send_keys({"Enter", "Down", "Down", "Down"});  // WEIGHT
    s.send_text("-2");
    s.send_keys({"Enter", "Down"});  // END
    // 300 does not fit SAFETY's one byte: it reads back as 44.
    ASSERT_TRUE(shows(s, f, 2, 10, "SAFETY       44    "));
    ASSERT_TRUE(shows(s, f, 2, 16, "WEIGHT       -2    "));
    ASSERT_TRUE(shows_bg(s, f, 15, 18, black));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 24, 9, padded(fx.name(34), 14)));
    ASSERT_TRUE(shows(s, f, 6, 15, padded("NEWNAME", 14)));

    s.send_keys({"Tab", "Enter"});
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    EXPECT_EQ(read_text(d / "err"), "");
    // The file as it was before the save stays beside it.
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), fx.bytes);
    EXPECT_EQ(list_dir(d.path()),
              (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "after", "before", "err", "status"}));
}

TEST(EndToEnd, ColoursOfBothScreens)
{
    temp_dir d;
    const Fixture fx(5);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor(), options(d));
    const Frame f;

    // The selection screen with the focus on `focus` (1, 2, 3) and the
    // highlight on row 1 of each pane.
    const auto selection = [](int focus) {
        std::vector<Area> a = {
            {"row 1, all brown", 1, 1, 40, brown},
            {"title", 1, 2, 40, brown},
            {"headings", 1, 5, 40, brown},
            {"left of the panes", 1, 6, 5, brown},
            {"between the panes", 20, 10, 4, brown},
            {"right of the panes", 38, 15, 3, brown},
            {"below the panes", 1, 16, 40, brown},
            {"left of END", 1, 18, 23, brown},
            {"END", 24, 18, 13, focus == 3 ? black : grey},
            {"right of END", 37, 18, 4, brown},
            {"row 25", 1, 25, 40, brown},
        };
        for (int row = 1; row <= 10; ++row) {
            a.push_back({"American row", 6, 5 + row, 14, row == 1 && focus == 1 ? black : blue});
            a.push_back({"Soviet row", 24, 5 + row, 14, row == 1 && focus == 2 ? black : red});
        }
        return a;
    };
    // The edit screen of a record with seven figures, the field cursor on
    // field `on` (1 the name, 9 END).
    const auto edit = [](int background, int on) {
        std::vector<Area> a = {
            {"row 1", 1, 1, 40, background},
            {"PROGRAM", 1, 2, 14, background},
            {"name cell", 15, 2, 13, on == 1 ? black : grey},
            {"right of the name", 28, 2, 13, background},
            {"END cell", 15, 18, 3, on == 9 ? black : grey},
            {"right of END", 18, 18, 23, background},
            {"row 25", 1, 25, 40, background},
        };
        for (int k = 0; k < 7; ++k) {
            a.push_back({"label", 1, 4 + 2 * k, 14, background});
            a.push_back({"value cell", 15, 4 + 2 * k, 6, on == k + 2 ? black : grey});
            a.push_back({"right of the value", 21, 4 + 2 * k, 20, background});
            a.push_back({"between figures", 1, 5 + 2 * k, 40, background});
        }
        return a;
    };

    struct Step {
        const char* what;
        std::vector<std::string> keys;
        Area ready;  // a cell that shows the step is drawn
        std::vector<Area> areas;
    };
    const Step steps[] = {
        {"start: American pane focused", {}, {"", 6, 6, 1, black}, selection(1)},
        {"Soviet pane focused", {"Tab"}, {"", 24, 6, 1, black}, selection(2)},
        {"END focused", {"Tab"}, {"", 24, 18, 1, black}, selection(3)},
        {"American record open, on the name", {"Tab", "Enter"}, {"", 1, 1, 1, blue}, edit(blue, 1)},
        {"on PROGRAM COST", {"Down"}, {"", 15, 4, 1, black}, edit(blue, 2)},
        {"on END", {"Up", "Up"}, {"", 15, 18, 1, black}, edit(blue, 9)},
        {"back, Soviet record open", {"Enter", "Tab", "Enter"}, {"", 1, 1, 1, red}, edit(red, 1)},
        {"on MAX SAFETY", {"Up", "Up", "Up"}, {"", 15, 14, 1, black}, edit(red, 7)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.keys.empty())
            s.send_keys(step.keys);
        ASSERT_TRUE(shows_bg(s, f, step.ready.col, step.ready.row, step.ready.bg));
        // The whole frame is sent at once, so one cell drawn means all are.
        expect_areas(s.screen(), f, step.areas);
    }
    const tmux::Screen sc = s.screen();
    EXPECT_EQ(f.text(sc, 2, 2, 7), "PROGRAM");
    EXPECT_EQ(f.text(sc, 15, 2, static_cast<int>(fx.name(21).size())), fx.name(21));

    s.send_keys({"Down", "Down", "Enter", "Tab", "Enter"});  // END, then the selection screen's END
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.bytes);
}

TEST(EndToEnd, On80x24TheScreenIsCentredRow25CroppedAndEndSaves)
{
    temp_dir d;
    const Fixture fx(7);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] { store(41, "SAFETY", 99); });
    tmux::Session s(wrapped_editor(), options(d, 80, 24));
    const Frame f{20, 0};  // (80 - 40) / 2 columns to the left, row 1 at the top

    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX BASIC SET EDITOR"));
    {
        const tmux::Screen sc = s.screen();
        expect_areas(sc, f, {{"row 1", 1, 1, 40, brown}, {"row 24, the last shown", 1, 24, 40, brown}});
        EXPECT_EQ(f.text(sc, 6, 5, 28), "AMERICAN          SOVIET    ");
        EXPECT_EQ(f.text(sc, 24, 18, 13), "     END     ");
        // Around the screen the terminal keeps its own colours.
        for (int y = 0; y < 24; ++y)
            for (const int x : {0, 19, 60, 79}) {
                SCOPED_TRACE("terminal column " + std::to_string(x) + " row " + std::to_string(y));
                EXPECT_EQ(sc.at(x, y), tmux::Cell{});
            }
    }

    // The last Soviet record, at the very bottom of its pane: record 41 has
    // SAFETY and MAX SAFETY only.
    s.send_keys({"Tab", "NPage", "NPage"});
    s.send_keys(repeat("Down", 9));
    ASSERT_TRUE(shows(s, f, 24, 15, padded(fx.name(41), 14)));
    ASSERT_TRUE(shows_bg(s, f, 24, 15, black));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(41)));
    s.send_keys({"Down"});
    s.send_text("99");
    s.send_keys({"Enter", "Down", "Down"});
    ASSERT_TRUE(shows_bg(s, f, 15, 8, black));
    {
        const tmux::Screen sc = s.screen();
        EXPECT_EQ(f.text(sc, 2, 4, 19), "SAFETY       99    ");
        EXPECT_EQ(f.text(sc, 2, 6, 10), "MAX SAFETY");
        EXPECT_EQ(f.text(sc, 15, 8, 3), "END");
        expect_areas(sc, f, {{"edit screen, row 24", 1, 24, 40, red}});
    }
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 24, 15, padded(fx.name(41), 14)));
    s.send_keys({"Tab", "Enter"});
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    EXPECT_EQ(read_text(d / "err"), "");
}

// tmux's pane in an 80x24 terminal (23 rows), kitty's default window and
// the fewest rows the screens need (END's row 18): the screens show from row
// 1 down, the blank rows below them cut off, and the edit screen of a record
// with the most figures shows all of them and its END. One row fewer shows
// the size message, until the terminal is large enough again.
TEST(EndToEnd, OnFewerRowsOnlyBlankRowsAreCutAndEditsSave)
{
    struct Row {
        int width, height;
    };
    const Row table[] = {{80, 23}, {71, 20}, {40, 18}};
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        temp_dir d;
        const Fixture fx(11);
        plant(d, fx.bytes);
        const Bytes want = fx.after([] { store(0, "WEIGHT", 321); });
        tmux::Session s(wrapped_editor(), options(d, row.width, row.height));
        const Frame f{(row.width - 40) / 2, 0};

        ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX BASIC SET EDITOR")) << s.text();
        EXPECT_EQ(s.text().find("Need a"), std::string::npos);
        {
            const tmux::Screen sc = s.screen();
            EXPECT_EQ(f.text(sc, 24, 18, 13), "     END     ");
            expect_areas(sc, f, {{"row 1", 1, 1, 40, brown}, {"row 17", 1, 17, 40, brown}});
            if (row.height > 18) {
                expect_areas(sc, f, {{"the last row shown", 1, row.height, 40, brown}});
            }
        }
        // Record 0 has seven figures: WEIGHT on row 16, END on row 18.
        s.send_keys({"Enter"});
        ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(0)));
        s.send_keys(repeat("Down", 7));
        ASSERT_TRUE(shows_bg(s, f, 15, 16, black));
        s.send_text("321");
        s.send_keys({"Enter", "Down"});
        ASSERT_TRUE(shows_bg(s, f, 15, 18, black));
        EXPECT_EQ(f.text(s.screen(), 2, 16, 19), "WEIGHT       321   ");
        EXPECT_EQ(f.text(s.screen(), 15, 18, 3), "END");
        s.send_keys({"Enter"});
        ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));
        s.send_keys({"BTab", "Enter"});
        expect_given_back(s, d, "0\n");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
        EXPECT_EQ(read_text(d / "err"), "");
    }

    temp_dir d;
    const Fixture fx(11);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor(), options(d, 40, 17));
    ASSERT_TRUE(s.wait_for_text("Need a 40x18 terminal (now 40x17)")) << s.text();
    EXPECT_EQ(s.text().find("TOLVERANDIX"), std::string::npos);
    s.resize(40, 18);
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX BASIC SET EDITOR")) << s.text();
    EXPECT_EQ(s.text().find("Need a"), std::string::npos);
    s.send_keys({"BTab", "Enter"});
    expect_given_back(s, d, "0\n");
}

// ---- early ends ----

// The keys of one way to reach an edit, with what it changes and how to see
// that it has been made.
enum class Edit {
    none_moves,       // the panes moved, nothing edited
    none_opened,      // a record opened and closed, nothing typed
    name_back,        // record 0 renamed XY, back on the selection screen
    name_typing,      // XY typed into record 0's name, entry still running
    number_on_edit,   // 77 entered as record 0's PROGRAM COST, edit screen open
    number_typing,    // record 0 renamed XY, then 77 typed into its PROGRAM COST, entry still running
};

void make_edit(tmux::Session& s, Edit e)
{
    const Frame f;
    switch (e) {
    case Edit::none_moves:
        s.send_keys({"Down", "Down", "Tab", "Down"});
        ASSERT_TRUE(shows_bg(s, f, 24, 7, black));
        break;
    case Edit::none_opened:
        s.send_keys({"Enter", "Up", "Enter"});
        ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));
        ASSERT_TRUE(shows_bg(s, f, 6, 6, black));
        break;
    case Edit::name_back:
        s.send_keys({"Enter"});
        s.send_text("xy");
        s.send_keys({"Enter", "Up", "Enter"});
        ASSERT_TRUE(shows(s, f, 6, 6, padded("XY", 14)));
        break;
    case Edit::name_typing:
        s.send_keys({"Enter"});
        s.send_text("xy");
        ASSERT_TRUE(shows(s, f, 15, 2, padded("XY", 13)));
        break;
    case Edit::number_on_edit:
        s.send_keys({"Enter", "Down"});
        s.send_text("77");
        s.send_keys({"Enter"});
        ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 77    "));
        break;
    case Edit::number_typing:
        s.send_keys({"Enter"});
        s.send_text("xy");
        s.send_keys({"Enter", "Down"});
        s.send_text("77");
        ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 77"));
        break;
    }
}

void apply_edit(Edit e)
{
    switch (e) {
    case Edit::none_moves:
    case Edit::none_opened:
        break;
    case Edit::name_back:
    case Edit::name_typing:
    case Edit::number_typing:  // the number goes into the record at Enter only
        set_name(0, "XY");
        break;
    case Edit::number_on_edit:
        store(0, "PROGRAM COST", 77);
        break;
    }
}

bool edits(Edit e) { return e != Edit::none_moves && e != Edit::none_opened; }

const std::string unchanged = "; RAST.DAT is unchanged";
const std::string kept = ", the edits are in RAST.DAT.save";

// LINES and COLUMNS exported for some other terminal neither shift the
// screen nor hold it at "Need a 40x18 terminal".
TEST(EndToEnd, TheTerminalsSizeWinsOverLinesAndColumns)
{
    struct Row {
        std::vector<std::string> env;
        int width, height;
        Frame frame;
    };
    const Row table[] = {
        {{"LINES=24", "COLUMNS=80"}, 40, 25, {0, 0}},
        {{"LINES=10"}, 40, 25, {0, 0}},
        {{"LINES=25", "COLUMNS=40"}, 100, 40, {30, 7}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.env.front());
        temp_dir d;
        const Fixture fx(3);
        plant(d, fx.bytes);
        tmux::Options o = options(d, row.width, row.height);
        o.env = row.env;
        tmux::Session s(wrapped_editor(), o);
        ASSERT_TRUE(shows(s, row.frame, 3, 2, "TOLVERANDIX BASIC SET EDITOR")) << s.text();
        expect_areas(s.screen(), row.frame, {{"row 1", 1, 1, 40, brown}, {"row 25", 1, 25, 40, brown}});
        EXPECT_EQ(s.text().find("Need a"), std::string::npos);
        s.send_keys({"BTab", "Enter"});
        expect_given_back(s, d, "0\n");
    }
}

TEST(EndToEnd, StopSignalKeepsTheEditsBesideRastDat)
{
    struct Row {
        int sig;
        Edit edit;
    };
    const Row table[] = {
        {SIGTERM, Edit::name_back},      {SIGHUP, Edit::name_back},        {SIGINT, Edit::name_back},
        {SIGQUIT, Edit::name_back},      {SIGTERM, Edit::name_typing},     {SIGHUP, Edit::number_on_edit},
        {SIGTERM, Edit::none_moves},     {SIGHUP, Edit::none_moves},       {SIGINT, Edit::none_moves},
        {SIGQUIT, Edit::none_moves},     {SIGTERM, Edit::none_opened},
        // Signals that would end the program without a word.
        {SIGUSR1, Edit::name_back},      {SIGALRM, Edit::name_back},       {SIGPIPE, Edit::name_back},
        {SIGXCPU, Edit::name_back},      {SIGPWR, Edit::name_back},        {SIGVTALRM, Edit::name_back},
        {SIGUSR2, Edit::name_typing},    {SIGRTMIN, Edit::number_typing},  {SIGALRM, Edit::none_moves},
    };
    const Fixture fx(3);
    const std::set<std::string> wrapper_files = {"RAST.DAT", "after", "before", "err", "status"};
    for (const Row& row : table) {
        SCOPED_TRACE(con::signal_name(row.sig) + ", edit kind " + std::to_string(static_cast<int>(row.edit)));
        temp_dir d;
        plant(d, fx.bytes);
        tmux::Session s(wrapped_editor(), options(d));
        ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
        const pid_t pid = child_of(s.pane_pid());
        ASSERT_EQ(comm_of(pid), "rastedit");
        make_edit(s, row.edit);
        ASSERT_EQ(::kill(pid, row.sig), 0);

        expect_given_back(s, d, std::to_string(128 + row.sig) + "\n");
        EXPECT_EQ(read_text(d / "err"),
                  "rastedit: stopped by " + con::signal_name(row.sig) + unchanged + (edits(row.edit) ? kept : "") + "\n");
        expect_untouched(d, fx.bytes);
        if (edits(row.edit)) {
            std::set<std::string> files = wrapper_files;
            files.insert("RAST.DAT.save");
            EXPECT_EQ(list_dir(d.path()), files);
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([&] { apply_edit(row.edit); }));
        } else {
            EXPECT_EQ(list_dir(d.path()), wrapper_files);
        }
    }
}

// The terminal's interrupt and quit characters, on every screen and in both
// entry routines, end the run as SIGINT and SIGQUIT do. The shell of the
// wrapper shares the program's process group, so it ignores them itself.
TEST(EndToEnd, InterruptAndQuitKeysKeepTheEditsBesideRastDat)
{
    struct Row {
        const char* what;
        const char* key;
        int sig;
        Edit edit;
    };
    const Row table[] = {
        {"Ctrl-C on the selection screen", "C-c", SIGINT, Edit::none_moves},
        {"Ctrl-C on the selection screen after an edit", "C-c", SIGINT, Edit::name_back},
        {"Ctrl-C on the edit screen", "C-c", SIGINT, Edit::number_on_edit},
        {"Ctrl-C in name entry", "C-c", SIGINT, Edit::name_typing},
        {"Ctrl-C in number entry", "C-c", SIGINT, Edit::number_typing},
        {"Ctrl-\\ on the selection screen after an edit", "C-\\", SIGQUIT, Edit::name_back},
        {"Ctrl-\\ in number entry", "C-\\", SIGQUIT, Edit::number_typing},
    };
    const Fixture fx(6);
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        plant(d, fx.bytes);
        tmux::Session s("trap '' INT QUIT; " + wrapped_editor(), options(d));
        ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
        make_edit(s, row.edit);
        s.send_keys({row.key});

        expect_given_back(s, d, std::to_string(128 + row.sig) + "\n");
        EXPECT_EQ(read_text(d / "err"), "rastedit: stopped by " + con::signal_name(row.sig) + unchanged +
                                            (edits(row.edit) ? kept : "") + "\n");
        expect_untouched(d, fx.bytes);
        if (edits(row.edit)) {
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([&] { apply_edit(row.edit); }));
        } else {
            EXPECT_FALSE(std::filesystem::exists(d / "RAST.DAT.save"));
        }
    }
}

// Suspended from an interactive shell (the suspend character, or SIGTSTP
// from outside) on the selection screen and in both entry routines: each
// time the shell has its terminal back, fg shows the very screen that was
// left, and the typing goes on to a save of all the edits.
TEST(EndToEnd, SuspendAndFgGoOnWithTheEdits)
{
    temp_dir d;
    const Fixture fx(8);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] {
        set_name(0, "XYZ");
        store(0, "PROGRAM COST", 789);
    });
    tmux::Options opt = options(d);
    opt.env = {"PS1=$ ", "HOME=" + d.path().string()};
    tmux::Session s("exec bash --norc --noprofile -i", opt);
    ASSERT_TRUE(s.wait_for_text("$"));
    // The editor as a command of its own: bash goes on with the rest of a
    // command line when a job in it stops.
    s.send_text("stty -g > before\n");
    ASSERT_TRUE(s.wait_until([&] { return !read_text(d / "before").empty(); }));
    s.send_text("'" + bin + "' 2> err\n");
    const Frame f;
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));

    // Stops the program, checks the shell has its terminal as it was, and
    // brings the program back.
    int stops = 0;
    const auto stop_and_fg = [&](bool from_outside) {
        SCOPED_TRACE("stop " + std::to_string(++stops));
        const tmux::Screen shown = s.screen();
        const bool cursor_on = s.cursor_visible();
        const std::pair<int, int> cursor = s.cursor();
        if (from_outside) {
            const pid_t pid = child_of(s.pane_pid());
            ASSERT_EQ(comm_of(pid), "rastedit");
            ASSERT_EQ(::kill(pid, SIGTSTP), 0);
        } else {
            s.send_keys({"C-z"});
        }
        ASSERT_TRUE(s.wait_for_text("Stopped"));
        EXPECT_FALSE(s.alternate_on());
        EXPECT_TRUE(s.cursor_visible());
        ::unlink((d / "stopped").c_str());
        s.send_text("stty -g > stopped; clear; fg\n");
        ASSERT_TRUE(s.wait_until([&] { return s.screen().rows == shown.rows; }));
        EXPECT_TRUE(s.alternate_on());
        EXPECT_EQ(s.cursor_visible(), cursor_on);
        if (cursor_on) {
            EXPECT_EQ(s.cursor(), cursor);
        }
        EXPECT_EQ(read_text(d / "stopped"), read_text(d / "before"));
    };

    stop_and_fg(false);  // selection screen
    s.send_keys({"Enter"});
    s.send_text("xy");
    ASSERT_TRUE(shows(s, f, 15, 2, padded("XY", 13)));
    stop_and_fg(false);  // name entry
    s.send_text("z");
    s.send_keys({"Enter", "Down"});
    s.send_text("78");
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 78"));
    stop_and_fg(true);  // number entry
    s.send_text("9");
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 4, "PROGRAM COST 789   "));
    s.send_keys({"Up", "Up", "Enter"});  // the edit screen's END
    ASSERT_TRUE(shows(s, f, 6, 6, padded("XYZ", 14)));
    s.send_keys({"Tab", "Tab", "Enter"});  // the selection screen's END
    ASSERT_TRUE(s.wait_until([&] { return !s.alternate_on(); }));
    s.send_text("echo $? > status\n");
    ASSERT_TRUE(wait_for_line(s, d / "status"));
    EXPECT_EQ(read_text(d / "status"), "0\n");
    EXPECT_EQ(read_text(d / "err"), "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
}

// The terminal stops taking output after an edit (nothing reads the other
// end of its pty, as when an ssh link stalls) while the editor has a frame
// to send: SIGTERM ends the run at once all the same, the edits kept.
TEST(EndToEnd, StalledTerminalHoldsNoStopSignalBack)
{
    temp_dir d;
    const Fixture fx(12);
    plant(d, fx.bytes);
    std::string exe = bin, term = "TERM=tmux-256color", lc = "LC_ALL=C.UTF-8", dir = d.path().string(),
                err = d / "err";
    char* argv[] = {exe.data(), nullptr};
    char* envp[] = {term.data(), lc.data(), nullptr};
    const testsupport::pty_child c = testsupport::spawn_on_pty(40, 25, [&](int slave) {
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(120);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(e, 2);
        ::execve(argv[0], argv, envp);
        ::_exit(121);
    });
    const Watched editor(c.pid);
    const auto read_until = [&](const std::string& text) {
        std::string out;
        for (int i = 0; i < 1000 && out.find(text) == std::string::npos; ++i)
            if (!testsupport::read_until_quiet(c.master, std::chrono::milliseconds(10), out))
                break;
        return out.find(text) != std::string::npos;
    };
    const auto send = [&](const std::string& keys) {
        ASSERT_EQ(::write(c.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    ASSERT_TRUE(read_until("TOLVERANDIX"));
    send("\r");
    ASSERT_TRUE(read_until("PROGRAM"));
    send("xy\r");  // record 0 renamed XY, the field cursor stays on the name
    std::string rest;
    testsupport::read_until_quiet(c.master, std::chrono::milliseconds(200), rest);
    ASSERT_NE(rest.find("Y"), std::string::npos);

    // Fill the output queue, then make the editor draw: Tab moves the field
    // cursor.
    ASSERT_GT(testsupport::fill_output(c.master), 0u);
    send("\t\t\t");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(c.pid, SIGTERM), 0);
    // The goal is some milliseconds; this bound only keeps a loaded machine
    // from failing the test.
    EXPECT_TRUE(editor.ends_within(std::chrono::seconds(5))) << how_it_runs(c.pid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    int st = 0;
    ASSERT_EQ(::waitpid(c.pid, &st, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM);
    ::close(c.master);
    ::close(c.slave);
    EXPECT_EQ(read_text(d / "err"), "rastedit: stopped by SIGTERM" + unchanged + kept + "\n");
    expect_untouched(d, fx.bytes);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([] { set_name(0, "XY"); }));
}

// The terminal goes away under the program: the other end of its pty
// closes, as when a terminal window is closed or an ssh link drops. The
// program runs under script(1) in the tmux pane, which relays the keys and
// the screen; killing script closes the program's terminal at once, with
// nothing else holding it open. The program sees the hang-up as a SIGHUP or
// as the end of its input, whichever comes first, and ends either way
// without spinning.
TEST(EndToEnd, TerminalClosedKeepsTheEditsBesideRastDat)
{
    struct Row {
        const char* what;
        Edit edit;
    };
    const Row table[] = {
        {"closed after an edit", Edit::name_back},
        {"closed during name entry", Edit::name_typing},
        {"closed after a number on the edit screen", Edit::number_on_edit},
        {"closed, nothing edited", Edit::none_moves},
        {"closed after opening a record, nothing edited", Edit::none_opened},
    };
    const std::string relayed = "SHELL=/bin/sh exec script -q -c \"exec '" + bin + "' 2> err\" /dev/null";
    const Fixture fx(4);
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        plant(d, fx.bytes);
        tmux::Session s(relayed, options(d));
        ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
        const pid_t relay = s.pane_pid();
        ASSERT_EQ(comm_of(relay), "script");
        const Watched editor(child_of(relay));
        ASSERT_TRUE(editor.watching());
        ASSERT_EQ(comm_of(editor.pid()), "rastedit");
        make_edit(s, row.edit);
        ASSERT_EQ(::kill(relay, SIGKILL), 0);
        ASSERT_TRUE(editor.ends_within(std::chrono::seconds(5)))
            << "rastedit still runs after its terminal closed:\n" << how_it_runs(editor.pid());

        const std::string err = read_text(d / "err");
        const std::string rest = unchanged + (edits(row.edit) ? kept : "") + "\n";
        EXPECT_TRUE(err == "rastedit: stopped by SIGHUP" + rest || err == "rastedit: the terminal went away" + rest)
            << err;
        expect_untouched(d, fx.bytes);
        if (edits(row.edit)) {
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save", "err"}));
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([&] { apply_edit(row.edit); }));
        } else {
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "err"}));
        }
    }
}

// ---- keys ----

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

// True once the edit screen's field cursor stands on row `row`: a black
// background (16 on 256 colours, 0 on 8 or 16), or reverse video on a
// terminal without colours.
bool cursor_on(tmux::Session& s, const Frame& f, int row)
{
    return s.wait_until([&] {
        const tmux::Cell c = f.at(s.screen(), 15, row);
        return c.bg == black || c.bg == 0 || c.reverse;
    });
}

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
    // Longer than the pauses below, so that a split sequence waits for its
    // rest because ESCDELAY says so (the default is shorter than them).
    o.env = {"ESCDELAY=1000"};
    tmux::Session s(wrapped_editor(), o);
    const Frame f;
    ASSERT_TRUE(shows(s, f, 3, 2, "TOLVERANDIX"));
    s.send_keys({"Enter"});
    ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM      " + fx.name(0)));
    ASSERT_TRUE(cursor_on(s, f, 2));

    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    const auto split = [&](const std::vector<std::string>& parts) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                pause();
            s.send_bytes(parts[i]);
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

// ---- no terminal to use ----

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

// ---- saving at END in the corners ----

// The program as wrapped_editor runs it, run by `prefix` (prlimit, setpriv),
// its files named with `tag` so that two can run in one directory.
std::string wrapped_editor(const std::string& prefix, const std::string& tag = "")
{
    return "stty -g > before" + tag + "; " + prefix + " '" + bin + "' 2> err" + tag + "; echo $? > status" + tag +
           "; stty -g > after" + tag + "; read line";
}

std::string join(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Renames record 0 to `name` (two letters, typed in lower case) and leaves
// through END.
void rename_and_end(tmux::Session& s, const std::string& name)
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

// Under a file-size limit smaller than RAST.DAT a write fails (EFBIG)
// instead of killing the program: it says so, leaves RAST.DAT and no
// temporary file, and says that the recovery file failed too.
TEST(EndToEnd, FileSizeLimitFailsTheSaveWithAMessage)
{
    temp_dir d;
    const Fixture fx(12);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor("prlimit --fsize=1024"), options(d));
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
    rename_and_end(s, "xy");
    expect_given_back(s, d, "1\n");
    const std::string too_large = std::strerror(EFBIG);
    EXPECT_EQ(read_text(d / "err"), "rastedit: cannot save RAST.DAT: " + too_large +
                                        "; RAST.DAT is unchanged, and the edits could not be kept in RAST.DAT.save: " +
                                        too_large + "\n");
    expect_untouched(d, fx.bytes);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "after", "before", "err", "status"}));
}

// As nobody in a sticky directory, root's 0666 RAST.DAT cannot be replaced
// but may be written: it is rewritten in place, keeping its owner and mode.
TEST(EndToEnd, StickyDirectoryRewritesInPlaceAsNobody)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the editor as nobody in root's sticky directory";
    temp_dir d;
    ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0);
    const Fixture fx(13);
    plant(d, fx.bytes);
    ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), 0666), 0);
    const ino_t inode = testsupport::stat_of(d / "RAST.DAT").st_ino;
    tmux::Session s(wrapped_editor(join(testsupport::as_nobody)), options(d));
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
    rename_and_end(s, "xy");
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_text(d / "err"), "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.after([] { set_name(0, "XY"); }));
    const struct stat now = testsupport::stat_of(d / "RAST.DAT");
    EXPECT_EQ(now.st_ino, inode);
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_EQ(now.st_mode, S_IFREG | 0666);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), fx.bytes);
    EXPECT_EQ(testsupport::stat_of(d / "RAST.DAT.bak").st_uid, testsupport::nobody);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "after", "before", "err", "status"}));
}

// Two editors on one file: A saves first; B's save finds RAST.DAT changed
// since it read it and keeps B's edits in the recovery file instead.
TEST(EndToEnd, TwoEditorsOnOneFileTheSecondSaveKeepsItsEditsAside)
{
    temp_dir d;
    const Fixture fx(14);
    plant(d, fx.bytes);
    tmux::Session a(wrapped_editor("", ".a"), options(d));
    ASSERT_TRUE(shows(a, Frame{}, 3, 2, "TOLVERANDIX"));
    tmux::Session b(wrapped_editor("", ".b"), options(d));
    ASSERT_TRUE(shows(b, Frame{}, 3, 2, "TOLVERANDIX"));

    rename_and_end(a, "xy");
    ASSERT_TRUE(wait_for_line(a, d / "status.a"));
    EXPECT_EQ(read_text(d / "status.a"), "0\n");
    rename_and_end(b, "zq");
    ASSERT_TRUE(wait_for_line(b, d / "status.b"));
    EXPECT_EQ(read_text(d / "status.b"), "1\n");

    EXPECT_EQ(read_text(d / "err.a"), "");
    EXPECT_EQ(read_text(d / "err.b"), "rastedit: cannot save RAST.DAT: it changed since it was read; RAST.DAT is left "
                                      "as it is, the edits are in RAST.DAT.save\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.after([] { set_name(0, "XY"); }));
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), fx.bytes);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([] { set_name(0, "ZQ"); }));
    EXPECT_EQ(list_dir(d.path()),
              (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "RAST.DAT.save", "after.a", "after.b", "before.a",
                                     "before.b", "err.a", "err.b", "status.a", "status.b"}));
}

}  // namespace

namespace {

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
