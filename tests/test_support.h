// SPDX-License-Identifier: MIT
#pragma once
// The helpers the tests share: temporary directories, whole-file reads and
// writes, children run with their output collected and their run time
// bounded, and the names and offsets of the records in `sys`, and a key
// decoder fed as a terminal feeds it.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "terminal/key_decoder.h"
#include "core/records.h"

namespace testsupport {

namespace fs = std::filesystem;

// ---- files ----

// A fresh directory, removed with everything in it at the end of the test.
class temp_dir {
public:
    temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir();
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
// A whole file as text; empty when it cannot be read, and what was read
// when the read fails part way (a file of /proc whose process ends).
std::string read_text(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::set<std::string> list_dir(const fs::path& dir);
// lstat of `path`; all zero when there is nothing there.
struct stat stat_of(const std::string& path);

// ---- the build ----

// Built with AddressSanitizer, under which an address-space limit means
// nothing (its shadow memory alone is larger).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// ---- users ----

// The unprivileged user the tests run as when they run as root.
inline constexpr uid_t nobody = 65534;

// The command that runs a program as nobody with no groups, as a prefix.
inline const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// In a forked child: becomes nobody (uid and gid 65534, no supplementary
// groups, as the as_nobody prefix does) when root; a user other than root
// stays who it is. False when the change fails.
bool become_user();

// ---- children ----

// What a child wrote on its standard output and error pipes, and how it ended.
struct collected {
    int wait_status = 0;     // as waitpid gives it
    bool timed_out = false;  // killed because it ran past the limit
    std::string out;
    std::string err;
};

// Reads the read ends `out_fd` and `err_fd` of the pipes child `pid` writes
// to until both are closed, closes them and waits for the child. A child
// still writing or running after `limit` is killed (SIGKILL) first.
collected collect(pid_t pid, int out_fd, int err_fd, std::chrono::milliseconds limit);

struct run_result {
    int status = -1;         // exit status; -signal when killed
    bool timed_out = false;  // killed because it ran past the limit
    std::string out;
    std::string err;
};

// Runs `child` in a forked process whose stdin is /dev/null and whose stdout
// and stderr are captured; the child ends with status 0 when `child` returns.
// A child still running after `limit` is killed.
run_result run_forked(const std::function<void()>& child,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the program at `bin` in directory `cwd` with `args`.
run_result run_binary(const std::string& bin, const std::string& cwd, const std::vector<std::string>& args = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

// The state letter of process `pid` in /proc/<pid>/stat (R, S, T, Z, ...),
// the field after the parenthesised command name; 0 when it cannot be read.
char process_state(pid_t pid);

// Whether process `pid` sleeps in a system call that waits for input (read,
// poll, select, pselect6, ppoll), as a terminal program does while it waits
// for a key, or for a terminal that takes no more output.
bool waits_for_input(pid_t pid);

// How many bytes process `pid` has read so far, from any file (rchar in
// /proc/PID/io); 0 once it is gone.
uint64_t bytes_read(pid_t pid);

// ---- pseudo-terminals ----

// A child on a pseudo-terminal of its own.
struct pty_child {
    pid_t pid = -1;
    int master = -1;  // the terminal's side, the caller's to read, write and close
    int slave = -1;   // the program's side, still open in the caller: the caller's to close
};

// Opens a pseudo-terminal of cols x rows and forks a child that leads a
// session of its own with that terminal as its controlling terminal; the
// child then runs in_child(slave), and ends with status 127 if that returns.
// Throws std::runtime_error when there is no pseudo-terminal or no fork.
pty_child spawn_on_pty(int cols, int rows, const std::function<void(int slave)>& in_child);

// Reads what the program wrote on the terminal into `out` until nothing more
// has come for `quiet`. False once the terminal is closed or cannot be read.
bool read_until_quiet(int master, std::chrono::microseconds quiet, std::string& out);

// Fills the output queue of the terminal whose other side is `master` until
// it takes no more, as when nothing reads that side (an ssh link that
// stalls): writes until the terminal takes nothing, also after a pause in
// which the kernel could move what it holds on. The bytes that went in.
std::size_t fill_output(int master);

// ---- records ----

// A record's name: its bytes up to the first zero, which is all of it the
// saver writes and the screens show.
std::string name_of(const systems& s);
std::string name_of(int index);  // of sys[index]
// Sets the name to the first 14 letters of `name`, the rest of hw zero.
void set_name(systems& s, const std::string& name);
void set_name(int index, const std::string& name);  // of sys[index]

// Offset of record i's name-length byte in the file encode() writes from sys.
std::size_t record_offset(std::size_t i);

// ---- text and keys ----

// `s` cut or filled with blanks to `width`, as a field of that width shows it.
std::string padded(std::string s, std::size_t width);

// `before` followed by n times `key`: screen key codes, or tmux key names.
std::vector<int16_t> repeat(int16_t key, int n, std::vector<int16_t> before = {});
std::vector<std::string> repeat(const std::string& key, int n, std::vector<std::string> before = {});

// ---- terminal input ----

// Bytes as a terminal sends them: `bytes` read at once, `gap_ms` before the
// next chunk (after the last: the decoder is left to finish).
struct Chunk {
    std::string bytes;
    int gap_ms;
};

// Feeds a key decoder as the terminal backend does: each chunk read, the
// decoder asked for keys after each read and again whenever what it holds
// is due, up to the next read. The keys it gave. Inline, so that the fuzz
// targets use it without the library.
inline std::vector<int16_t> decode_chunks(con::KeyDecoder& d, const std::vector<Chunk>& chunks)
{
    std::vector<int16_t> keys;
    con::KeyDecoder::Millis t = 1000;
    // Everything that becomes whole up to time `until`.
    const auto drain = [&](con::KeyDecoder::Millis until) {
        for (;;) {
            for (int16_t k; (k = d.next(t)) != 0;)
                keys.push_back(k);
            const auto due = d.deadline();
            if (!due || *due > until)
                return;
            t = std::max(t, *due);
        }
    };
    for (const Chunk& c : chunks) {
        d.push(c.bytes, t);
        drain(t + c.gap_ms);
        t += c.gap_ms;
    }
    drain(std::numeric_limits<con::KeyDecoder::Millis>::max() / 2);
    return keys;
}

}  // namespace testsupport
