// SPDX-License-Identifier: MIT
#include "tests/tmux_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/test_support.h"

// Starts a terminal program in a pane of a private tmux server and turns tmux's text answers into
// values that tests can check. The constructor spawns one ordinary tmux process to create the
// session, then attaches a long-lived control client, which carries the later commands. Queries
// such as lines(), screen() and cursor() go through tmux(), which sends a line and reads until its
// answer block closes. The client's socket is read only in read_line(), whose leftovers stay in
// unread_ for the next caller, so calls on one Session must not overlap. wait_until() ties this
// together: it retries a condition and sleeps in output_within(), which shares output_seen_ with
// tmux().
extern char** environ;

namespace tmux {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a tmux command may take: only a hung tmux takes this long.
constexpr std::chrono::seconds command_limit{60};

// A status of -1 means tmux did not exit by itself, for example because a signal ended it.
struct Ran {
    int status = -1;
    std::string out, err;
};

// The environment for tmux: ours, without what would tie it to a tmux the
// tests themselves may run in.
std::vector<std::string> client_env()
{
    std::vector<std::string> env;
    // The "=" is part of the comparison, so only these two variables are dropped and others that
    // merely begin with TMUX are kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TMUX=", 5) != 0 && std::strncmp(*e, "TMUX_PANE=", 10) != 0)
            env.emplace_back(*e);
    return env;
}

// The pointers lead into the strings of `v`, which must outlive the result and stay unchanged
// while it is used. The closing null is the end mark that posix_spawnp expects of argv and envp.
std::vector<char*> c_strings(std::vector<std::string>& v)
{
    std::vector<char*> p;
    for (auto& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Runs tmux with `args` and collects its output; throws when it does not
// end within `timeout` (it is killed first).
Ran run(std::vector<std::string> args, std::chrono::milliseconds timeout)
{
    // This has to come before c_strings(): inserting moves the strings, and pointers taken earlier
    // would dangle.
    args.insert(args.begin(), "tmux");
    std::vector<std::string> env = client_env();
    std::vector<char*> argv = c_strings(args), envp = c_strings(env);

    int out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of tmux; the copies that dup2 makes as
    // descriptors 1 and 2 do not inherit the flag and so survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("tmux harness: pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write ends, or reading the pipes would never reach end of file.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("tmux harness: cannot run tmux: " + std::string(std::strerror(rc)));
    }

    testsupport::collected c = testsupport::collect(pid, out[0], err[0], timeout);
    if (c.timed_out)
        throw std::runtime_error("tmux harness: tmux " + args.at(args.size() > 3 ? 3 : 1) +
                                 " did not finish in time");
    Ran r;
    r.out = std::move(c.out);
    r.err = std::move(c.err);
    r.status = WIFEXITED(c.wait_status) ? WEXITSTATUS(c.wait_status) : -1;
    return r;
}

// A final newline ends the last line and does not start an empty one: "a\n\nb\n" gives "a", "" and
// "b", and an empty string gives no lines.
std::vector<std::string> split_lines(const std::string& s)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < s.size()) {
        const std::size_t nl = s.find('\n', from);
        if (nl == std::string::npos) {
            lines.push_back(s.substr(from));
            break;
        }
        lines.push_back(s.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

// One argument as tmux's command parser reads it back: in double quotes,
// with a backslash before \, " and $, and every control byte in octal.
std::string quoted(const std::string& arg)
{
    std::string q = "\"";
    for (const char ch : arg) {
        // As a plain char, a UTF-8 byte from 0x80 up may be negative and would then pass for a
        // control byte in the test below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"' || c == '$') {
            q += '\\';
            q += ch;
        } else if (c < 0x20 || c == 0x7f) {
            // Room for the backslash, three digits and the terminating null. The width is fixed so
            // that a digit after the control byte is not taken into the escape: a newline followed
            // by "1" becomes \0121.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            q += octal;
        } else {
            q += ch;
        }
    }
    return q + '"';
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// The process id separates test processes running at once, and the counter separates sessions
// within one process.
std::string unique_socket()
{
    static std::atomic<int> next{0};
    const auto ticks = Clock::now().time_since_epoch().count();
    return "rastedit-test-" + std::to_string(getpid()) + "-" + std::to_string(next++) + "-" +
           std::to_string(ticks % 1000000);
}

}  // namespace

Session::Session(const std::string& command, Options options) : socket_(unique_socket()), opt_(std::move(options))
{
    char tmpl[] = "/tmp/tmux-harness-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        throw std::runtime_error("tmux harness: cannot make a directory for the pane's records");
    dir_ = tmpl;
    // One tmux command line with several commands, parted by ";". The options are set before
    // new-session so that they already hold when the pane is created.
    std::vector<std::string> args = {
        "-L", socket_, "-f", "/dev/null", "start-server", ";",
        "set-option", "-g", "remain-on-exit", "on", ";",
        "set-option", "-g", "status", "off", ";",
        "set-option", "-g", "default-shell", "/bin/sh", ";",
        "new-session", "-d", "-s", "t", "-x", std::to_string(opt_.width), "-y", std::to_string(opt_.height),
    };
    if (!opt_.dir.empty()) {
        args.push_back("-c");
        args.push_back(opt_.dir);
    }
    // The options' own variables follow TERM and LC_ALL, and env lets the later assignment win, so
    // a test can override either of them.
    args.insert(args.end(), {"--", "env", "TERM=" + opt_.term, "LC_ALL=" + opt_.locale});
    args.insert(args.end(), opt_.env.begin(), opt_.env.end());
    args.insert(args.end(), {TMUX_PANE_RUNNER, dir_, std::to_string(getpid()), "/bin/sh", "-c", command});
    const Ran r = run(args, command_limit);
    // A constructor that throws gets no destructor call, so the directory has to be removed here.
    if (r.status != 0) {
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("tmux harness: cannot start a session: " + r.err);
    }
    // From here on a server is running, so a failure needs the whole of close_down(), again
    // because the destructor will not run.
    try {
        attach();
        socket_path_ = format("#{socket_path}");
    } catch (const std::exception&) {
        close_down();
        throw;
    }
}

// One end of the socket pair becomes both standard input and standard output of the client; the
// other stays here as control_. The members are set only after a successful spawn, so after a
// failure close_down() finds no client and uses a separate tmux process.
void Session::attach()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("tmux harness: socketpair failed");
    std::vector<std::string> args = {"tmux", "-L", socket_, "-C", "attach-session", "-t", "t"};
    std::vector<std::string> env = client_env();
    std::vector<char*> argv = c_strings(args), envp = c_strings(env);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, ends[1], 0);
    posix_spawn_file_actions_adddup2(&fa, ends[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // While this copy stayed open, read_line() would not see end of file when the client ends.
    close(ends[1]);
    if (rc != 0) {
        close(ends[0]);
        throw std::runtime_error("tmux harness: cannot run tmux: " + std::string(std::strerror(rc)));
    }
    client_ = pid;
    control_ = ends[0];
}

Session::~Session() { close_down(); }

void Session::close_down()
{
    // Through the control client, which then ends with the server; a tmux
    // of its own when there is none.
    bool gone = false;
    if (control_ >= 0) {
        const std::string kill = "kill-server\n";
        // MSG_NOSIGNAL turns a write to a client that has already ended into an error; otherwise
        // SIGPIPE could end the test process.
        if (::send(control_, kill.data(), kill.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kill.size())) {
            const auto deadline = Clock::now() + command_limit;
            std::string line;
            // The lines are thrown away; what counts is whether the client ends, which sets
            // `gone`. At the deadline `gone` stays false and the fallback below is tried.
            while (read_line(line, deadline, gone)) {
            }
        }
        ::close(control_);
        control_ = -1;
    }
    if (!gone) {
        try {
            run({"-L", socket_, "kill-server"}, command_limit);
        } catch (const std::exception&) {
            // Nothing more to do: the server may be gone already.
        }
    }
    if (client_ > 0) {
        // A client that was not seen to end is killed first, since the waitpid below has no time
        // limit.
        if (!gone)
            ::kill(client_, SIGKILL);
        while (::waitpid(client_, nullptr, 0) < 0 && errno == EINTR) {
        }
        client_ = -1;
    }
    // kill-server leaves the socket file behind.
    std::error_code ec;
    // The path is empty when the constructor failed before learning it. The error_code overloads
    // are used because this also runs in the destructor, where an exception would terminate the
    // test.
    if (!socket_path_.empty())
        std::filesystem::remove(socket_path_, ec);
    std::filesystem::remove_all(dir_, ec);
}

bool Session::read_line(std::string& line, Clock::time_point deadline, bool& ended)
{
    ended = false;
    for (;;) {
        // Buffered lines are handed out before the deadline is looked at, so a line already
        // received is returned even when time is up. An incomplete line stays in unread_ for a
        // later call.
        const std::size_t nl = unread_.find('\n');
        if (nl != std::string::npos) {
            line = unread_.substr(0, nl);
            unread_.erase(0, nl + 1);
            if (line == "%exit" || starts_with(line, "%exit ")) {
                ended = true;
                return false;
            }
            return true;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            return false;
        pollfd p{control_, POLLIN, 0};
        // The remaining time was cut to whole milliseconds; adding one rounds it up, so that the
        // last fraction is slept through and not spent in a loop of zero-length polls.
        const int r = ::poll(&p, 1, static_cast<int>(left) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            continue;  // the deadline is looked at above
        char buf[65536];
        const ssize_t n = r < 0 ? -1 : ::read(control_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Covers end of file as well as a failed poll or read: each counts as the end of the
        // client.
        if (n <= 0) {
            ended = true;
            return false;
        }
        unread_.append(buf, static_cast<std::size_t>(n));
    }
}

// Output noticed earlier, while no command was being answered, makes this return at once.
// Reporting it clears the flag, so each report stands for output since the last one. Other
// notifications read here are dropped.
bool Session::output_within(milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::string line;
    bool ended = false;
    while (!output_seen_) {
        if (!read_line(line, deadline, ended)) {
            // Without a client nothing can arrive, and returning at once would make wait_until()
            // spin; sleeping keeps its pace.
            if (ended)
                std::this_thread::sleep_until(deadline);
            return false;
        }
        output_seen_ = starts_with(line, "%output ");
    }
    output_seen_ = false;
    return true;
}

// A file that does not exist yet reads as an empty string, which the callers take as "not recorded
// so far".
std::string Session::record(const char* name) const
{
    std::ifstream in(dir_ + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The command goes to the control client as one line; its answer is the
// block between "%begin T N 1" and "%end T N 1" (or "%error T N 1"), the
// 1 marking a command of this client. Notifications come between blocks:
// "%output" says the pane wrote, and what it wrote before the block began
// is in what the command sees.
std::string Session::tmux(const std::vector<std::string>& args)
{
    const std::string name = "tmux " + (args.empty() ? "" : args[0]);
    std::string line;
    // quoted() writes a newline inside an argument as octal, so the one added after the loop is
    // the only one and the client sees exactly one command.
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + quoted(a);
    line += '\n';
    if (control_ < 0 || ::send(control_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("tmux harness: " + name + " failed: the control client is gone");
    const auto deadline = Clock::now() + command_limit;
    std::string fields, out;
    for (;;) {
        bool ended = false;
        if (!read_line(line, deadline, ended))
            throw std::runtime_error("tmux harness: " + name +
                                     (ended ? " failed: the control client ended" : " did not finish in time"));
        // An empty `fields` means that the answer has not begun. "%begin 1700000000 5 1" sets it
        // to "1700000000 5 1", and only "%end" or "%error" with those same fields closes the
        // block. A block whose last field is not 1 is skipped, as it answers no command of this
        // client.
        if (fields.empty()) {
            if (starts_with(line, "%begin ") && line.size() > 9 && line.compare(line.size() - 2, 2, " 1") == 0) {
                fields = line.substr(7);
                // The command will see what the pane wrote up to here, so that output must not
                // wake the next wait; only later output should.
                output_seen_ = false;
            } else if (starts_with(line, "%output ")) {
                output_seen_ = true;
            }
            continue;
        }
        if (line == "%end " + fields)
            return out;
        if (line == "%error " + fields)
            throw std::runtime_error("tmux harness: " + name + " failed: " + out);
        // Anything else within the block is the command's output, even a line that begins with
        // "%".
        out += line + '\n';
    }
}

void Session::send_keys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

// "--": a text that begins with a minus sign is not an option.
void Session::send_text(const std::string& text) { tmux({"send-keys", "-t", "t", "-l", "--", text}); }

void Session::send_bytes(const std::string& bytes)
{
    std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
    for (const char c : bytes) {
        // Two hex digits and the terminating null: the escape byte is passed as "1b".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        args.emplace_back(hex);
    }
    tmux(args);
}

std::vector<std::string> Session::lines(bool with_history)
{
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
    // "-S -" starts the capture at the beginning of the history and not at the first visible line.
    if (with_history)
        args.insert(args.end(), {"-S", "-"});
    return split_lines(tmux(args));
}

std::string Session::text(bool with_history)
{
    std::string all;
    for (const auto& l : lines(with_history))
        all += l + '\n';
    return all;
}

// -e keeps the colour sequences for decode(), and -N keeps trailing spaces, so coloured blanks at
// the end of a row are still cells.
Screen Session::screen() { return decode(tmux({"capture-pane", "-p", "-e", "-N", "-t", "t"})); }

// Looked at again as soon as the pane writes; files and processes, which
// say nothing, after a pause that grows from 1 to 20 ms.
bool Session::wait_until(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + opt_.timeout;
    milliseconds pause{1};
    for (;;) {
        // Tested before the deadline, so the condition is tried at least once, and once more after
        // the last pause.
        if (condition())
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        // Without output the pauses run 1, 2, 4, 8, 16, 20, 20 ms; output brings the next one back
        // to 1 ms. `left` keeps a pause from going much beyond the deadline.
        pause = output_within(std::min(pause, left)) ? milliseconds(1) : std::min(pause * 2, milliseconds(20));
    }
}

bool Session::wait_for_text(const std::string& needle)
{
    // The rows are joined by newlines, so a text that wraps onto the next row is not found unless
    // `needle` has the newline in the same place.
    return wait_until([&] { return text().find(needle) != std::string::npos; });
}

bool Session::wait_dead()
{
    return wait_until([&] { return dead(); });
}

bool Session::settled(int program)
{
    // O_NOCTTY keeps the pane's terminal from becoming the controlling terminal of the test
    // process.
    const int tty = ::open(format("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0)
        return false;
    const bool idle = wait_until([&] {
        int unread = -1;
        // Both are needed: a program may be waiting at the moment when a key has just arrived that
        // it has not yet picked up.
        return testsupport::waits_for_input(program) && ::ioctl(tty, FIONREAD, &unread) == 0 && unread == 0;
    });
    // A new number for each call, so that the title left by an earlier call cannot pass for this
    // one.
    static std::atomic<int> marks{0};
    const std::string title = "tmux-harness-settled-" + std::to_string(++marks);
    const std::string osc = "\033]2;" + title + "\033\\";
    // Written only once the program is idle, so the mark follows its output. A partial write
    // counts as a failure, since an incomplete sequence would not set the title.
    const bool sent = idle && ::write(tty, osc.data(), osc.size()) == static_cast<ssize_t>(osc.size());
    ::close(tty);
    return sent && wait_until([&] { return format("#{pane_title}") == title; });
}

testing::AssertionResult Session::exits_with(int status)
{
    if (!wait_dead())
        return testing::AssertionFailure() << "still running after " << opt_.timeout.count() << " ms";
    const int got = exit_status();
    if (got == status)
        return testing::AssertionSuccess();
    // The command has ended by now, so -1 no longer means "still running" and is read as death by
    // a signal.
    if (got == -1)
        return testing::AssertionFailure() << "killed by signal " << exit_signal() << ", not exit status " << status;
    return testing::AssertionFailure() << "exit status " << got << ", not " << status;
}

std::string Session::format(const std::string& fmt)
{
    std::string out = tmux({"display-message", "-p", "-t", "t", fmt});
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

bool Session::dead()
{
    // The record is a cheap file read and comes first: while the program runs, no tmux command is
    // sent. The title is needed as well, because the record alone does not tell whether tmux has
    // read the last output.
    return !record("status").empty() && format("#{pane_title}") == "tmux-harness-done";
}

int Session::exit_status()
{
    const std::string s = record("status");
    // "exit 3" gives 3; "signal 9" or an empty record gives -1.
    return s.rfind("exit ", 0) == 0 ? std::stoi(s.substr(5)) : -1;
}

int Session::exit_signal()
{
    const std::string s = record("status");
    return s.rfind("signal ", 0) == 0 ? std::stoi(s.substr(7)) : -1;
}

int Session::pane_pid()
{
    // The result is not needed: after a timeout the record is still empty, and the check below
    // turns that into -1.
    wait_until([&] { return !record("pid").empty(); });
    const std::string s = record("pid");
    return s.empty() ? -1 : std::stoi(s);
}

void Session::resize(int width, int height)
{
    tmux({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

bool Session::alternate_on() { return format("#{alternate_on}") == "1"; }

bool Session::cursor_visible() { return format("#{cursor_flag}") == "1"; }

std::pair<int, int> Session::cursor()
{
    // Asking for both in one command gives a matching pair: "12 5" is split at index 2 into column
    // 12 and row 5.
    const std::string s = format("#{cursor_x} #{cursor_y}");
    const std::size_t sp = s.find(' ');
    return {std::stoi(s.substr(0, sp)), std::stoi(s.substr(sp + 1))};
}

}  // namespace tmux
