/*
 * Starts a program on a pseudo-terminal and works out from /proc when it is blocked waiting for a
 * key. Sending bytes first notes how often the program has slept; the idle wait then drains output
 * and polls until that count has risen, no input is left unread and the program sleeps in an input
 * call. Either wait may reap the child and record its end, which later calls and the destructor
 * rely on. Memory and CPU figures must be read while the child still runs.
 */
#include "bench/pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/test_support.h"

namespace bench {

namespace {

// System calls in which a terminal program waits for its next key (x86-64
// and generic numbering): read, poll, select, pselect6, ppoll.
bool is_input_wait(long nr)
{
#if defined(__x86_64__)
    return nr == 0 || nr == 7 || nr == 23 || nr == 270 || nr == 271;
#elif defined(__aarch64__)
    return nr == 63 || nr == 72 || nr == 73;
#else
    (void)nr;
    // Here the call number decides nothing, so the other tests in waiting_for_key stand alone.
    return true;
#endif
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number after `key` (as "VmHWM:") in /proc/<pid>/status; -1 when absent.
long status_field(pid_t pid, std::string_view key)
{
    std::istringstream s(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // Matching at the line start keeps "voluntary_ctxt_switches:" from also finding the
    // nonvoluntary line. strtol skips the blanks after the key and stops before a unit such as kB.
    while (std::getline(s, line))
        if (line.starts_with(key))
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::string& dir, int cols, int rows,
                       const std::string& term, const std::vector<std::string>& env)
{
    // putenv keeps the pointer it is given, so the child needs writable strings that live until
    // execv.
    std::vector<std::string> vars = env;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    started_ = Clock::now();
    const testsupport::pty_child child = testsupport::spawn_on_pty(cols, rows, [&](int slave) {
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2)
            ::close(slave);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("TERM", term.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // Either variable could make curses use a size other than the pty's.
        unsetenv("COLUMNS");
        unsetenv("LINES");
        for (auto& v : vars)
            putenv(v.data());
        execv(args[0], args.data());
        _exit(127);
    });
    pid_ = child.pid;
    master_ = child.master;
    slave_ = child.slave;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
}

void PtySession::drain(int wait_us)
{
    testsupport::read_until_quiet(master_, std::chrono::microseconds(wait_us), out_);
}

long PtySession::sleeps() const
{
    // A vanished process gives -1, which is never above the count noted at send, so it does not
    // pass as waiting. That count also starts at -1, so the first wait works before anything is
    // sent.
    return status_field(pid_, "voluntary_ctxt_switches:");
}

bool PtySession::waiting_for_key() const
{
    // Bytes written to the master reach the program's side of the pty a
    // little later: until then it still sits in the read it was in before
    // they were sent. Only a new sleep shows that it has woken up for them.
    if (sleeps() <= sleeps_at_send_)
        return false;
    int unread = 0;
    if (ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0)
        return false;
    if (testsupport::process_state(pid_) != 'S')
        return false;
    const std::string sc = slurp("/proc/" + std::to_string(pid_) + "/syscall");
    if (sc.empty() || sc.compare(0, 7, "running") == 0)
        return false;
    // The end pointer tells a real 0, which is read on x86-64, from text without a number.
    char* end = nullptr;
    const long nr = std::strtol(sc.c_str(), &end, 10);
    return end != sc.c_str() && is_input_wait(nr);
}

bool PtySession::wait_idle(std::chrono::milliseconds limit) { return wait_idle_after({}, limit); }

bool PtySession::wait_idle_after(std::string_view text, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Draining on every turn keeps a full pty buffer from blocking the program in a write.
        drain(100);
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            exited_at_ = Clock::now();
            return false;
        }
        // The search covers all output since the start, so text from an earlier screen also
        // matches.
        if (!text.empty() && out_.find(text) == std::string::npos)
            continue;
        if (waiting_for_key()) {
            // Taken before the settling drain, so that delay stays out of the measured time; if
            // the second check fails, a later turn overwrites it.
            idle_at_ = Clock::now();
            // Bytes written just before the program blocked may still be on
            // their way through the pty.
            drain(2000);
            if (waiting_for_key())
                return true;
        }
    }
    return false;
}

void PtySession::send(std::string_view bytes)
{
    // Must come before the write: a wake-up and new sleep already counted here would leave the
    // next wait looking for one more.
    sleeps_at_send_ = sleeps();
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n <= 0)
            throw std::runtime_error("write to pty failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

int PtySession::wait_exit(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!exited_ && Clock::now() < deadline) {
        drain(100);
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            exited_at_ = Clock::now();
        }
    }
    if (!exited_)
        return -1;
    drain(1000);
    // Death by a signal reads as in a shell: SIGKILL, 9, gives 137.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

long PtySession::peak_rss_kib() const
{
    return status_field(pid_, "VmHWM:");
}

}  // namespace bench

namespace bench {

long long PtySession::cpu_ns() const
{
    // Only the first field, the time spent running, is parsed.
    const std::string s = slurp("/proc/" + std::to_string(pid_) + "/schedstat");
    return s.empty() ? -1 : std::strtoll(s.c_str(), nullptr, 10);
}

}  // namespace bench
