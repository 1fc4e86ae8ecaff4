// SPDX-License-Identifier: MIT
// replace_file (replace_file.h): the replace that never overwrites what it
// did not read, as states and transitions over one struct, with its save
// lock and its backup.
#include "datafile/replace_file.h"

#include <cerrno>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/fd_io.h"
#include "datafile/file_rules.h"
#include "datafile/resolve.h"
#include "datafile/safe_file.h"
#include "datafile/temp_file.h"

namespace safeio {

namespace {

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

// A second name for the file `base` in the directory `dir`, hidden, for
// the backup to be moved to once the replace is done; empty when no link can
// be made. Removed again on every way out, a signal's included.
temp_name link_aside(int dir, const std::string& base)
{
    for (int n = 0; n < 100; ++n) {
        temp_name aside = temp_name::link(dir, base, "." + base + ".bak." + std::to_string(::getpid()) + "." +
                                                         std::to_string(n));
        if (!aside.empty() || errno != EEXIST)
            return aside;
    }
    errno = EEXIST;
    return {};
}

// Writes `old_bytes` to a temporary file and renames it to `backup` (in the
// directory `dir`): the backup is whole or not there.
std::optional<std::string> copy_backup(int dir, const std::string& backup, const pieces& old_bytes,
                                       const struct stat& old)
{
    temp_file tmp(dir, base_of(backup));
    if (!tmp.created() || !write_all(tmp.fd(), old_bytes))
        return reason(errno);
    (void)take_owner_and_mode(tmp.fd(), old, StandIn::backup_copy);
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
//
// Every name in the directory is made, renamed and removed through its
// descriptor, opened at `probed`: a directory renamed meanwhile is the one
// saved in, and keeps nothing behind. The temporary file and the hidden name
// are temp_names, so a signal that ends the program removes them too.

struct save_job {
    save_job(const pieces& b, const std::optional<pieces>& e, const ReplaceOptions& o, std::string base, SaveReport& rep)
        : bytes(b), expected(e), options(o), recovery_base(std::move(base)), r(rep)
    {
    }
    save_job(const save_job&) = delete;
    save_job& operator=(const save_job&) = delete;
    const pieces& bytes;
    const std::optional<pieces>& expected;
    const ReplaceOptions& options;
    std::string recovery_base;
    SaveReport& r;

    fd_guard dir;      // the target's directory, from `probed` to `done`
    std::string base;  // the target's name in it
    std::string backup;  // the backup's name in it
    fd_guard file;  // the target, open for writing; locked once verified
    struct stat old {};
    bool exists = false;
    bool differ = false;  // the old bytes differ from the new: a backup is due
    bool backup_done = false;
    std::unique_ptr<temp_file> tmp;
    // The file is to be rewritten in place: no temporary file could stand
    // in for it (stage), or the directory refused the rename (rename_over).
    bool in_place_due = false;
    // A save cut short (out of memory, a signal) between the hidden name
    // and its rename leaves no hidden name.
    temp_name aside;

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
    j.dir = fd_guard(open_dir(dir_of(j.r.target)));
    if (j.dir.get() < 0)
        return errno == ENOENT && j.expected ? changed(j) : fail(j, errno);
    j.base = base_of(j.r.target);
    j.file = fd_guard(open_regular(j.base, O_RDWR, j.old, j.dir.get()));
    if (j.file.get() < 0 && errno != ENOENT)
        return fail(j, errno);
    j.exists = j.file.get() >= 0;
    if (j.exists != j.expected.has_value())
        return changed(j);
    if (j.exists) {
        j.differ = !equal(*j.expected, j.bytes);
        if (!j.options.backup_suffix.empty()) {
            j.r.backup_path = j.r.target + j.options.backup_suffix;
            j.backup = j.base + j.options.backup_suffix;
        }
    }
    return std::nullopt;
}

// `in_place_due` when no temporary file could be given the target's owner
// and mode, or the directory takes none.
stop stage(save_job& j)
{
    j.tmp = std::make_unique<temp_file>(j.dir.get(), j.base);
    if (!j.tmp->created()) {
        if (!j.exists)
            return fail(j, errno);
        j.tmp.reset();
        j.in_place_due = true;
        return std::nullopt;
    }
    if (!write_all(j.tmp->fd(), j.bytes))
        return fail(j, errno);
    if (j.exists) {
        if (!take_owner_and_mode(j.tmp->fd(), j.old, StandIn::new_file)) {
            j.tmp.reset();
            j.in_place_due = true;
            return std::nullopt;
        }
    } else {
        (void)::fchmod(j.tmp->fd(), 0666 & ~current_umask());
    }
    if (::fsync(j.tmp->fd()) != 0 || !j.tmp->close())
        return fail(j, errno);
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
        if (::fstatat(j.dir.get(), j.base.c_str(), &named, 0) != 0) {
            if (errno == ENOENT)
                return changed(j);
            return fail(j, errno);
        }
        if (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            break;
        j.file = fd_guard(open_regular(j.base, O_RDWR, j.old, j.dir.get()));
        if (j.file.get() < 0)
            return errno == ENOENT ? changed(j) : fail(j, errno);
    }
    if (!holds(j.file.get(), *j.expected))
        return errno == 0 ? changed(j) : fail(j, errno);
    (void)::fstat(j.file.get(), &j.old);
    return std::nullopt;
}

void copy_as_backup(save_job& j)
{
    if (!j.want_backup() || j.backup_done)
        return;
    j.backup_done = true;
    if (const auto why = copy_backup(j.dir.get(), j.backup, *j.expected, j.old)) {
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
    j.aside = link_aside(j.dir.get(), j.base);
    if (j.aside.empty())
        copy_as_backup(j);
}

// `in_place_due` when the directory refused the rename.
stop rename_over(save_job& j)
{
    bool named = false;
    if (j.exists) {
        named = j.tmp->rename_to(j.base);
    } else {
        named = j.tmp->link_to(j.base);
        if (!named && errno == EEXIST)
            return changed(j);
        struct stat there {};
        if (!named && refused(errno) && ::fstatat(j.dir.get(), j.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            named = j.tmp->rename_to(j.base);
    }
    if (named)
        return std::nullopt;
    const int err = errno;
    j.aside.remove();
    if (!j.exists || !refused(err))
        return fail(j, err);
    j.in_place_due = true;
    return std::nullopt;
}

stop rewrite_in_place(save_job& j)
{
    j.r.in_place = true;
    std::string kept;
    const bool have_recovery = !write_recovery(j.recovery_base, j.bytes, kept);
    copy_as_backup(j);
    if (!rewrite(j.file.get(), j.bytes)) {
        j.r.error = reason(errno);
        j.r.damaged = !rewrite(j.file.get(), *j.expected);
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
        if (j.aside.rename_to(j.backup)) {
            j.r.backup = SaveReport::Backup::made;
        } else {
            j.r.backup = SaveReport::Backup::failed;
            j.r.backup_error = reason(errno);
        }
        j.aside.remove();
    }
    if (!j.r.in_place)
        sync_dir(j.dir.get());
    j.r.ok = true;
}

SaveReport run(save_job& j, const std::string& path)
{
    if (auto s = probe(j, path))
        return *s;
    if (auto s = stage(j))
        return *s;
    if (auto s = verify(j))
        return *s;
    if (!j.in_place_due) {
        set_aside(j);
        if (auto s = rename_over(j))
            return *s;
    }
    if (j.in_place_due)
        if (auto s = rewrite_in_place(j))
            return *s;
    finish(j);
    return j.r;
}

}  // namespace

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

}  // namespace safeio
