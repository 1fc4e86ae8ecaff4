// SPDX-License-Identifier: MIT
#include "datafile/resolve.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace safeio {

const char* const foreign_symlink_reason =
    "a symlink that another user owns in a shared directory (sticky, writable by all): not followed";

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

namespace {

// The descriptor a path names by the kernel's own names for this process's
// descriptors; -1 for any other path.
int descriptor_named(const std::string& p)
{
    if (p == "/dev/stdin")
        return 0;
    if (p == "/dev/stdout")
        return 1;
    if (p == "/dev/stderr")
        return 2;
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                     std::string("/proc/thread-self/fd/"), self}) {
        if (!p.starts_with(prefix) || p.size() == prefix.size() || p.size() > prefix.size() + 9)
            continue;
        int fd = 0;
        for (std::size_t i = prefix.size(); i < p.size(); ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            fd = fd * 10 + (p[i] - '0');
        }
        return fd;
    }
    return -1;
}

// Whether the rule lets this process follow the symlink `link` (lstat'ed
// into `info`).
bool may_follow(const std::string& link, const struct stat& info)
{
    struct stat dir {};
    if (::stat(dir_of(link).c_str(), &dir) != 0)
        return true;  // the link's own lookup reports what is wrong
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || info.st_uid == ::geteuid() || info.st_uid == dir.st_uid;
}

// Whether the symlink `link` is one of /proc's, which name what they stand
// for rather than a path (/dev/fd/N leads there too).
bool in_proc(const std::string& link)
{
    struct statfs fs {};
    return ::statfs(dir_of(link).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

std::optional<std::string> resolve_path(const std::string& path, resolved_path& out)
{
    out = {};
    out.target = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (out.own_fd < 0)
            out.own_fd = descriptor_named(out.target);
        struct stat link {};
        if (::lstat(out.target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return std::nullopt;
        if (!may_follow(out.target, link))
            return foreign_symlink_reason;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(out.target.c_str(), buf, sizeof buf);
        if (n < 0)
            return std::strerror(errno);
        if (static_cast<std::size_t>(n) == sizeof buf)
            return std::strerror(ENAMETOOLONG);
        const std::string to(buf, static_cast<std::size_t>(n));
        if (in_proc(out.target)) {
            // A /proc link names what it stands for: a path only when that
            // path still leads to the same file ("pipe:[...]", a deleted
            // file, a socket do not).
            struct stat there {}, via {};
            if (!to.starts_with('/') || ::stat(to.c_str(), &there) != 0 || ::stat(out.target.c_str(), &via) != 0 ||
                there.st_dev != via.st_dev || there.st_ino != via.st_ino) {
                out.through_proc = true;
                return std::nullopt;
            }
        }
        if (to.starts_with('/') || out.target.find('/') == std::string::npos)
            out.target = to;
        else
            out.target = dir_of(out.target) + "/" + to;
    }
    return std::strerror(ELOOP);
}

}  // namespace safeio
