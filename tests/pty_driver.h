// SPDX-License-Identifier: MIT
#pragma once
// Runs a full-screen program on a pseudo-terminal of a fixed size and TERM,
// as a user's terminal would, and watches it from the outside: every byte it
// writes, the moment it sits waiting for a key, its modes, its peak memory
// and CPU. The one driver of programs on a pty for the tests and the
// benchmarks.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Clock = std::chrono::steady_clock;

struct PtyOptions {
    std::string term = "xterm-256color";
    std::vector<std::string> env;  // "NAME=value", set as well (LC_ALL is C.UTF-8 unless set here)
    // The modes the terminal has when the program starts; null: a new
    // pseudo-terminal's.
    const termios* modes = nullptr;
    // The program runs under a session leader that ignores the hang-up and
    // outlives it (as a shell that ignores SIGHUP does), so that when the
    // terminal closes the program sees its end and nothing else; its
    // standard error goes to a pipe (wait_exit's message) instead of the
    // terminal.
    bool under_leader = false;
};

class PtyProgram {
public:
    // Starts `argv` in `dir` on a cols x rows pty.
    PtyProgram(const std::vector<std::string>& argv, const std::string& dir, int cols, int rows,
               const PtyOptions& options = {});
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    Clock::time_point started() const { return started_; }
    pid_t pid() const { return pid_; }  // the program's, not the leader's

    // Collects output until the program has taken every byte sent to it and
    // sits blocked reading the terminal with nothing more to write. False when
    // that does not happen before `limit` or the program ends first.
    bool wait_idle(std::chrono::milliseconds limit);
    // Moment at which the last wait_idle saw the program waiting.
    Clock::time_point idle_at() const { return idle_at_; }
    // As wait_idle, and also not before `text` has appeared in the output.
    bool wait_idle_after(std::string_view text, std::chrono::milliseconds limit);

    // Reads until `text` has come, at most 30 s (not waiting for the rest of
    // the update); whether it came.
    bool read_until(const std::string& text);
    // Reads until `text` has come, then until the program waits for its next
    // key (the rest of that update), at most 30 s in all; what was read in
    // this call.
    std::string read_after(const std::string& text);
    // All the program has written that has not been read yet.
    std::string drain();

    void send(std::string_view bytes);
    // Until the program has read every byte sent to it (whatever it then
    // does with them); false when that does not happen before `limit`.
    bool wait_read(std::chrono::milliseconds limit);
    // Fills the terminal's output queue until it takes no more, as when
    // nothing reads the terminal (an ssh link that stalls); the bytes that
    // went in.
    std::size_t fill_output();
    // The terminal goes away under the program (its other side closed).
    void close_terminal();
    // The terminal's modes as the program on it finds or leaves them.
    termios modes() const;

    // Collects output until the program has ended; its exit status (128 +
    // the signal's number after a signal; under the leader, 100 + it), or -1
    // when it is still running at `limit` (it is then killed). Under the
    // leader, the program's standard error goes to `message`.
    int wait_exit(std::chrono::milliseconds limit);
    int wait_exit(std::string& message, std::chrono::milliseconds limit = std::chrono::seconds(10));
    Clock::time_point exited_at() const { return exited_at_; }
    // Milliseconds until the program has ended, at most `limit`, reading
    // none of its output meanwhile; it is not reaped.
    long ms_to_end(std::chrono::milliseconds limit);

    // Peak resident set (VmHWM) in KiB, or -1.
    long peak_rss_kib() const;
    // CPU time the program has run so far, in ns (the scheduler's count), or -1.
    long long cpu_ns() const;

    // Everything the program has written so far.
    const std::string& output() const { return out_; }

private:
    bool collect(std::chrono::microseconds quiet);
    // Collects output until all that the program has written so far has
    // come: a mark written to the terminal from the program's side comes
    // after it (the pty keeps the order) and is taken out again. False when
    // the terminal is closed, or the mark has not come within 30 s.
    bool catch_up();
    bool waiting_for_key() const;
    long sleeps() const;  // voluntary context switches so far

    pid_t child_ = -1;  // the process started: the program, or its leader
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open to see how much input is still unread
    int err_ = -1;    // the program's standard error, under the leader
    std::string out_;
    std::size_t read_to_ = 0;  // what read_until, read_after and drain have handed out
    Clock::time_point started_, idle_at_, exited_at_;
    long sleeps_at_send_ = -1;
    int marks_ = 0;  // the marks catch_up has written
    uint64_t read_wanted_ = 0;  // what the program's read count comes to once it has read every byte sent
    bool exited_ = false;
    int status_ = -1;
};

}  // namespace testsupport
