// SPDX-License-Identifier: MIT
#pragma once
// Descriptors: closed on every way out (fd_guard), read and written whole
// with the retries the system calls owe (EINTR, short counts), and renames
// made durable. No file format, no policy.
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/pieces.h"

namespace safeio {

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

// Opens the directory `path` for the *at calls (O_PATH where it may be
// searched but not read); -1 with errno set when it cannot.
int open_dir(const std::string& path);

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

// Where write_all writes: from offset 0 (pwrite, a file being made), or
// where the descriptor stands (write: pipes, terminals, appended files).
enum class Where { from_start, where_it_stands };

bool write_all(int fd, const pieces& p, Where where = Where::from_start);

// Makes the file behind `fd` hold exactly `p`, on disk.
bool rewrite(int fd, const pieces& p);

// Makes a rename in `dir` durable. Best effort: some file systems refuse
// fsync on a directory, and the new name is in place all the same.
void sync_dir(const std::string& dir);
// The same for a directory open as `dir` (open_dir).
void sync_dir(int dir);

}  // namespace safeio
