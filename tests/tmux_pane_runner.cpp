// SPDX-License-Identifier: MIT
// The process the tmux harness starts in a pane: runs the command under test
// as its child and records how it ended, then keeps the pane's terminal open
// until the session is killed, so that the terminal is read exactly as the
// command left it (modes, cursor, alternate screen, contents).
//
//     tmux_pane_runner <dir> <owner pid> <program> [args...]
//
// <dir>/pid gets the child's process id once it runs, <dir>/status "exit N"
// or "signal N" once it has ended (each file appears whole, by rename).
// After that the runner sets the pane's title to "tmux-harness-done"; that
// escape sequence reaches tmux after all of the command's output, so a
// title of that value means tmux has read everything the command wrote.
//
// When the owner (the test that made the session) is gone without killing
// it, say killed on a timeout, the runner ends the command, its records and
// the tmux server, so nothing is left behind.
//
// tmux's own record of a pane's exit status is not used: its utmp helper
// briefly resets SIGCHLD while a pane closes, and an exit that lands then is
// never seen.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string dir;
pid_t owner = 0;

void put(const char* name, const std::string& text)
{
    const std::string path = dir + "/" + name, tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), path.c_str());
    }
}

bool owner_gone() { return kill(owner, 0) != 0 && errno == ESRCH; }

// The owner went away: take down what it started, the runner's own process
// group (the command, and whatever it started there) last. $TMUX is
// "<socket path>,<server pid>,<session>".
[[noreturn]] void clean_up()
{
    for (const char* name : {"pid", "status", "pid.tmp", "status.tmp"})
        std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
    if (const char* t = std::getenv("TMUX")) {
        const std::string s = t;
        const std::size_t c1 = s.find(','), c2 = s.find(',', c1 + 1);
        if (c1 != std::string::npos && c2 != std::string::npos) {
            unlink(s.substr(0, c1).c_str());
            const long server = std::strtol(s.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr, 10);
            if (server > 1)
                kill(static_cast<pid_t>(server), SIGTERM);
        }
    }
    kill(0, SIGKILL);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: tmux_pane_runner DIR OWNER-PID PROGRAM [ARGS...]\n", stderr);
        return 127;
    }
    dir = argv[1];
    owner = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));

    // The child's end is waited for with sigtimedwait, so SIGCHLD stays
    // blocked here; the command itself starts with the mask as it was.
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    // As system() does: Ctrl-C and Ctrl-\ typed while the terminal makes
    // signals of them are for the command, not for the runner.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    put("pid", std::to_string(child) + "\n");

    const timespec tick{0, 200'000'000};
    int st = 0;
    for (;;) {
        const pid_t r = waitpid(child, &st, WNOHANG);
        if (r == child)
            break;
        if (owner_gone())
            clean_up();
        sigtimedwait(&chld, nullptr, &tick);
    }
    put("status", WIFEXITED(st) ? "exit " + std::to_string(WEXITSTATUS(st)) + "\n"
                                : "signal " + std::to_string(WTERMSIG(st)) + "\n");
    std::fputs("\033]2;tmux-harness-done\033\\", stdout);
    std::fflush(stdout);
    // Until the session goes (its hang-up ends the runner).
    for (;;) {
        if (owner_gone())
            clean_up();
        nanosleep(&tick, nullptr);
    }
}
