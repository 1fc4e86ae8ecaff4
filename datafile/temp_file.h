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

// A temporary file `dir`/.`base`.XXXXXX, mode 0600 until told otherwise;
// removed when this ends unless it was given its name (rename_to, link_to).
class temp_file {
public:
    temp_file(const std::string& dir, const std::string& base);
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
    ~temp_file();
    bool created() const { return created_; }
    int fd() const { return fd_.get(); }
    bool close() { return fd_.close(); }
    // rename(2) over `target`, whatever is there.
    bool rename_to(const std::string& target);
    // A new name `target` that must not exist (link(2), then the temporary
    // name goes): EEXIST when something is there.
    bool link_to(const std::string& target);

private:
    std::string path_;
    fd_guard fd_;
    int slot_ = -1;
    bool created_ = false;
    bool named_ = false;
};

// Removes every temporary file that a temp_file of this process holds now.
// Async-signal-safe: for the handler of a signal that ends the program.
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

mode_t current_umask();

}  // namespace safeio
