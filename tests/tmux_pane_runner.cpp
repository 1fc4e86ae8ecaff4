// The process the tmux harness starts in a pane: runs the command under test
// as its child and records how it ended, then keeps the pane's terminal open
// until the session is killed, so that the terminal is read exactly as the
// command left it (modes, cursor, alternate screen, contents).
//
//     tmux_pane_runner <dir> <program> [args...]
//
// <dir>/pid gets the child's process id once it runs, <dir>/status "exit N"
// or "signal N" once it has ended (each file appears whole, by rename).
// After that the runner sets the pane's title to "tmux-harness-done"; that
// escape sequence reaches tmux after all of the command's output, so a
// title of that value means tmux has read everything the command wrote.
//
// tmux's own record of a pane's exit status is not used: its utmp helper
// briefly resets SIGCHLD while a pane closes, and an exit that lands then is
// never seen.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

void put(const std::string& dir, const char* name, const std::string& text)
{
    const std::string path = dir + "/" + name, tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: tmux_pane_runner DIR PROGRAM [ARGS...]\n", stderr);
        return 127;
    }
    const std::string dir = argv[1];
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    // As system() does: Ctrl-C and Ctrl-\ typed while the terminal makes
    // signals of them are for the command, not for the runner.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    put(dir, "pid", std::to_string(child) + "\n");
    int st = 0;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    put(dir, "status",
        WIFEXITED(st) ? "exit " + std::to_string(WEXITSTATUS(st)) + "\n"
                      : "signal " + std::to_string(WTERMSIG(st)) + "\n");
    std::fputs("\033]2;tmux-harness-done\033\\", stdout);
    std::fflush(stdout);
    // Until the session goes (its hang-up ends the runner).
    for (;;)
        pause();
}
