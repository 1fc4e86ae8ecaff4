// SPDX-License-Identifier: MIT
#include "tests/pty_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/test_support.h"

namespace testsupport {

namespace {

// The number after `key` (as "VmHWM:") in /proc/<pid>/status; -1 when absent.
long status_field(pid_t pid, std::string_view key)
{
    // For "VmHWM:\t 5120 kB" strtol skips the blanks after the key and stops before the unit,
    // giving 5120. The key is matched at the line's start, so "voluntary_ctxt_switches:" does not
    // pick up the nonvoluntary line.
    std::istringstream s(read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(s, line))
        if (line.starts_with(key))
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

}  // namespace

// Runs the program directly on the pty, or with under_leader as the child of a small process in
// between. child_ is the process to wait for and pid_ the program itself; they differ only in the
// second form.
PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::string& dir, int cols, int rows,
                       const PtyOptions& options)
{
    // Everything the children need, made before fork.
    std::vector<std::string> vars = options.env;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    int err[2] = {-1, -1}, pid_pipe[2] = {-1, -1};
    if (options.under_leader && (pipe(err) != 0 || pipe(pid_pipe) != 0))
        throw std::runtime_error("no pipe");

    started_ = Clock::now();
    const pty_child child = spawn_on_pty(cols, rows, [&](int slave) {
        if (options.modes != nullptr)
            tcsetattr(slave, TCSANOW, options.modes);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("TERM", options.term.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // These variables can override the terminal's real size, which cols and rows are meant to
        // decide.
        unsetenv("COLUMNS");
        unsetenv("LINES");
        // Set last, so an entry such as TERM=xterm wins over the values above. putenv keeps the
        // pointer rather than a copy, which is why vars must live until the exec.
        for (auto& v : vars)
            putenv(v.data());
        const auto exec = [&](int stderr_fd) {
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(stderr_fd, 2);
            // A slave numbered 0 to 2 is itself one of the standard streams by now and has to stay
            // open.
            if (slave > 2)
                ::close(slave);
            execv(args[0], args.data());
            _exit(127);
        };
        if (!options.under_leader)
            exec(slave);
        close(err[0]);
        close(pid_pipe[0]);
        // The leader must outlive a hang-up of the terminal to pass on the program's status. An
        // ignored signal stays ignored across fork and exec, so the program's side restores the
        // default.
        signal(SIGHUP, SIG_IGN);
        const pid_t program = fork();
        if (program == 0) {
            signal(SIGHUP, SIG_DFL);
            close(pid_pipe[1]);
            exec(err[1]);
        }
        if (write(pid_pipe[1], &program, sizeof program) != sizeof program)
            _exit(125);
        close(pid_pipe[1]);
        close(slave);
        close(err[1]);
        int st = 0;
        while (waitpid(program, &st, 0) < 0) {
        }
        // A program killed by signal 9 is reported as 109 here, while wait_exit gives 137 for a
        // directly run one.
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st));
    });
    child_ = pid_ = child.pid;
    master_ = child.master;
    // Kept open so that modes() and waiting_for_key() can query the terminal from the program's
    // side.
    slave_ = child.slave;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (options.under_leader) {
        // With a write end left open in this process, reading err_ in wait_exit would never come
        // to an end of file.
        close(err[1]);
        close(pid_pipe[1]);
        err_ = err[0];
        // Blocks until the leader has written the pid. If it ends without doing so, the read comes
        // up short and pid_ becomes -1.
        if (read(pid_pipe[0], &pid_, sizeof pid_) != sizeof pid_)
            pid_ = -1;
        close(pid_pipe[0]);
    }
}

PtyProgram::~PtyProgram()
{
    // Once child_ has been reaped its number may belong to another process, hence the test of
    // exited_. The negative pid signals the process group, which takes in a program under a
    // leader.
    if (!exited_ && child_ > 0) {
        kill(-child_, SIGKILL);
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0)
        ::close(master_);
    ::close(slave_);
    if (err_ >= 0)
        ::close(err_);
}

bool PtyProgram::collect(std::chrono::microseconds quiet)
{
    return master_ >= 0 && read_until_quiet(master_, quiet, out_);
}

long PtyProgram::sleeps() const
{
    // The count rises when the process gives up the CPU to wait, so a higher value than before
    // means that it has blocked again.
    return status_field(pid_, "voluntary_ctxt_switches:");
}

bool PtyProgram::waiting_for_key() const
{
    // Bytes written to the master reach the program's side of the pty a
    // little later: until then it still sits in the read it was in before
    // they were sent. Only a new sleep shows that it has woken up for them.
    if (sleeps() <= sleeps_at_send_)
        return false;
    // Input still queued means that the program has not taken all the keys yet, even if it is
    // asleep.
    int unread = 0;
    if (ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0)
        return false;
    return waits_for_input(pid_);
}

bool PtyProgram::wait_idle(std::chrono::milliseconds limit) { return wait_idle_after({}, limit); }

bool PtyProgram::wait_idle_after(std::string_view text, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Reading on each turn keeps a full terminal from blocking the program before it gets to
        // its next key.
        collect(std::chrono::microseconds(100));
        if (waitpid(child_, &status_, WNOHANG) == child_) {
            exited_ = true;
            exited_at_ = Clock::now();
            return false;
        }
        // The search covers all output collected so far, so text from an earlier screen satisfies
        // it as well.
        if (!text.empty() && out_.find(text) == std::string::npos)
            continue;
        if (waiting_for_key()) {
            // Taken before catch_up, so that the mark's round trip does not count as the program's
            // time.
            idle_at_ = Clock::now();
            // Bytes written just before the program blocked may still be on
            // their way through the pty.
            if (!catch_up())
                return false;
            // The program may have woken up while the mark was under way, so the state is asked
            // again.
            if (waiting_for_key())
                return true;
        }
    }
    return false;
}

