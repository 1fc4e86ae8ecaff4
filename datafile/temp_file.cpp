// SPDX-License-Identifier: MIT
#include "datafile/temp_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <climits>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safeio {

namespace {

// The names alive now, for remove_temp_files. A save holds at most a few at
// once (the new file, a backup copy, the backup's hidden name); a temp_name
// that finds no free slot is simply not removed by a signal. A slot is
// claimed, filled, then made live, so that the handler never reads one half
// written.
struct watched {
    enum : int { free_slot, filling, live };
    std::atomic<int> state{free_slot};
    int dir = -1;
    char name[NAME_MAX + 1] = {};
};
std::array<watched, 32> slots;

int take_slot(int dir, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;  // no such name can be made either
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int none = watched::free_slot;
        if (!slots[i].state.compare_exchange_strong(none, watched::filling))
            continue;
        slots[i].dir = dir;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(watched::live);
        return static_cast<int>(i);
    }
    return -1;
}

void free_slot(int& slot)
{
    if (slot >= 0)
        slots[static_cast<std::size_t>(slot)].state.store(watched::free_slot);
    slot = -1;
}

// Six letters for a temporary name, as mkstemp's XXXXXX.
std::string six_letters()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): any six letters will do, the name is
        // taken with O_EXCL and tried again when it exists.
        static std::atomic<uint64_t> count{0};
        uint64_t x = static_cast<uint64_t>(::getpid()) * 0x9e3779b97f4a7c15u + count++ +
                     static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(x);
            x = (x >> 8) | (x << 56);
        }
    }
    std::string s;
    for (const uint8_t b : bytes)
        s += letters[b % (sizeof letters - 1)];
    return s;
}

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

}  // namespace

std::size_t size_of(const pieces& p)
{
    std::size_t n = 0;
    for (const auto& s : p)
        n += s.size();
    return n;
}

std::optional<std::size_t> first_difference(const pieces& a, const pieces& b)
{
    std::size_t i = 0, j = 0, at_a = 0, at_b = 0, done = 0;
    for (;;) {
        while (i < a.size() && at_a == a[i].size()) {
            ++i;
            at_a = 0;
        }
        while (j < b.size() && at_b == b[j].size()) {
            ++j;
            at_b = 0;
        }
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size() ? std::nullopt : std::optional<std::size_t>(done);
        const std::size_t n = std::min(a[i].size() - at_a, b[j].size() - at_b);
        const auto x = a[i].subspan(at_a, n), y = b[j].subspan(at_b, n);
        const auto m = std::mismatch(x.begin(), x.end(), y.begin());
        if (m.first != x.end())
            return done + static_cast<std::size_t>(m.first - x.begin());
        at_a += n;
        at_b += n;
        done += n;
    }
}

bool equal(const pieces& a, const pieces& b) { return size_of(a) == size_of(b) && !first_difference(a, b); }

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

temp_name::temp_name(temp_name&& o) noexcept
    : dir_(std::move(o.dir_)), name_(std::move(o.name_)), slot_(std::exchange(o.slot_, -1))
{
    o.name_.clear();
}

temp_name& temp_name::operator=(temp_name&& o) noexcept
{
    if (this != &o) {
        remove();
        dir_ = std::move(o.dir_);
        name_ = std::move(o.name_);
        o.name_.clear();
        slot_ = std::exchange(o.slot_, -1);
    }
    return *this;
}

bool temp_name::watch(int dir, std::string name)
{
    dir_ = fd_guard(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (dir_.get() < 0)
        return false;
    slot_ = take_slot(dir_.get(), name);
    name_ = std::move(name);
    return true;
}

void temp_name::unwatch()
{
    const int err = errno;
    free_slot(slot_);
    name_.clear();
    dir_ = fd_guard();
    errno = err;
}

temp_name temp_name::link(int dir, const std::string& existing, const std::string& name)
{
    temp_name t;
    if (!t.watch(dir, name))
        return t;
    if (::linkat(t.dir(), existing.c_str(), t.dir(), name.c_str(), 0) != 0)
        t.unwatch();
    return t;
}

bool temp_name::rename_to(const std::string& target)
{
    if (::renameat(dir(), name_.c_str(), dir(), target.c_str()) != 0)
        return false;
    // Where `target` already was a link of the same file, rename(2) does
    // nothing and this name would stay: it goes either way.
    remove();
    return true;
}

bool temp_name::link_to(const std::string& target)
{
    if (::linkat(dir(), name_.c_str(), dir(), target.c_str(), 0) != 0)
        return false;
    remove();
    return true;
}

void temp_name::remove()
{
    if (name_.empty())
        return;
    ::unlinkat(dir(), name_.c_str(), 0);
    unwatch();
}

temp_file::temp_file(int dir, const std::string& base)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (!name_.watch(dir, "." + base + "." + six_letters()))
            return;
        fd_ = fd_guard(::openat(name_.dir(), name_.name().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd_.get() >= 0)
            return;
        name_.unwatch();
        if (errno != EEXIST)
            return;
    }
}

void remove_temp_files()
{
    for (auto& s : slots)
        if (s.state.load() == watched::live)
            ::unlinkat(s.dir, s.name, 0);
}

namespace {

void remove_and_end(int sig)
{
    remove_temp_files();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void remove_temp_files_on(std::initializer_list<int> signals)
{
    struct sigaction sa {};
    sa.sa_handler = remove_and_end;
    sigemptyset(&sa.sa_mask);
    for (const int s : signals)
        sigaddset(&sa.sa_mask, s);
    for (const int s : signals)
        ::sigaction(s, &sa, nullptr);
}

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

bool write_all(int fd, const pieces& p, bool at_offset)
{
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

mode_t current_umask()
{
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

}  // namespace safeio
