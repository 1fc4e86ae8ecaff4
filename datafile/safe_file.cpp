#include "datafile/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string reason(int err) { return std::strerror(err); }

// Closes the descriptor on every way out.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    ~fd_guard()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    void release() { fd_ = -1; }
    // Closes now, reporting the error that close gives (a late write error on
    // some file systems).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The temporary file a save writes before it is renamed over the target;
// removed again unless the rename has happened.
class temp_file {
public:
    temp_file(const std::string& dir, const std::string& base)
        : path_(dir + "/." + base + ".XXXXXX"), fd_(::mkostemp(path_.data(), O_CLOEXEC)),
          created_(fd_.get() >= 0)
    {
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
    ~temp_file()
    {
        if (created_ && !renamed_)
            ::unlink(path_.c_str());
    }
    bool created() const { return created_; }
    int fd() const { return fd_.get(); }
    bool close() { return fd_.close(); }
    bool rename_to(const std::string& target)
    {
        renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
        return renamed_;
    }

private:
    std::string path_;
    fd_guard fd_;
    bool created_;
    bool renamed_ = false;
};

std::string dir_of(const std::string& p)
{
    const auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string base_of(const std::string& p)
{
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Follows `path` through symlinks to the file that a save must replace; that
// file need not exist yet (a dangling link is saved through).
bool resolve_target(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return true;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) == sizeof buf) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string to(buf, static_cast<std::size_t>(n));
        if (to.starts_with('/') || target.find('/') == std::string::npos)
            target = to;
        else
            target = dir_of(target) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

mode_t current_umask()
{
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Makes the rename itself durable. Best effort: once the rename is done the
// new file is in place, and some file systems refuse fsync on a directory.
void sync_dir(const std::string& dir)
{
    fd_guard d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0)
        ::fsync(d.get());
}


// Reads what `fd` holds from its start.
bool read_all(int fd, std::vector<uint8_t>& out)
{
    out.clear();
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.insert(out.end(), buf, buf + n);
    }
}

// Writes `bytes` from the start of the file behind `fd`, whatever its offset.
bool write_all(int fd, std::span<const uint8_t> bytes)
{
    off_t at = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

// Makes the file behind `fd` hold exactly `bytes`, on disk.
bool rewrite(int fd, std::span<const uint8_t> bytes)
{
    return write_all(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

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
    const int out = fd.get();
    fd.release();
    return out;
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
    const int out = fd.get();
    fd.release();
    return out;
}

// The old file's owner and mode for a new file, as far as the caller may
// and the file system can; true when the new file has them all.
bool take_owner_and_mode(int fd, const struct stat& old, mode_t mode)
{
    // Owner first: a change of owner clears the set-id bits that fchmod restores.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(fd, old.st_uid, old.st_gid);
    (void)::fchmod(fd, mode);
    struct stat now {};
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid;
}

// Errors by which a directory or a file system refuses a rename that a
// rewrite in place may still do without.
bool refused(int err)
{
    return err == EPERM || err == EACCES || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP ||
           err == EBUSY || err == EXDEV;
}

// A second name for the file at `target` in its directory, hidden, for the
// backup to be moved to once the replace is done; empty when no link can be
// made.
std::string link_aside(const std::string& target)
{
    for (int n = 0; n < 100; ++n) {
        const std::string name = dir_of(target) + "/." + base_of(target) + ".bak." + std::to_string(::getpid()) +
                                 "." + std::to_string(n);
        if (::link(target.c_str(), name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Writes `old_bytes` to a temporary file and renames it to `backup`: the
// backup is whole or not there. Keeps the old owner where it may; where the
// group cannot be kept, the group gets no more than others had.
std::optional<std::string> copy_backup(const std::string& target, const std::string& backup,
                                       std::span<const uint8_t> old_bytes, const struct stat& old)
{
    temp_file tmp(dir_of(target), base_of(backup));
    if (!tmp.created() || !write_all(tmp.fd(), old_bytes))
        return reason(errno);
    mode_t mode = old.st_mode & 0777;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(tmp.fd(), old.st_uid, old.st_gid);
    struct stat now {};
    if (::fstat(tmp.fd(), &now) == 0 && now.st_gid != old.st_gid)
        mode = (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3);
    (void)::fchmod(tmp.fd(), mode);
    if (::fsync(tmp.fd()) != 0 || !tmp.close() || !tmp.rename_to(backup))
        return reason(errno);
    return std::nullopt;
}

}  // namespace

std::optional<ReadFailure> read_file(const char* path, std::vector<uint8_t>& out)
{
    out.clear();
    struct stat info {};
    fd_guard fd(open_nonblocking(path, O_RDONLY, info));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT) {
            // A directory that was deleted while in use (the current one,
            // say) still opens, but holds nothing.
            const std::string dir = dir_of(path);
            struct stat d {};
            if (::stat(dir.c_str(), &d) == 0 && d.st_nlink == 0)
                return ReadFailure{false, dir == "." ? "the current directory has been deleted"
                                                     : "its directory has been deleted"};
        }
        return ReadFailure{err == ENOENT, reason(err)};
    }
    if (S_ISDIR(info.st_mode))
        return ReadFailure{false, reason(EISDIR)};
    if (!S_ISREG(info.st_mode))
        return ReadFailure{false, "not a regular file"};
    if (!read_all(fd.get(), out))
        return ReadFailure{false, reason(errno)};
    return std::nullopt;
}

bool load_file(const char* path, std::vector<uint8_t>& out) { return !read_file(path, out); }

std::optional<std::string> save_atomically(const char* path, std::span<const uint8_t> bytes)
{
    std::string target;
    if (!resolve_target(path, target))
        return reason(errno);

    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    const mode_t mode = existed ? (old.st_mode & 07777) : (0666 & ~current_umask());

    temp_file tmp(dir_of(target), base_of(target));
    if (!tmp.created())
        return reason(errno);
    if (!write_all(tmp.fd(), bytes))
        return reason(errno);
    // Owner first: a change of owner clears the set-id bits that fchmod restores.
    if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(tmp.fd(), old.st_uid, old.st_gid);
    if (::fchmod(tmp.fd(), mode) != 0)
        return reason(errno);
    if (::fsync(tmp.fd()) != 0)
        return reason(errno);
    if (!tmp.close())
        return reason(errno);
    if (!tmp.rename_to(target))
        return reason(errno);
    sync_dir(dir_of(target));
    return std::nullopt;
}

std::optional<std::string> write_recovery(const std::string& base, std::span<const uint8_t> bytes,
                                          std::string& written_path)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        fd_guard fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return reason(errno);
        }
        if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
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

SaveReport replace_file(const std::string& path, std::span<const uint8_t> new_bytes,
                        std::optional<std::span<const uint8_t>> expected_old, const ReplaceOptions& options)
{
    SaveReport r;
    const auto fail = [&r](int err) {
        r.error = reason(err);
        return r;
    };
    const auto changed = [&r] {
        r.changed = true;
        r.error = "it changed since it was read";
        return r;
    };
    // What the file holds now is what was read, or nothing when nothing was.
    const auto as_read = [&](bool exists, std::span<const uint8_t> now) {
        if (!expected_old)
            return !exists;
        return exists && std::ranges::equal(now, *expected_old);
    };

    if (!resolve_target(path, r.target))
        return fail(errno);
    const std::string& target = r.target;
    const std::string dir = dir_of(target);

    // A file the caller may not write is not replaced, whatever the
    // directory allows: opening it for writing is the test.
    struct stat old {};
    bool exists = true;
    {
        const int fd = open_regular(target, O_RDWR, old);
        if (fd < 0 && errno != ENOENT)
            return fail(errno);
        exists = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    if (exists != expected_old.has_value())
        return changed();
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~current_umask());
    const bool want_backup = exists && !options.backup_suffix.empty();
    if (want_backup)
        r.backup_path = target + options.backup_suffix;

    std::vector<uint8_t> now;
    // The old bytes differ from the new: a backup is due.
    bool differ = false;
    // Reads the file as it is now through `fd` (open_regular's, -1 with
    // errno set when it failed) into `now`: the report to return when it
    // cannot be read or no longer holds what was read.
    const auto check_now = [&](const fd_guard& fd) -> std::optional<SaveReport> {
        const bool there = fd.get() >= 0;
        if (!there && errno != ENOENT)
            return fail(errno);
        if (there && !read_all(fd.get(), now))
            return fail(errno);
        if (!as_read(there, now))
            return changed();
        differ = there && !std::ranges::equal(now, new_bytes);
        return std::nullopt;
    };
    bool backup_done = false;
    const auto copy_as_backup = [&] {
        if (!want_backup || !differ || backup_done)
            return;
        backup_done = true;
        if (const auto why = copy_backup(target, r.backup_path, now, old)) {
            r.backup = SaveReport::Backup::failed;
            r.backup_error = *why;
        } else {
            r.backup = SaveReport::Backup::made;
        }
    };

    {
        temp_file tmp(dir, base_of(target));
        if (!tmp.created() && !exists)
            return fail(errno);
        // Where the directory takes no new file, or the new file cannot get
        // the old one's owner or mode, the file is rewritten in place.
        bool keeps = false;
        if (tmp.created()) {
            if (!write_all(tmp.fd(), new_bytes))
                return fail(errno);
            if (exists) {
                keeps = take_owner_and_mode(tmp.fd(), old, mode);
            } else {
                (void)::fchmod(tmp.fd(), mode);
                keeps = true;
            }
        }
        if (keeps) {
            if (::fsync(tmp.fd()) != 0 || !tmp.close())
                return fail(errno);

            // Just before the replace: the file still holds what was read.
            {
                struct stat info {};
                const fd_guard fd(open_regular(target, O_RDONLY, info));
                if (auto stop = check_now(fd))
                    return *stop;
            }

            std::string aside;
            if (want_backup && differ) {
                aside = link_aside(target);
                if (aside.empty())
                    copy_as_backup();
            }
            if (tmp.rename_to(target)) {
                sync_dir(dir);
                if (!aside.empty()) {
                    if (::rename(aside.c_str(), r.backup_path.c_str()) == 0) {
                        r.backup = SaveReport::Backup::made;
                    } else {
                        r.backup = SaveReport::Backup::failed;
                        r.backup_error = reason(errno);
                        ::unlink(aside.c_str());
                    }
                }
                r.ok = true;
                return r;
            }
            const int err = errno;
            if (!aside.empty())
                ::unlink(aside.c_str());
            if (!exists || !refused(err))
                return fail(err);
        }
    }

    // Rewrite in place.
    r.in_place = true;
    struct stat info {};
    fd_guard fd(open_regular(target, O_RDWR, info));
    if (auto stop = check_now(fd))
        return *stop;
    old = info;

    std::string kept;
    const bool have_recovery =
        !write_recovery(options.recovery.empty() ? path + ".save" : options.recovery, new_bytes, kept);
    copy_as_backup();
    if (!rewrite(fd.get(), new_bytes)) {
        r.error = reason(errno);
        r.damaged = !rewrite(fd.get(), now);
        if (have_recovery)
            r.recovery = kept;
        return r;
    }
    if (have_recovery)
        ::unlink(kept.c_str());
    r.ok = true;
    return r;
}

std::string SaveReport::failure(const std::string& subject) const
{
    if (damaged)
        return error + "; " + subject + " may be partly written";
    if (changed)
        return error + "; " + subject + " is left as it is";
    return error + "; " + subject + " is unchanged";
}
