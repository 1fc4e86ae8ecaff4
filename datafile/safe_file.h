// SPDX-License-Identifier: MIT
#pragma once
// Reading and writing whole files safely, whatever their content: a read
// that cannot block on a FIFO or a device and refuses by size before it
// reads, an output written as `>` would but never half, and recovery files
// that are always new. The replace of a file that was read, with its
// backup, is replace_file.h's. Nothing here knows a file format or a
// program: callers word the messages.
//
// Every path goes through resolve_path (resolve.h): a symlink that another
// user planted in a shared directory is never followed.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafile/pieces.h"

namespace safeio {

// Why read_file failed. `missing` is true only for a file that is not there
// in a directory that is (ENOENT); `too_large` for a file past the caller's
// limit; `reason` is the system's reason, or says that the file is not a
// regular one, that its directory was deleted, or that the symlink rule
// refused it.
struct ReadFailure {
    bool missing = false;
    bool too_large = false;
    std::string reason;
};

// Reads a regular file whole, refusing one of more than `limit` bytes by
// its size; why it failed when it cannot be opened, is not a regular file
// (a directory, a FIFO, a device) or a read fails.
std::optional<ReadFailure> read_file(const char* path, std::vector<uint8_t>& out, std::size_t limit = SIZE_MAX);

// Reads what `path` gives to its end: a regular file, or a stream (a FIFO,
// a pipe named by /dev/fd/N as `<(cmd)` makes, a device), refusing more
// than `limit` bytes; "-" is standard input. A directory is refused.
std::optional<ReadFailure> read_input(const std::string& path, std::vector<uint8_t>& out, std::size_t limit);

// Hands each piece of some content to `put` in order; false as soon as
// `put` returns false (it has set errno).
using content_writer = std::function<bool(const std::function<bool(std::span<const uint8_t>)>& put)>;

// Writes an output file as a shell's `>` would, but never leaving a half
// file: a regular file at `path` (the file a symlink points to, when it is
// one) or a new one is replaced by a temporary file renamed over it, so that
// it holds either the old or the new bytes whatever fails (mode and owner
// kept, a new one's mode from the umask); anything else (a FIFO, a
// terminal, /dev/null, a descriptor of this process such as /dev/stdout) is
// written into, never replaced. A directory is refused (EISDIR). Checks
// nothing about what the file holds and makes no backup: for files that are
// only ever generated. nullopt on success, else the reason.
std::optional<std::string> save_atomically(const char* path, std::span<const uint8_t> bytes);
std::optional<std::string> save_atomically(const char* path, const content_writer& write);

// Writes `bytes` to a file that is created new (O_CREAT|O_EXCL|O_NOFOLLOW,
// mode 0600): `base`, or when that name is taken (by a file, a directory, a
// symlink, dangling or not) the first free of base.1, base.2, ... base.999.
// Never writes through a symlink or over another file. The file is fsynced;
// on failure it is removed again. nullopt on success, with the name used in
// `written_path`; else the system's reason ("File exists" when every name
// is taken).
std::optional<std::string> write_recovery(const std::string& base, const pieces& bytes, std::string& written_path);

}  // namespace safeio
