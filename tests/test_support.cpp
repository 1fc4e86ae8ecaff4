// SPDX-License-Identifier: MIT
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "datafile/format.h"

namespace testsupport {

temp_dir::temp_dir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the name
    // is stored only after the call.
    std::string tmpl = (fs::temp_directory_path() / "rastdf.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
}

temp_dir::~temp_dir()
{
    // A test may have taken write permission from the directory, which would stop the removal of
    // its entries, so the owner's rights come back first. The error_code overloads keep a failure
    // from throwing out of the destructor.
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file; a test that
    // must tell them apart has to check for existence itself.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::string& path)
{
    // Through operator<<, which turns a failed read into a stream state: a
    // file of /proc whose process ends meanwhile fails the read with ESRCH,
    // which a file stream's buffer throws as an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> list_dir(const fs::path& dir)
{
    // Names only, without the directory part and without descending into subdirectories. The set
    // sorts them, so comparisons do not depend on the order in which the file system lists them.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

struct stat stat_of(const std::string& path)
{
    // lstat describes a symbolic link itself and not its target. On failure every field is zero,
    // so a missing file shows as mode 0.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        info = {};
    return info;
}

bool become_user()
{
    if (::geteuid() != 0)
        return true;
    // Groups and group ids go first, since giving up user id 0 takes away the right to change
    // them. Setting the real, effective and saved ids together leaves no way back, so as root this
    // belongs in a forked child.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0)
        return false;
    // Dumpable again, so that a sanitizer's leak check still works at exit.
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}

// Takes over both descriptors and the child: it closes the pipes and reaps pid on every path. Both
// pipes are drained together, so a child that fills one while the other is silent does not block.
collected collect(pid_t pid, int out_fd, int err_fd, std::chrono::milliseconds limit)
{
    collected r;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        // The time left is worked out anew on each pass, so a child that keeps writing a little
        // cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // Any event bit counts, not just POLLIN: when the writers are gone, poll may report
            // only a hang-up, and the read then returns 0 to mark the end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the closed pipe drops out while the other
                // is still served.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    // The kill has to come before the wait, or a hanging child would hold waitpid past the limit.
    if (r.timed_out)
        ::kill(pid, SIGKILL);
    while (::waitpid(pid, &r.wait_status, 0) < 0 && errno == EINTR) {
    }
    return r;
}

run_result run_forked(const std::function<void()>& child, std::chrono::milliseconds limit)
{
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    // Text still buffered here would be copied into the child by fork and written a second time by
    // its own flush.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        child();
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends had to be closed before this; while one stays open, the pipes never
    // report their end and collect would run until its limit.
    collected c = collect(pid, out[0], err[0], limit);
    run_result r;
    r.timed_out = c.timed_out;
    r.out = std::move(c.out);
    r.err = std::move(c.err);
    // An exit code is kept as it is and a signal becomes its negative number, so a child killed by
    // SIGKILL gives -9.
    r.status = WIFEXITED(c.wait_status) ? WEXITSTATUS(c.wait_status) : -WTERMSIG(c.wait_status);
    return r;
}

run_result run_binary(const std::string& bin, const std::string& cwd, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit)
{
    return run_forked(
        [&] {
            // 120 for a failed chdir and 121 for a failed exec tell a start that went wrong from
            // the program's own result. As the directory changes first, a relative bin is looked
            // up from cwd.
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(120);
            std::vector<char*> argv{const_cast<char*>(bin.c_str())};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(bin.c_str(), argv.data());
            ::_exit(121);
        },
        limit);
}

namespace {

// /proc/<pid>/<name> whole; empty once the process is gone.
std::string proc_file(pid_t pid, const char* name) { return read_text("/proc/" + std::to_string(pid) + "/" + name); }

// The system calls in which a terminal program waits for its next key:
// read, poll, select, pselect6 and ppoll, by number.
#if defined(__x86_64__)
constexpr long input_waits[] = {0, 7, 23, 270, 271};
#else  // the generic numbering (aarch64, riscv64, ...), which has no poll or select
constexpr long input_waits[] = {63, 72, 73};
#endif

}  // namespace

char process_state(pid_t pid)
{
    const std::string stat = proc_file(pid, "stat");
    // The command name stands in parentheses and may itself contain spaces or a closing one, so
    // the last parenthesis counts. In "42 (a) b) S 1" the state is two characters after it: S.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

bool waits_for_input(pid_t pid)
{
    if (process_state(pid) != 'S')
        return false;
    // "running" while it runs; else the number of the call it sleeps in.
    const std::string call = proc_file(pid, "syscall");
    char* end = nullptr;
    const long nr = std::strtol(call.c_str(), &end, 10);
    // The end pointer matters because strtol returns 0 for "running" or an empty file, and 0 is
    // the number of read on x86-64: without it a running process would seem to wait for input.
    return end != call.c_str() && std::find(std::begin(input_waits), std::end(input_waits), nr) != std::end(input_waits);
}

uint64_t bytes_read(pid_t pid)
{
    const std::string io = proc_file(pid, "io");
    const std::size_t at = io.find("rchar:");
    return at == std::string::npos ? 0 : std::strtoull(io.c_str() + at + 6, nullptr, 10);
}

// Parent and child both keep the slave open, so the master does not see a hang-up merely because
// the child ended. The child needs setsid first, since only a session leader without a terminal
// can take this one as its controlling terminal. A callback that returns ends the child with 127.
pty_child spawn_on_pty(int cols, int rows, const std::function<void(int slave)>& in_child)
{
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    pty_child c;
    if (::openpty(&c.master, &c.slave, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("no pseudo-terminal");
    c.pid = ::fork();
    if (c.pid < 0) {
        ::close(c.master);
        ::close(c.slave);
        throw std::runtime_error("fork failed");
    }
    if (c.pid == 0) {
        ::close(c.master);
        ::setsid();
        ::ioctl(c.slave, TIOCSCTTY, 0);
        in_child(c.slave);
        ::_exit(127);
    }
    return c;
}

// True means that nothing came for the whole quiet time; false means an error or the end of the
// terminal. Each piece of output starts the wait again, so steady output keeps the call going.
// What was read stays in out either way.
bool read_until_quiet(int master, std::chrono::microseconds quiet, std::string& out)
{
    pollfd p{master, POLLIN, 0};
    const timespec ts{static_cast<time_t>(quiet.count() / 1000000), static_cast<long>(quiet.count() % 1000000) * 1000};
    for (;;) {
        const int n = ::ppoll(&p, 1, &ts, nullptr);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        char buf[4096];
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got <= 0)
            return false;
        out.append(buf, static_cast<std::size_t>(got));
    }
}

std::size_t fill_output(int master)
{
    // Opening the slave by name gives a separate open file, so O_NONBLOCK does not affect the
    // descriptor the child uses. O_NOCTTY keeps the terminal from becoming the caller's own.
    const int fd = ::open(::ptsname(master), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const std::string block(4096, 'x');
    std::size_t filled = 0;
    for (;;) {
        std::size_t round = 0;
        for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
            round += static_cast<std::size_t>(n);
        filled += round;
        // The kernel moves written data on towards the master with a delay, so one refused write
        // does not prove the buffers full. Only a round that adds nothing after the pause, once
        // something has been written, ends the loop.
        if (round == 0 && filled > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return filled;
}

std::string name_of(const systems& s)
{
    std::string n;
    for (auto b : s.hw) {
        if (b == 0)
            break;
        n += static_cast<char>(b);
    }
    return n;
}

std::string name_of(int index) { return name_of(sys[static_cast<std::size_t>(index)]); }

void set_name(systems& s, const std::string& name)
{
    // Clearing first removes the tail of a longer old name, and the copy stops at 14 bytes.
    s.hw = {};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 14), s.hw.begin());
}

void set_name(int index, const std::string& name) { set_name(sys[static_cast<std::size_t>(index)], name); }

std::size_t record_offset(std::size_t i)
{
    std::size_t at = a1_len;
    // The loop includes i itself so that the second block of a2_len bytes, which stands before
    // record 21, is counted for record 21 too; its own size is not. Each earlier record takes a
    // length byte, its name and its parameter block. The names come from sys as it is now, so
    // renaming an earlier record moves the result.
    for (std::size_t k = 0; k <= i; ++k) {
        if (k == 21)
            at += a2_len;
        if (k < i)
            at += 1 + name_of(sys[k]).size() + static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(k))]);
    }
    return at;
}

std::string padded(std::string s, std::size_t width)
{
    // resize also shortens: a string longer than width loses its end.
    s.resize(width, ' ');
    return s;
}

std::vector<int16_t> repeat(int16_t key, int n, std::vector<int16_t> before)
{
    // The repeated keys go after those in before: repeat(key_up, 2, {key_down}) is Down, Up, Up. n
    // must not be negative, as the cast would make it a huge count.
    before.insert(before.end(), static_cast<std::size_t>(n), key);
    return before;
}

std::vector<std::string> repeat(const std::string& key, int n, std::vector<std::string> before)
{
    before.insert(before.end(), static_cast<std::size_t>(n), key);
    return before;
}

}  // namespace testsupport