bool PtyProgram::wait_read(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    // Bytes read from any file: once the program is up, that is its terminal.
    while (bytes_read(pid_) < read_wanted_) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PtyProgram::send(std::string_view bytes)
{
    // Builds on whichever is larger, what was read or what earlier sends still await: with 500
    // read and 510 wanted, 3 more bytes make 513.
    read_wanted_ = std::max(read_wanted_, bytes_read(pid_)) + bytes.size();
    // Must come before the write: a sleep that follows the new bytes would otherwise be in the
    // count already, and waiting_for_key would go on waiting for another.
    sleeps_at_send_ = sleeps();
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n <= 0)
            throw std::runtime_error("write to pty failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Writes a mark into the terminal from the program's side and reads until it comes out of the
// master. The pty keeps the order, so whatever was written before the mark is then in out_.
bool PtyProgram::catch_up()
{
    if (master_ < 0)
        return false;
    // Non-blocking, so that a full terminal makes the write fail and the loop below can read it
    // empty instead of hanging.
    const int fd = ::open(::ptsname(master_), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A device control string, which no program here sends.
    const std::string mark = "\033Ppty_driver mark " + std::to_string(++marks_) + "\033\\";
    const std::size_t from = out_.size();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::size_t sent = 0;
    while (sent < mark.size() && Clock::now() < deadline) {
        const ssize_t n = ::write(fd, mark.data() + sent, mark.size() - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (!collect(std::chrono::milliseconds(1)))  // a full terminal: what fills it is read
            break;
    }
    ::close(fd);
    std::size_t at = std::string::npos;
    while (sent == mark.size() && (at = out_.find(mark, from)) == std::string::npos && Clock::now() < deadline)
        if (!collect(std::chrono::milliseconds(5)))
            break;
    if (at == std::string::npos)
        return false;
    // Only the mark goes; output that arrived behind it stays. It lies at or after read_to_, so
    // that position remains valid.
    out_.erase(at, mark.size());
    return true;
}

int PtyProgram::wait_exit(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!exited_ && Clock::now() < deadline) {
        collect(std::chrono::microseconds(100));
        if (waitpid(child_, &status_, WNOHANG) == child_) {
            exited_ = true;
            exited_at_ = Clock::now();
        }
    }
    if (!exited_)
        return -1;
    // The last output may still be in the pty after the exit; this brings it into out_ for later
    // reads.
    catch_up();
    // Death by signal 15 gives 143, following the shell's convention; -1 is left for a program
    // that outlasts the limit.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

int PtyProgram::wait_exit(std::string& message, std::chrono::milliseconds limit)
{
    const int status = wait_exit(limit);
    // Reads only after the exit, up to end of file, and appends to message. err_ exists only with
    // under_leader; otherwise stderr went to the terminal.
    if (status >= 0 && err_ >= 0) {
        char buf[512];
        for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;)
            message.append(buf, static_cast<std::size_t>(n));
    }
    return status;
}

long PtyProgram::ms_to_end(std::chrono::milliseconds limit)
{
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        // Looks at the state without reaping, so wait_exit can still collect the status
        // afterwards. A program still running at the limit gives a result of about the limit.
        const char state = process_state(pid_);
        if (state == 0 || state == 'Z' || state == 'X')
            break;
        // Nothing is read meanwhile: a terminal that takes no more output
        // stays so while the program ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool PtyProgram::read_until(const std::string& text)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (out_.find(text, read_to_) == std::string::npos && Clock::now() < deadline)
        if (!collect(std::chrono::milliseconds(5)))
            break;
    const bool seen = out_.find(text, read_to_) != std::string::npos;
    // Moves past everything collected, found or not, so output that came along behind the text is
    // not seen by the next read.
    read_to_ = out_.size();
    return seen;
}

std::string PtyProgram::read_after(const std::string& text)
{
    // The result starts here, so it includes what came before the text, and is returned even when
    // the text never appears.
    const std::size_t from = read_to_;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (out_.find(text, from) == std::string::npos && Clock::now() < deadline)
        if (!collect(std::chrono::milliseconds(5)))
            break;
    // The rest of that update: until the program waits for its next key.
    if (out_.find(text, from) != std::string::npos)
        wait_idle(std::chrono::milliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())));
    read_to_ = out_.size();
    return out_.substr(from);
}

std::string PtyProgram::drain()
{
    // Even if this fails, as after close_terminal, what was collected earlier is still returned.
    catch_up();
    std::string s = out_.substr(read_to_);
    read_to_ = out_.size();
    return s;
}

std::size_t PtyProgram::fill_output() { return testsupport::fill_output(master_); }

void PtyProgram::close_terminal()
{
    ::close(master_);
    // Marks the terminal as closed for collect, catch_up and the destructor, which would otherwise
    // use a number that may have been given to another file.
    master_ = -1;
}

termios PtyProgram::modes() const
{
    // Stays all zero if the terminal cannot be queried.
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

long PtyProgram::peak_rss_kib() const
{
    // A process that has ended has no memory lines in its status, so this must be asked while the
    // program runs; later it gives -1.
    return status_field(pid_, "VmHWM:");
}

}  // namespace testsupport

namespace testsupport {

long long PtyProgram::cpu_ns() const
{
    const std::string s = read_text("/proc/" + std::to_string(pid_) + "/schedstat");
    // The first number is the time spent on the CPU in nanoseconds; strtoll stops at the space
    // after it, so "1234567 890 12" gives 1234567.
    return s.empty() ? -1 : std::strtoll(s.c_str(), nullptr, 10);
}

}  // namespace testsupport
