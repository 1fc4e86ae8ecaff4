// SPDX-License-Identifier: MIT
#include "tests/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace e2e {

// Plants a known RAST.DAT, drives the program through tmux, and checks the file, the screen and
// the terminal it leaves behind. Screen checks poll through wait_until, because keys are sent
// without waiting for the program to draw. make_edit reaches an edit by keys, while apply_edit
// makes the same change on the records in memory, so that the saved bytes can be compared with
// expected ones. The process helpers read /proc, and Watched holds a pidfd. A failed ASSERT here
// ends the helper, not the test that called it.
void plant(const temp_dir& d, const Bytes& bytes)
{
    write_bytes(d / "RAST.DAT", bytes);
    const timespec times[2] = {{planted_mtime, 0}, {planted_mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "RAST.DAT").c_str(), times, 0), 0);
}

void expect_untouched(const temp_dir& d, const Bytes& bytes)
{
    // Reading first is harmless: it can move the access time, but the check below looks at the
    // modification time.
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), bytes);
    struct stat info {};
    ASSERT_EQ(::stat((d / "RAST.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, planted_mtime);
    // plant sets the nanoseconds to zero, so a rewrite is noticed even if it restored the whole
    // seconds.
    EXPECT_EQ(info.st_mtim.tv_nsec, 0);
}

// Changes the record in memory, not a file, so the records must have been decoded before and
// encoded afterwards, as Fixture::after does.
void store(int index, const std::string& label, int32_t n)
{
    const figure* f = figure_by_label(label);
    ASSERT_NE(f, nullptr) << "no figure " << label;
    const int16_t row = layout_row(static_cast<int16_t>(index));
    // Which figures a record has depends on its layout row, so a label that exists may still be
    // wrong for this index.
    ASSERT_TRUE(has_figure(row, *f)) << label << " on record " << index;
    store_figure(sys[index], row, *f, static_cast<uint32_t>(n));
}

tmux::Options options(const temp_dir& d, int width, int height)
{
    tmux::Options o;
    o.width = width;
    o.height = height;
    o.dir = d.path().string();
    return o;
}

// With tag "2" and no prefix the files are before2, err2, after2 and status2, relative to the
// shell's directory. The exit status goes into st at once, because the second stty would overwrite
// $?.
std::string wrapped_editor(const std::string& prefix, const std::string& tag)
{
    // The status file last: once it is there, so are the others.
    return "stty -g > before" + tag + "; " + (prefix.empty() ? "" : prefix + " ") + "'" + bin + "' 2> err" + tag +
           "; st=$?; stty -g > after" + tag + "; echo $st > status" + tag + "; read line";
}

bool shows(tmux::Session& s, const Frame& f, int col, int row, const std::string& text)
{
    return s.wait_until([&] { return f.text(s.screen(), col, row, static_cast<int>(text.size())) == text; });
}

bool shows_bg(tmux::Session& s, const Frame& f, int col, int row, int bg)
{
    return s.wait_until([&] { return f.at(s.screen(), col, row).bg == bg; });
}

bool wait_for_line(tmux::Session& s, const std::string& path)
{
    // The shell creates the file before echo writes to it, so mere existence is not enough; the
    // line end shows that the status is complete.
    return s.wait_until([&] {
        const std::string t = read_text(path);
        return !t.empty() && t.back() == '\n';
    });
}

void expect_areas(const tmux::Screen& sc, const Frame& f, const std::vector<Area>& areas)
{
    for (const Area& a : areas) {
        SCOPED_TRACE(a.what);
        for (int i = 0; i < a.len; ++i) {
            // An area with col 6 and len 14 covers columns 6 to 19.
            const tmux::Cell c = f.at(sc, a.col + i, a.row);
            SCOPED_TRACE("column " + std::to_string(a.col + i) + " row " + std::to_string(a.row));
            EXPECT_EQ(c.bg, a.bg);
            // A blank cell shows no foreground, so its colour and boldness are left unchecked; its
            // background and reverse video still count.
            if (c.ch != " ") {
                EXPECT_EQ(c.fg, a.fg);
                EXPECT_FALSE(c.bold);
            }
            EXPECT_FALSE(c.reverse);
        }
    }
}

bool shows_areas(tmux::Session& s, const Frame& f, const std::vector<Area>& areas)
{
    return s.wait_until([&] {
        // One snapshot serves all areas of an attempt, so they are judged at the same moment. The
        // conditions must stay in step with expect_areas; plain returns are used here because an
        // EXPECT would record a failure on attempts that are merely early.
        const tmux::Screen sc = s.screen();
        for (const Area& a : areas)
            for (int i = 0; i < a.len; ++i) {
                const tmux::Cell c = f.at(sc, a.col + i, a.row);
                if (c.bg != a.bg || c.reverse || (c.ch != " " && (c.fg != a.fg || c.bold)))
                    return false;
            }
        return true;
    });
}

void expect_given_back(tmux::Session& s, const temp_dir& d, const std::string& status)
{
    ASSERT_TRUE(wait_for_line(s, d / "status"));
    // The whole file is compared, so the expected status includes its line end, as in "0\n".
    EXPECT_EQ(read_text(d / "status"), status);
    EXPECT_TRUE(s.wait_until([&] { return !s.alternate_on() && s.cursor_visible(); }))
        << "alternate screen " << s.alternate_on() << ", cursor " << s.cursor_visible();
    const std::string before = read_text(d / "before");
    // If both stty calls had failed, two empty files would compare equal below.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_text(d / "after"), before);
}

bool field_cursor(const tmux::Cell& c) { return c.bg == black || c.bg == 0 || c.reverse; }

bool cursor_on(tmux::Session& s, const Frame& f, int row)
{
    // Column 15 is where the value starts: "PROGRAM COST " fills columns 2 to 14.
    return s.wait_until([&] { return field_cursor(f.at(s.screen(), 15, row)); });
}

void rename_and_end(tmux::Session& s, const std::string& name)
{
    const Frame f;
    s.send_keys({"Enter"});
    s.send_text(name);
    s.send_keys({"Enter", "Up", "Enter"});
    std::string upper = name;
    // Holds for a to z only: 'x' - 'a' + 'A' is 'X', but a capital or a digit would turn into
    // something else.
    for (char& c : upper)
        c = static_cast<char>(c - 'a' + 'A');
    // The padding makes the check cover the rest of the name's cells too, so remains of a longer
    // old name do not pass. END is approached only once the selection screen is back.
    ASSERT_TRUE(shows(s, f, 6, 6, padded(upper, 14)));
    s.send_keys({"Tab", "Tab", "Enter"});
}

// The pid must still name the intended process at this moment; afterwards the descriptor stays
// with that process. A failed call leaves fd_ at -1, which watching() reports.
Watched::Watched(pid_t pid) : pid_(pid), fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

Watched::~Watched()
{
    // Signalling through the pidfd cannot hit a later process with the same number, and does
    // nothing to one that has already ended.
    if (fd_ >= 0) {
        ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
        ::close(fd_);
    }
}

bool Watched::ends_within(std::chrono::milliseconds limit) const
{
    // A pidfd becomes readable when its process ends. A timeout gives 0 and an error -1, both
    // false here. poll ignores a negative descriptor, so without watching() the answer is false
    // after the full limit.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

std::string comm_of(pid_t pid)
{
    std::string c = read_text("/proc/" + std::to_string(pid) + "/comm");
    while (!c.empty() && c.back() == '\n')
        c.pop_back();
    return c;
}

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
    // Given ec, a directory that cannot be opened yields an empty range instead of an exception,
    // so a process that has gone still gets a partial report.
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(dir + "/fd", ec))
        out += "fd " + fd.path().filename().string() + " -> " +
               std::filesystem::read_symlink(fd.path(), ec).string() + "\n";
    // Who still holds the other end of its terminal.
    const std::string tty = std::filesystem::read_symlink(dir + "/fd/0", ec).string();
    if (tty.rfind("/dev/pts/", 0) == 0) {
        // "/dev/pts/" has 9 characters, so /dev/pts/7 gives index 7. The line end in the search
        // text keeps 7 from matching 70.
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

pid_t child_of(pid_t pid)
{
    const std::string p = std::to_string(pid);
    std::istringstream in(read_text("/proc/" + p + "/task/" + p + "/children"));
    long child = 0;
    // The file lists pids separated by spaces and the first is taken: "812 " gives 812. An empty
    // list fails to parse and gives 0.
    return in >> child ? static_cast<pid_t>(child) : 0;
}

void make_edit(tmux::Session& s, Edit e)
{
    const Frame f;
    switch (e) {
    case Edit::none_moves:
        s.send_keys({"Down", "Down", "Tab", "Down"});
        ASSERT_TRUE(shows_bg(s, f, 24, 7, black));
        break;
    case Edit::none_opened:
        // The selection screen shows before the keys as after them.
        s.send_keys({"Enter"});
        ASSERT_TRUE(shows(s, f, 2, 2, "PROGRAM"));
        s.send_keys({"Up", "Enter"});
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
        // The typed letters show in upper case on row 2 while the entry is open; no Enter has been
        // sent to end it.
        ASSERT_TRUE(shows(s, f, 15, 2, padded("XY", 13)));
        break;
    case Edit::number_on_edit:
        s.send_keys({"Enter", "Down"});
        s.send_text("77");
        // The screen is the same before and after the Enter that ends the
        // entry: Down, which moves the field cursor only after it, shows
        // that it has been taken.
        // All of it on one screen: row 6's cell is black on the selection
        // screen too, and an update may show only in part.
        s.send_keys({"Enter", "Down"});
        ASSERT_TRUE(s.wait_until([&] {
            const tmux::Screen sc = s.screen();
            // The 19 cells from column 2 hold the label, a space, 77 and four blanks, so a longer
            // number such as 770 does not match. The cursor must have left row 4 and reached row
            // 6.
            return f.text(sc, 2, 4, 19) == "PROGRAM COST 77    " && !field_cursor(f.at(sc, 15, 4)) &&
                   field_cursor(f.at(sc, 15, 6));
        }));
        break;
    case Edit::number_typing:
        s.send_keys({"Enter"});
        s.send_text("xy");
        s.send_keys({"Enter", "Down"});
        s.send_text("77");
        // The name too: a figure may show 77 before it is typed.
        ASSERT_TRUE(s.wait_until([&] {
            const tmux::Screen sc = s.screen();
            return f.text(sc, 15, 2, 13) == padded("XY", 13) && f.text(sc, 2, 4, 19) == "PROGRAM COST 77    ";
        }));
        break;
    }
}

// The counterpart of make_edit for records already decoded; passed through Fixture::after it gives
// the bytes a save should hold.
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

// number_typing counts as an edit because the name was entered before the number. A new enumerator
// would count as one too unless it is excluded here.
bool edits(Edit e) { return e != Edit::none_moves && e != Edit::none_opened; }

}  // namespace e2e
