// SPDX-License-Identifier: MIT
#pragma once
// The plumbing under the safe saves: descriptors closed on every way out,
// whole reads and writes of byte pieces, temporary files that go again
// unless they were given their name (also from a signal handler:
// remove_temp_files), and durable renames. No file format, no policy.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace safeio {

// A file's bytes as consecutive pieces (the data file's records, then what
// follows its trailer), so that no caller joins them into one more copy.
using pieces = std::vector<std::span<const uint8_t>>;

std::size_t size_of(const pieces& p);
bool equal(const pieces& a, const pieces& b);
// The offset of the first byte in which `a` and `b` differ (the shorter
// one's size when it is the start of the other); nullopt when equal.
std::optional<std::size_t> first_difference(const pieces& a, const pieces& b);

// Closes the descriptor on every way out.
class fd_guard {
public:
    explicit fd_guard(int fd = -1) : fd_(fd) {}
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    fd_guard(fd_guard&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    fd_guard& operator=(fd_guard&& o) noexcept;
    ~fd_guard();
    int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int release();
    // Closes now, reporting the error that close gives (a late write error
    // on some file systems).
    bool close();

private:
    int fd_;
};

// Opens the directory `path` for the *at calls of temp_name and temp_file
// (O_PATH: no read right needed); -1 with errno set when it cannot.
int open_dir(const std::string& path);

// A name in a directory that goes again when this ends, or when a signal
// ends the program (remove_temp_files), unless it was given another. It is
// held by the directory's descriptor, not its path: a directory renamed
// meanwhile keeps no leftover.
class temp_name {
public:
    temp_name() = default;
    temp_name(temp_name&& o) noexcept;
    temp_name& operator=(temp_name&& o) noexcept;
    temp_name(const temp_name&) = delete;
    temp_name& operator=(const temp_name&) = delete;
    ~temp_name() { remove(); }

    // `name` in directory `dir` (a descriptor, copied) as a second link of
    // `existing` there; an empty temp_name with errno set (EEXIST when
    // `name` is taken) when no link is made.
    static temp_name link(int dir, const std::string& existing, const std::string& name);

    bool empty() const { return name_.empty(); }
    int dir() const { return dir_.get(); }
    const std::string& name() const { return name_; }
    // renameat(2) to `target` in the same directory, whatever is there (when
    // that was a link of the same file, this name goes all the same).
    bool rename_to(const std::string& target);
    // linkat(2) to `target`, which must not exist (EEXIST when something
    // is there), then this name goes.
    bool link_to(const std::string& target);
    // The name goes now (unlinkat).
    void remove();

private:
    friend class temp_file;
    // Watched from here on: the signal handler removes `name` in `dir` once
    // it exists. Before the name is made, so that no moment exists at which
    // it is there and a signal would not find it.
    bool watch(int dir, std::string name);
    void unwatch();

    fd_guard dir_;
    std::string name_;
    int slot_ = -1;
};

// A temporary file .`base`.XXXXXX in the directory `dir` (a descriptor,
// copied), mode 0600 until told otherwise; removed when this ends unless it
// was given its name (rename_to, link_to).
class temp_file {
public:
    temp_file(int dir, const std::string& base);
    bool created() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }
    bool close() { return fd_.close(); }
    bool rename_to(const std::string& target) { return name_.rename_to(target); }
    bool link_to(const std::string& target) { return name_.link_to(target); }

private:
    temp_name name_;
    fd_guard fd_;
};

// Removes every name that a temp_name of this process holds now (the
// temporary files, a backup's hidden second name). Async-signal-safe: for
// the handler of a signal that ends the program.
void remove_temp_files();

// Makes each of `signals` remove the temporary files (remove_temp_files)
// before it ends the program as it would have: for programs without a
// signal handling of their own.
void remove_temp_files_on(std::initializer_list<int> signals);

std::string dir_of(const std::string& path);
std::string base_of(const std::string& path);

// Reads what `fd` holds from its start (pread) into `out`; false with errno
// set on a read error, or EFBIG for more than `limit` bytes: a regular file
// by its size before a byte is read, one that grows while read once it
// holds more.
bool read_all(int fd, std::vector<uint8_t>& out, std::size_t limit = SIZE_MAX);

// Reads `fd` from where it is (read, for pipes and FIFOs) to its end; EFBIG
// past `limit` bytes, for a regular file from its size before a byte is
// read, for anything else once that much has come.
bool read_stream(int fd, std::vector<uint8_t>& out, std::size_t limit);

// Whether the file behind `fd` holds exactly `p` from its start, read a
// block at a time. False with errno 0 when it differs, with errno set on a
// read error.
bool holds(int fd, const pieces& p);

// Writes `p` from offset 0 of `fd` (pwrite), or, with `at_offset`, where
// the descriptor stands (write: pipes, terminals, appended files).
bool write_all(int fd, const pieces& p, bool at_offset = false);

// Makes the file behind `fd` hold exactly `p`, on disk.
bool rewrite(int fd, const pieces& p);

// Makes a rename in `dir` durable. Best effort: some file systems refuse
// fsync on a directory, and the new name is in place all the same.
void sync_dir(const std::string& dir);
// The same for a directory open as `dir` (open_dir).
void sync_dir(int dir);

mode_t current_umask();

}  // namespace safeio
