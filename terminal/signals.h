#pragma once
// The signals the terminal backend answers, named once for the backend, the
// programs on it and their tests.
#include <signal.h>

#include <array>
#include <string>
#include <vector>

namespace con {

// The stop signals: every signal whose default action ends the process,
// apart from SIGKILL (it cannot be caught), SIGXFSZ (a write past the file
// size limit fails with EFBIG instead; whoever writes files sees to it) and
// the crash signals below. Each ends the screens the same way: the terminal
// given back, status 128 + the signal's number. The real-time signals are
// among them, so the list is built at run time.
const std::vector<int>& stop_signals();
// The same as a set, for sigprocmask and ppoll.
sigset_t stop_signal_set();

// The signals a fault raises. They cannot wait for the program to reach a
// safe point, so the backend gives the terminal back from the handler with
// async-signal-safe calls only, then ends the process by the same signal
// (its core dump included).
inline constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Job control and the window: SIGTSTP gives the terminal back and stops the
// process, SIGCONT takes it over again and redraws, SIGWINCH lays the
// screen out again.
inline constexpr std::array<int, 3> screen_signals = {SIGTSTP, SIGCONT, SIGWINCH};

// "SIGTERM", "SIGRTMIN+3", ...; "signal <n>" for a number no signal has.
std::string signal_name(int sig);

}  // namespace con
