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

bool write_all(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable. Best effort: once the rename is done the
// new file is in place, and some file systems refuse fsync on a directory.
void sync_dir(const std::string& dir)
{
    fd_guard d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0)
        ::fsync(d.get());
}

}  // namespace



bool load_file(const char* path, std::vector<uint8_t>& out)
{
    out.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd_guard fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.insert(out.end(), buf, buf + n);
    }
}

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

