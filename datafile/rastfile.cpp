#include "datafile/rastfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/records.h"
#include "core/state.h"

namespace {

// The loader's input stream, over an image of the file in memory. It keeps
// the semantics of the stdio stream the format was written against, since the
// loader's look-ahead and its handling of short files depend on them.
class instream {
public:
    explicit instream(std::span<const uint8_t> file) : file_(file) {}

    // fread: copies what is left, up to n bytes; the rest of dst stays as it was.
    void read(uint8_t* dst, std::size_t n)
    {
        const std::size_t k = std::min(n, left());
        std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(pos_), k, dst);
        pos_ += k;
    }

    // fread into a scratch buffer that is thrown away.
    void drop(std::size_t n) { pos_ += std::min(n, left()); }

    // fgetc stored into a byte: EOF (-1) becomes 255. A read at EOF does not move.
    uint8_t get() { return left() > 0 ? file_[pos_++] : 255; }

    // fseek(SEEK_CUR): may go beyond the end; a place before the start is
    // refused and the position stays.
    void seek(long d)
    {
        if (d >= 0 || pos_ >= static_cast<std::size_t>(-d))
            pos_ += static_cast<std::size_t>(d);
    }

    std::span<const uint8_t> rest() const { return file_.subspan(file_.size() - left()); }

private:
    std::size_t left() const { return pos_ < file_.size() ? file_.size() - pos_ : 0; }

    std::span<const uint8_t> file_;
    std::size_t pos_ = 0;
};

// A name set by a repair; the bytes after it are zero, as hw[14] must be.
void set_name(systems& s, const char* name)
{
    s.hw = {};
    std::copy_n(name, std::strlen(name), s.hw.begin());
}

// The name that follows a name-length byte L other than 0: L + 1 bytes, none
// for L = 255. Lengths 14..254 have no place in the format; their bytes are
// consumed so that the rest of the file stays aligned, and the first 14 kept.
void read_name(instream& fin, systems& s, uint8_t L)
{
    if (L == 255)
        return;
    const std::size_t n = std::size_t{L} + 1;
    const std::size_t kept = std::min<std::size_t>(n, s.hw.size() - 1);
    fin.read(s.hw.data(), kept);
    fin.drop(n - kept);
}

// Resize and copy rather than insert: g++ 12 at -O2 takes the inlined insert
// for an overflow of the reserved buffer and warns (-Wstringop-overflow).
void put(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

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
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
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

void decode(std::span<const uint8_t> file)
{
    sys = {};
    a1 = {};
    a2 = {};
    a3 = {};
    tail.clear();
    ft = 0;
    ln = 0;
    test = 0;
    cl = 0;

    instream fin(file);
    fin.read(a1.data(), a1_len);
    for (count = 0; count < 42; ++count) {
        if (count == 21)
            fin.read(a2.data(), a2_len);
        systems& s = sys[count];
        const uint8_t L = fin.get();
        ln = static_cast<int8_t>(L + 1);
        if (ln == 1) {
            // Look at the second byte after L without consuming anything; in a
            // sound record it is the first parameter byte, never 255.
            fin.seek(1);
            test = fin.get();
            fin.seek(-2);
            if (test == 255) {
                // BOOSTERS repair: a damaged record whose name field is 9 bytes.
                fin.drop(9);
                set_name(s, "BOOSTERS");
                ft = 1;
            } else {
                fin.read(s.hw.data(), 1);
                s.hw[1] = 0;
            }
        } else {
            read_name(fin, s, L);
            if (ft == 1 && count == 10) {
                // APOLLO repair: the record after a BOOSTERS one holds 4 stray bytes.
                fin.drop(4);
                set_name(s, "APOLLO");
            }
        }
        cl = ct[layout_row(count)];
        fin.read(s.parms.data(), static_cast<std::size_t>(cl));
    }
    fin.read(a3.data(), a3_len);
    const auto rest = fin.rest();
    tail.assign(rest.begin(), rest.end());
}

std::vector<uint8_t> encode()
{
    std::vector<uint8_t> out;
    out.reserve(2717 + tail.size());
    put(out, std::span(a1).first(a1_len));
    for (count = 0; count < 42; ++count) {
        if (count == 21)
            put(out, std::span(a2).first(a2_len));
        systems& s = sys[count];
        // hw[14] is always zero, so no name is longer than 14.
        for (y8 = 0; y8 < 14 && s.hw[static_cast<std::size_t>(y8)] != 0; ++y8) {
        }
        cost = static_cast<int8_t>(y8 - 1);  // 255 in the file for an empty name
        out.push_back(static_cast<uint8_t>(cost));
        put(out, std::span(s.hw).first(static_cast<std::size_t>(y8)));
        // The first parameter byte repeats the name length.
        s.parms[0] = static_cast<uint8_t>(cost - 18);
        cl = ct[layout_row(count)];
        put(out, std::span(s.parms).first(static_cast<std::size_t>(cl)));
    }
    put(out, std::span(a3).first(a3_len));
    put(out, tail);
    return out;
}

bool load_file(const char* path, std::vector<uint8_t>& out)
{
    out.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd_guard fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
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

void rastin()
{
    std::vector<uint8_t> file;
    if (!load_file("RAST.DAT", file)) {
        std::fputs("FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY ", stderr);
        std::exit(255);
    }
    decode(file);
}

void rastout()
{
    const std::vector<uint8_t> file = encode();
    if (const auto why = save_atomically("RAST.DAT", file)) {
        std::fprintf(stderr, "rastedit: cannot save RAST.DAT: %s\n", why->c_str());
        std::exit(1);
    }
}
