// SPDX-License-Identifier: MIT
#include "datafile/file_rules.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "datafile/fd_io.h"

namespace safeio {

int open_nonblocking(const char* path, int flags, struct stat& info, int dir)
{
    fd_guard fd(::openat(dir, path, flags | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    // Asking the descriptor, not the path, makes info describe the file that was opened even if
    // the name changes meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        return -1;
    if (S_ISREG(info.st_mode)) {
        const int fl = ::fcntl(fd.get(), F_GETFL);
        if (fl >= 0)
            ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd.release();
}

int open_regular(const std::string& path, int flags, struct stat& info, int dir)
{
    fd_guard fd(open_nonblocking(path.c_str(), flags | O_NOFOLLOW, info, dir));
    if (fd.get() < 0)
        return -1;
    // A symlink as the last part of the path has already failed in openat, through O_NOFOLLOW.
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.release();
}

bool take_owner_and_mode(int fd, const struct stat& old, StandIn as)
{
    const bool copy = as == StandIn::backup_copy;
    mode_t mode = old.st_mode & (copy ? 0777 : 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(fd, old.st_uid, old.st_gid);
    struct stat now {};
    // Others' bits replace the group's: 0640 becomes 0600, and 0664 becomes 0644.
    if (copy && ::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
        mode = (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3);
    (void)::fchmod(fd, mode);
    // The results of fchown and fchmod are ignored above because the file itself is read back
    // here.
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid;
}

mode_t current_umask()
{
    // The mask can only be read by setting it, so it is 0 until the next call.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

}  // namespace safeio
