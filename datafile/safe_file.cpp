// SPDX-License-Identifier: MIT
// The safe reads (read_file, read_input), the output file written as `>`
// would but never half (save_atomically), and the recovery file that is
// always new (write_recovery). replace_file is in replace_file.cpp.
#include "datafile/safe_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/fd_io.h"
#include "datafile/file_rules.h"
#include "datafile/resolve.h"
#include "datafile/temp_file.h"

namespace safeio {

namespace {

// save_atomically's write into what is not a regular file: as `>` does,
// without O_CREAT (it is there) and without replacing it.
std::optional<std::string> write_into(int fd, const content_writer& write)
{
    // The pieces follow one another from the descriptor's current offset. When the writer returns
    // false, errno from the failed write must still be intact, since the next statement turns it
    // into the reason.
    const auto put = [fd](std::span<const uint8_t> b) { return write_all(fd, {b}, Where::where_it_stands); };
    if (!write(put))
        return reason(errno);
    return std::nullopt;
}

}  // namespace

std::optional<ReadFailure> read_file(const char* path, std::vector<uint8_t>& out, std::size_t limit)
{
    out.clear();
    resolved_path where;
    if (const auto why = resolve_path(path, where))
        return ReadFailure{false, false, *why};
    struct stat info {};
    // The path is already resolved, so O_NOFOLLOW only fails if a symlink turns up at the target
    // afterwards. A /proc link that names no path has to be followed by the kernel, so the flag is
    // left out for it.
    fd_guard fd(open_nonblocking(where.target.c_str(), where.through_proc ? O_RDONLY : O_RDONLY | O_NOFOLLOW, info));
    if (fd.get() < 0) {
        // Saved first, because the stat below may overwrite errno.
        const int err = errno;
        if (err == ENOENT) {
            // A directory that was deleted while in use (the current one,
            // say) still opens, but holds nothing.
            const std::string dir = dir_of(path);
            struct stat d {};
            // A link count of 0 marks a directory that has been removed but is still held open. It
            // gets its own reason, with `missing` false, so a caller does not take it for a file
            // that is simply absent.
            if (::stat(dir.c_str(), &d) == 0 && d.st_nlink == 0)
                return ReadFailure{false, false,
                                   dir == "." ? "the current directory has been deleted"
                                              : "its directory has been deleted"};
        }
        // ELOOP is worded as "no such file", yet `missing` stays false because it is set from the
        // real error.
        return ReadFailure{err == ENOENT, false, reason(err == ELOOP ? ENOENT : err)};
    }
    if (S_ISDIR(info.st_mode))
        return ReadFailure{false, false, reason(EISDIR)};
    if (!S_ISREG(info.st_mode))
        return ReadFailure{false, false, "not a regular file"};
    // read_all refuses a file past the limit by its size, before reading.
    if (!read_all(fd.get(), out, limit)) {
        const int err = errno;
        // Drops what was read before the failure and asks for its memory back, so the caller never
        // sees partial content.
        out.clear();
        out.shrink_to_fit();
        return ReadFailure{false, err == EFBIG, reason(err)};
    }
    return std::nullopt;
}

std::optional<ReadFailure> read_input(const std::string& path, std::vector<uint8_t>& out, std::size_t limit)
{
    out.clear();
    // Declared outside the branch so that the descriptor lives until the reading is done. Standard
    // input stays a bare 0 and is not closed here.
    fd_guard opened;
    int fd = 0;
    if (path != "-") {
        resolved_path where;
        if (const auto why = resolve_path(path, where))
            return ReadFailure{false, false, *why};
        opened = fd_guard(::open(where.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (opened.get() < 0)
            return ReadFailure{errno == ENOENT, false, reason(errno)};
        fd = opened.get();
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return ReadFailure{false, false, reason(errno)};
    if (S_ISDIR(info.st_mode))
        return ReadFailure{false, false, reason(EISDIR)};
    // Standard input is read as a stream even when redirected from a regular file: its offset may
    // be past the start, so the size does not tell how much is left.
    const bool ok = S_ISREG(info.st_mode) && path != "-" ? read_all(fd, out, limit)
                                                         : read_stream(fd, out, limit);
    if (!ok) {
        const int err = errno;
        out.clear();
        out.shrink_to_fit();
        return ReadFailure{false, err == EFBIG, reason(err)};
    }
    return std::nullopt;
}

std::optional<std::string> save_atomically(const char* path, std::span<const uint8_t> bytes)
{
    return save_atomically(path, [bytes](const auto& put) { return put(bytes); });
}

std::optional<std::string> save_atomically(const char* path, const content_writer& write)
{
    resolved_path where;
    if (const auto why = resolve_path(path, where))
        return why;
    // Writing through the descriptor already held keeps its offset and append mode; opening the
    // path again could start at 0. The fstat only checks that the descriptor is open.
    if (where.own_fd >= 0) {
        struct stat info {};
        if (::fstat(where.own_fd, &info) != 0)
            return reason(errno);
        return write_into(where.own_fd, write);
    }
    const std::string& target = where.target;
    if (target.ends_with('/'))
        return reason(EISDIR);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        return reason(EISDIR);
    // O_NOFOLLOW would make open fail on the /proc link itself, so only the other targets get it.
    if (where.through_proc || (existed && !S_ISREG(old.st_mode))) {
        fd_guard fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (where.through_proc ? 0 : O_NOFOLLOW)));
        if (fd.get() < 0)
            return reason(errno);
        struct stat now {};
        // A /proc link can still lead to a regular file, which `>` would empty first. Without
        // this, 3 new bytes over 10 old ones would leave 7 old ones behind.
        if (::fstat(fd.get(), &now) == 0 && S_ISREG(now.st_mode) && ::ftruncate(fd.get(), 0) != 0)
            return reason(errno);
        return write_into(fd.get(), write);
    }

    // The temporary file is created and renamed relative to this one descriptor, so both names
    // stay in the same directory even if its path changes meanwhile.
    const fd_guard dir(open_dir(dir_of(target)));
    if (dir.get() < 0)
        return reason(errno);
    const std::string base = base_of(target);
    // From here each early return destroys `tmp`, which removes the temporary name and leaves the
    // old file untouched.
    temp_file tmp(dir.get(), base);
    if (!tmp.created())
        return reason(errno);
    const int fd = tmp.fd();
    const auto put = [fd](std::span<const uint8_t> b) { return write_all(fd, {b}, Where::where_it_stands); };
    if (!write(put))
        return reason(errno);
    // Failing to carry over owner or mode does not stop the save. A new file starts as 0600 and
    // fchmod ignores the umask, so it is applied by hand: with 022, 0666 becomes 0644.
    if (existed)
        (void)take_owner_and_mode(fd, old, StandIn::new_file);
    else if (::fchmod(fd, 0666 & ~current_umask()) != 0)
        return reason(errno);
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file with missing content. Closing first also lets a late write error surface while the old
    // file is still in place.
    if (::fsync(fd) != 0)
        return reason(errno);
    if (!tmp.close())
        return reason(errno);
    if (!tmp.rename_to(base))
        return reason(errno);
    // The new file is already in place, so the outcome of this sync does not change the result.
    sync_dir(dir.get());
    return std::nullopt;
}

std::optional<std::string> write_recovery(const std::string& base, const pieces& bytes, std::string& written_path)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        // O_EXCL tests and takes the name in one step, so no other process can slip in between.
        fd_guard fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            // Only a taken name is worth another try; other errors end the search at once.
            if (errno == EEXIST)
                continue;
            return reason(errno);
        }
        if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
            // Saved before unlink, which may change errno.
            const int err = errno;
            ::unlink(name.c_str());
            return reason(err);
        }
        sync_dir(dir_of(name));
        written_path = name;
        return std::nullopt;
    }
    return reason(EEXIST);
}

}  // namespace safeio
