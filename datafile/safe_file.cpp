// SPDX-License-Identifier: MIT
#include "datafile/safe_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/resolve.h"

using safeio::fd_guard;
using safeio::temp_file;

namespace {

std::string reason(int err) { return std::strerror(err); }

// Opens `path` without waiting on a FIFO and fstats it into `info`; a
// regular file's descriptor is made blocking again. -1 with errno set when
// the open or the fstat fails.
int open_nonblocking(const char* path, int flags, struct stat& info)
{
    fd_guard fd(::open(path, flags | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    if (::fstat(fd.get(), &info) != 0)
        return -1;
    if (S_ISREG(info.st_mode)) {
        const int fl = ::fcntl(fd.get(), F_GETFL);
        if (fl >= 0)
            ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd.release();
}

// Opens a regular file without following a symlink and without waiting on
// a FIFO; -1 with errno set otherwise (EINVAL for a file that is not a
// regular one).
int open_regular(const std::string& path, int flags, struct stat& info)
{
    fd_guard fd(open_nonblocking(path.c_str(), flags | O_NOFOLLOW, info));
    if (fd.get() < 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.release();
}

// The one owner-and-mode rule for a file that stands in for `old` (the new
// file, a backup copy): the old owner where the caller may (owner first: a
// change of owner clears the set-id bits that fchmod restores), then the old
// mode. A backup copy (`copy`) that cannot keep the old group gives its
// group no more than others had, so that no stranger's group reads what
// the old file's group could. True when the file has owner and mode all.
bool take_owner_and_mode(int fd, const struct stat& old, bool copy)
{
    mode_t mode = old.st_mode & (copy ? 0777 : 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(fd, old.st_uid, old.st_gid);
    struct stat now {};
    if (copy && ::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
        mode = (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3);
    (void)::fchmod(fd, mode);
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid;
}

// Errors by which a directory or a file system refuses a rename or a link
// that a rewrite in place (or a plain rename) may still do without.
bool refused(int err)
{
    return err == EPERM || err == EACCES || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP ||
           err == EBUSY || err == EXDEV || err == EMLINK;
}

// The save lock on the file behind `fd`: flock, polled until `wait` has
// passed. A file system without locks is saved unlocked. False (errno
// EWOULDBLOCK) when another save held it all that time.
bool lock(int fd, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (std::chrono::steady_clock::now() >= until) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A second name for the file at `target` in its directory, hidden, for the
// backup to be moved to once the replace is done; empty when no link can be
// made.
std::string link_aside(const std::string& target)
{
    for (int n = 0; n < 100; ++n) {
        const std::string name = safeio::dir_of(target) + "/." + safeio::base_of(target) + ".bak." +
                                 std::to_string(::getpid()) + "." + std::to_string(n);
        if (::link(target.c_str(), name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Writes `old_bytes` to a temporary file and renames it to `backup`: the
// backup is whole or not there.
std::optional<std::string> copy_backup(const std::string& target, const std::string& backup, const pieces& old_bytes,
                                       const struct stat& old)
{
    temp_file tmp(safeio::dir_of(target), safeio::base_of(backup));
    if (!tmp.created() || !safeio::write_all(tmp.fd(), old_bytes))
        return reason(errno);
    (void)take_owner_and_mode(tmp.fd(), old, true);
    if (::fsync(tmp.fd()) != 0 || !tmp.close() || !tmp.rename_to(backup))
        return reason(errno);
    return std::nullopt;
}

// ---- The replace, as states and transitions ------------------------------
//
// Each transition is one function over `save_job`; what a failure in each
// leaves behind is written beside it. Nothing is ever left but the file,
// its backup and, after a failed rewrite in place, the recovery file.
//
//   probed    The path is resolved (the symlink rule applied) and the target
//             opened for writing, which is the test that the caller may
//             write it; its owner and mode are known. Fails: nothing written.
//   staged    The new bytes are in a temporary file beside the target, with
//             the target's owner and mode, fsynced. Fails: the temporary
//             file is removed, nothing else written. Where the directory
//             takes no new file or the owner or mode cannot be kept, on to
//             the rewrite in place.
//   verified  The save lock is held on the target, the path still names the
//             locked file, and it holds the bytes read (or, for a new file,
//             nothing is there). Fails: nothing written ("changed", or the
//             lock not had in time).
//   aside     The old file has a hidden second name for its backup, or the
//             backup copy is made. Fails: reported, the save goes on.
//   renamed   The temporary file has the target's name. Fails: the
//             temporary file and the hidden name are removed; where the
//             directory refused, on to the rewrite in place.
//   in place  (Instead of renamed.) The new bytes first go to a recovery
//             file, then over the locked target, fsynced, then the recovery
//             file goes. Fails midway: the old bytes are put back where they
//             can be (else `damaged`), the recovery file stays.
//   done      The backup has its name, the directory is synced, the lock is
//             released (the descriptor closes).

struct save_job {
    save_job(const pieces& b, const std::optional<pieces>& e, const ReplaceOptions& o, std::string base, SaveReport& rep)
        : bytes(b), expected(e), options(o), recovery_base(std::move(base)), r(rep)
    {
    }
    const pieces& bytes;
    const std::optional<pieces>& expected;
    const ReplaceOptions& options;
    std::string recovery_base;
    SaveReport& r;

    std::string dir;
    fd_guard file;  // the target, open for writing; locked once verified
    struct stat old {};
    bool exists = false;
    bool differ = false;  // the old bytes differ from the new: a backup is due
    bool backup_done = false;
    std::unique_ptr<temp_file> tmp;
    std::string aside;

    bool want_backup() const { return exists && !options.backup_suffix.empty() && differ; }
};

// A step's way of saying the save stops here.
using stop = std::optional<SaveReport>;

stop fail(save_job& j, int err)
{
    j.r.error = reason(err);
    return j.r;
}

stop fail(save_job& j, const std::string& why)
{
    j.r.error = why;
    return j.r;
}

stop changed(save_job& j)
{
    j.r.changed = true;
    j.r.error = "it changed since it was read";
    return j.r;
}

stop probe(save_job& j, const std::string& path)
{
    resolved_path where;
    if (const auto why = resolve_path(path, where))
        return fail(j, *why);
    j.r.target = where.target;
    j.dir = safeio::dir_of(j.r.target);
    j.file = fd_guard(open_regular(j.r.target, O_RDWR, j.old));
    if (j.file.get() < 0 && errno != ENOENT)
        return fail(j, errno);
    j.exists = j.file.get() >= 0;
    if (j.exists != j.expected.has_value())
        return changed(j);
    if (j.exists) {
        j.differ = !safeio::equal(*j.expected, j.bytes);
        if (!j.options.backup_suffix.empty())
            j.r.backup_path = j.r.target + j.options.backup_suffix;
    }
    return std::nullopt;
}

// False: no temporary file could be given the target's owner and mode, or
// the directory takes none; the file is to be rewritten in place.
stop stage(save_job& j, bool& staged)
{
    staged = false;
    j.tmp = std::make_unique<temp_file>(j.dir, safeio::base_of(j.r.target));
    if (!j.tmp->created()) {
        if (!j.exists)
            return fail(j, errno);
        j.tmp.reset();
        return std::nullopt;
    }
    if (!safeio::write_all(j.tmp->fd(), j.bytes))
        return fail(j, errno);
    if (j.exists) {
        if (!take_owner_and_mode(j.tmp->fd(), j.old, false)) {
            j.tmp.reset();
            return std::nullopt;
        }
    } else {
        (void)::fchmod(j.tmp->fd(), 0666 & ~safeio::current_umask());
    }
    if (::fsync(j.tmp->fd()) != 0 || !j.tmp->close())
        return fail(j, errno);
    staged = true;
    return std::nullopt;
}

stop verify(save_job& j)
{
    if (!j.exists)
        return std::nullopt;  // the link at `renamed` refuses a file made meanwhile
    const auto until = std::chrono::steady_clock::now() + j.options.lock_wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!lock(j.file.get(), std::max(left, std::chrono::milliseconds(0)))) {
            const auto s = (j.options.lock_wait.count() + 999) / 1000;
            return fail(j, "another save of it did not end within " + std::to_string(s) +
                               (s == 1 ? " second" : " seconds"));
        }
        // Another save may have renamed a new file over the one locked.
        struct stat locked {}, named {};
        if (::fstat(j.file.get(), &locked) != 0)
            return fail(j, errno);
        if (::stat(j.r.target.c_str(), &named) != 0) {
            if (errno == ENOENT)
                return changed(j);
            return fail(j, errno);
        }
        if (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            break;
        j.file = fd_guard(open_regular(j.r.target, O_RDWR, j.old));
        if (j.file.get() < 0)
            return errno == ENOENT ? changed(j) : fail(j, errno);
    }
    if (!safeio::holds(j.file.get(), *j.expected))
        return errno == 0 ? changed(j) : fail(j, errno);
    (void)::fstat(j.file.get(), &j.old);
    return std::nullopt;
}

void copy_as_backup(save_job& j)
{
    if (!j.want_backup() || j.backup_done)
        return;
    j.backup_done = true;
    if (const auto why = copy_backup(j.r.target, j.r.backup_path, *j.expected, j.old)) {
        j.r.backup = SaveReport::Backup::failed;
        j.r.backup_error = *why;
    } else {
        j.r.backup = SaveReport::Backup::made;
    }
}

void set_aside(save_job& j)
{
    if (!j.want_backup())
        return;
    j.aside = link_aside(j.r.target);
    if (j.aside.empty())
        copy_as_backup(j);
}

// False with `in_place` when the directory refused the rename.
stop rename_over(save_job& j, bool& in_place)
{
    in_place = false;
    bool named = false;
    if (j.exists) {
        named = j.tmp->rename_to(j.r.target);
    } else {
        named = j.tmp->link_to(j.r.target);
        if (!named && errno == EEXIST)
            return changed(j);
        struct stat there {};
        if (!named && refused(errno) && ::lstat(j.r.target.c_str(), &there) != 0 && errno == ENOENT)
            named = j.tmp->rename_to(j.r.target);
    }
    if (named)
        return std::nullopt;
    const int err = errno;
    if (!j.aside.empty())
        ::unlink(j.aside.c_str());
    j.aside.clear();
    if (!j.exists || !refused(err))
        return fail(j, err);
    in_place = true;
    return std::nullopt;
}

stop rewrite_in_place(save_job& j)
{
    j.r.in_place = true;
    std::string kept;
    const bool have_recovery = !write_recovery(j.recovery_base, j.bytes, kept);
    copy_as_backup(j);
    if (!safeio::rewrite(j.file.get(), j.bytes)) {
        j.r.error = reason(errno);
        j.r.damaged = !safeio::rewrite(j.file.get(), *j.expected);
        if (have_recovery)
            j.r.recovery = kept;
        return j.r;
    }
    if (have_recovery)
        ::unlink(kept.c_str());
    return std::nullopt;
}

void finish(save_job& j)
{
    if (!j.aside.empty()) {
        // When the backup name already was a link of the old file, rename
        // does nothing and the hidden name would stay: it goes either way.
        if (::rename(j.aside.c_str(), j.r.backup_path.c_str()) == 0) {
            j.r.backup = SaveReport::Backup::made;
        } else {
            j.r.backup = SaveReport::Backup::failed;
            j.r.backup_error = reason(errno);
        }
        ::unlink(j.aside.c_str());
    }
    if (!j.r.in_place)
        safeio::sync_dir(j.dir);
    j.r.ok = true;
}

SaveReport run(save_job& j, const std::string& path)
{
    if (auto s = probe(j, path))
        return *s;
    bool staged = false;
    if (auto s = stage(j, staged))
        return *s;
    if (auto s = verify(j))
        return *s;
    bool in_place = !staged;
    if (staged) {
        set_aside(j);
        if (auto s = rename_over(j, in_place))
            return *s;
    }
    if (in_place)
        if (auto s = rewrite_in_place(j))
            return *s;
    finish(j);
    return j.r;
}

// save_atomically's write into what is not a regular file: as `>` does,
// without O_CREAT (it is there) and without replacing it.
std::optional<std::string> write_into(int fd, const content_writer& write)
{
    const auto put = [fd](std::span<const uint8_t> b) { return safeio::write_all(fd, {b}, true); };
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
    fd_guard fd(open_nonblocking(where.target.c_str(), where.through_proc ? O_RDONLY : O_RDONLY | O_NOFOLLOW, info));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT) {
            // A directory that was deleted while in use (the current one,
            // say) still opens, but holds nothing.
            const std::string dir = safeio::dir_of(path);
            struct stat d {};
            if (::stat(dir.c_str(), &d) == 0 && d.st_nlink == 0)
                return ReadFailure{false, false,
                                   dir == "." ? "the current directory has been deleted"
                                              : "its directory has been deleted"};
        }
        return ReadFailure{err == ENOENT, false, reason(err == ELOOP ? ENOENT : err)};
    }
    if (S_ISDIR(info.st_mode))
        return ReadFailure{false, false, reason(EISDIR)};
    if (!S_ISREG(info.st_mode))
        return ReadFailure{false, false, "not a regular file"};
    if (static_cast<uint64_t>(info.st_size) > limit || !safeio::read_all(fd.get(), out, limit)) {
        const int err = static_cast<uint64_t>(info.st_size) > limit ? EFBIG : errno;
        out.clear();
        out.shrink_to_fit();
        return ReadFailure{false, err == EFBIG, reason(err)};
    }
    return std::nullopt;
}

bool load_file(const char* path, std::vector<uint8_t>& out) { return !read_file(path, out); }

std::optional<ReadFailure> read_input(const std::string& path, std::vector<uint8_t>& out, std::size_t limit)
{
    out.clear();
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
    const bool ok = S_ISREG(info.st_mode) && path != "-" ? safeio::read_all(fd, out, limit)
                                                         : safeio::read_stream(fd, out, limit);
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
    if (where.through_proc || (existed && !S_ISREG(old.st_mode))) {
        fd_guard fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (where.through_proc ? 0 : O_NOFOLLOW)));
        if (fd.get() < 0)
            return reason(errno);
        struct stat now {};
        if (::fstat(fd.get(), &now) == 0 && S_ISREG(now.st_mode) && ::ftruncate(fd.get(), 0) != 0)
            return reason(errno);
        return write_into(fd.get(), write);
    }

    temp_file tmp(safeio::dir_of(target), safeio::base_of(target));
    if (!tmp.created())
        return reason(errno);
    const int fd = tmp.fd();
    const auto put = [fd](std::span<const uint8_t> b) { return safeio::write_all(fd, {b}, true); };
    if (!write(put))
        return reason(errno);
    if (existed)
        (void)take_owner_and_mode(fd, old, false);
    else if (::fchmod(fd, 0666 & ~safeio::current_umask()) != 0)
        return reason(errno);
    if (::fsync(fd) != 0)
        return reason(errno);
    if (!tmp.close())
        return reason(errno);
    if (!tmp.rename_to(target))
        return reason(errno);
    safeio::sync_dir(safeio::dir_of(target));
    return std::nullopt;
}

std::optional<std::string> write_recovery(const std::string& base, const pieces& bytes, std::string& written_path)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        fd_guard fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return reason(errno);
        }
        if (!safeio::write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
            const int err = errno;
            ::unlink(name.c_str());
            return reason(err);
        }
        safeio::sync_dir(safeio::dir_of(name));
        written_path = name;
        return std::nullopt;
    }
    return reason(EEXIST);
}

SaveReport replace_file(const std::string& path, const pieces& new_bytes, const std::optional<pieces>& expected_old,
                        const ReplaceOptions& options)
{
    SaveReport r;
    save_job j{new_bytes, expected_old, options, options.recovery.empty() ? path + ".save" : options.recovery, r};
    return run(j, path);
}

SaveReport replace_file(const std::string& path, std::span<const uint8_t> new_bytes,
                        std::optional<std::span<const uint8_t>> expected_old, const ReplaceOptions& options)
{
    std::optional<pieces> expected;
    if (expected_old)
        expected = pieces{*expected_old};
    return replace_file(path, pieces{new_bytes}, expected, options);
}

std::string SaveReport::failure(const std::string& subject) const
{
    if (damaged)
        return error + "; " + subject + " may be partly written";
    if (changed)
        return error + "; " + subject + " is left as it is";
    return error + "; " + subject + " is unchanged";
}
