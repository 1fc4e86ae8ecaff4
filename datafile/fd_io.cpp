// SPDX-License-Identifier: MIT
#include "datafile/fd_io.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safeio {

namespace {

constexpr std::size_t block = 64 * 1024;

// A part of a stream being read, in pages of its own that go back to the
// system once it is copied out (freed heap memory would stay the program's).
struct stream_part {
    static constexpr std::size_t size = 4 * 1024 * 1024;
    uint8_t* data;
    std::size_t filled = 0;

    stream_part() : data(static_cast<uint8_t*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        if (data == MAP_FAILED)
            throw std::bad_alloc();
    }
    stream_part(stream_part&& o) noexcept : data(std::exchange(o.data, nullptr)), filled(o.filled) {}
    stream_part(const stream_part&) = delete;
    stream_part& operator=(const stream_part&) = delete;
    ~stream_part()
    {
        if (data)
            ::munmap(data, size);
    }
};

// What a regular file behind `fd` holds from `from` on; nullopt for
// anything else (a pipe, a terminal, a device), whose size nobody knows.
std::optional<std::size_t> regular_size(int fd, off_t from)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::size_t>(std::max<off_t>(info.st_size - from, 0));
}

}  // namespace

fd_guard& fd_guard::operator=(fd_guard&& o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

fd_guard::~fd_guard()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int fd_guard::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool fd_guard::close()
{
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

int open_dir(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory one may write but not read: enough for the *at calls.
    return fd >= 0 || errno != EACCES ? fd : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool read_all(int fd, std::vector<uint8_t>& out, std::size_t limit)
{
    out.clear();
    // A regular file past the limit is refused by its size, before a byte
    // is read; its size is also the first guess at what it holds: one
    // allocation, no doubling.
    const auto size = regular_size(fd, 0);
    if (size && *size > limit) {
        errno = EFBIG;
        return false;
    }
    if (size && *size > 0)
        out.reserve(*size + 1);
    for (;;) {
        if (out.size() > limit) {
            errno = EFBIG;
            return false;
        }
        const std::size_t at = out.size();
        const std::size_t want = out.capacity() > at ? out.capacity() - at : block;
        out.resize(at + want);
        const ssize_t n = ::pread(fd, out.data() + at, want, static_cast<off_t>(at));
        out.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
    }
}

bool read_stream(int fd, std::vector<uint8_t>& out, std::size_t limit)
{
    // Read into parts and joined at the end, each part given back once
    // copied: the most it holds is the input and one part, where one
    // growing buffer holds its old and its doubled copy at once.
    std::vector<stream_part> parts;
    std::size_t total = 0;
    out.clear();
    // Standard input may be a regular file (`< file`): its size from where
    // it stands is known, and refused before a byte is read.
    if (const off_t at = ::lseek(fd, 0, SEEK_CUR); at >= 0)
        if (const auto size = regular_size(fd, at); size && *size > limit) {
            errno = EFBIG;
            return false;
        }
    for (bool end = false; !end;) {
        stream_part& p = parts.emplace_back();
        while (p.filled < stream_part::size) {
            const ssize_t n = ::read(fd, p.data + p.filled, stream_part::size - p.filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0) {
                end = true;
                break;
            }
            p.filled += static_cast<std::size_t>(n);
        }
        total += p.filled;
        if (total > limit) {
            errno = EFBIG;
            return false;
        }
    }
    out.reserve(total);
    for (stream_part& p : parts) {
        out.insert(out.end(), p.data, p.data + p.filled);
        stream_part gone(std::move(p));
    }
    return true;
}

bool holds(int fd, const pieces& p)
{
    std::vector<uint8_t> buf(block);
    off_t at = 0;
    for (const auto& s : p) {
        for (std::size_t done = 0; done < s.size();) {
            const std::size_t want = std::min(block, s.size() - done);
            const ssize_t n = ::pread(fd, buf.data(), want, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !std::equal(buf.begin(), buf.begin() + n, s.begin() + static_cast<std::ptrdiff_t>(done))) {
                if (n >= 0)
                    errno = 0;
                return false;
            }
            done += static_cast<std::size_t>(n);
            at += n;
        }
    }
    uint8_t one = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, &one, 1, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return true;
        if (n > 0)
            errno = 0;
        return false;
    }
}

bool write_all(int fd, const pieces& p, Where where)
{
    const bool at_offset = where == Where::where_it_stands;
    off_t at = 0;
    for (auto bytes : p) {
        while (!bytes.empty()) {
            const ssize_t n = at_offset ? ::write(fd, bytes.data(), bytes.size())
                                        : ::pwrite(fd, bytes.data(), bytes.size(), at);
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
    }
    return true;
}

bool rewrite(int fd, const pieces& p)
{
    return write_all(fd, p) && ::ftruncate(fd, static_cast<off_t>(size_of(p))) == 0 && ::fsync(fd) == 0;
}

void sync_dir(const std::string& dir)
{
    fd_guard d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0)
        sync_dir(d.get());
}

void sync_dir(int dir) { (void)::fsync(dir); }

}  // namespace safeio
