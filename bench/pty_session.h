#pragma once
// Runs a full-screen program on a pseudo-terminal of a fixed size and TERM,
// as a user's terminal would, and watches it from the outside: every byte it
// writes, the moment it sits waiting for a key, its peak memory.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

class PtySession {
public:
    // Starts `argv` in `dir` with TERM=`term` on a cols x rows pty, with
    // the variables of `env` ("NAME=value") set as well.
    PtySession(const std::vector<std::string>& argv, const std::string& dir, int cols, int rows,
               const std::string& term = "xterm-256color", const std::vector<std::string>& env = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    Clock::time_point started() const { return started_; }

    // Collects output until the program has taken every byte sent to it and
    // sits blocked reading the terminal with nothing more to write. False when
    // that does not happen before `limit` or the program ends first.
    bool wait_idle(std::chrono::milliseconds limit);
    // Moment at which the last wait_idle saw the program waiting.
    Clock::time_point idle_at() const { return idle_at_; }

    // As wait_idle, and also not before `text` has appeared in the output.
    bool wait_idle_after(std::string_view text, std::chrono::milliseconds limit);

    void send(std::string_view bytes);

    // Collects output until the program has ended; its exit status, or -1
    // when it is still running at `limit` (it is then killed).
    int wait_exit(std::chrono::milliseconds limit);
    Clock::time_point exited_at() const { return exited_at_; }

    // Peak resident set (VmHWM) in KiB, or -1.
    long peak_rss_kib() const;
    // CPU time the program has run so far, in ns (the scheduler's count), or -1.
    long long cpu_ns() const;

    // Everything the program has written so far.
    const std::string& output() const { return out_; }

private:
    void drain(int wait_us);
    bool waiting_for_key() const;
    long sleeps() const;  // voluntary context switches so far

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open to see how much input is still unread
    std::string out_;
    Clock::time_point started_, idle_at_, exited_at_;
    long sleeps_at_send_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

}  // namespace bench
