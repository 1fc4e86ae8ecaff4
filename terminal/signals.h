// SPDX-License-Identifier: MIT
#pragma once
// The signals the terminal backend answers, named once for the backend, the
// programs on it and their tests; and which of them are caught, and when
// they are let in.
#include <signal.h>

#include <array>
#include <csignal>
#include <initializer_list>
#include <string>
#include <vector>

namespace con {

// The stop signals are base::stop_signals() (base/stop_signals.h): each ends
// the screens the same way, the terminal given back, status 128 + the
// signal's number.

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

namespace con {

// What the signal handler saw, read where the backend waits: the stop and
// screen signals are let in only there, so nothing is missed between a look
// at these and the wait.
struct CaughtSignals {
    volatile std::sig_atomic_t stop = 0;  // the first stop signal; 0: none
    volatile std::sig_atomic_t suspend = 0;
    volatile std::sig_atomic_t resumed = 0;
    volatile std::sig_atomic_t resized = 0;
};
extern CaughtSignals caught;

// The stop and screen signals, caught (into `caught`) and blocked while the
// screens own the terminal: they are let in only while the backend waits,
// with waiting_mask. The crash signals are crash_guard's.
class SignalCatcher {
public:
    // Catches and blocks them; the mask and the actions before are kept.
    void start();
    // Puts the mask and the actions back as they were.
    void stop();
    // The mask while waiting: the program's own, with the stop signals let
    // in, and the screen signals too unless only a stop may cut the wait
    // short.
    sigset_t waiting_mask(bool screen_too) const;

private:
    std::vector<int> sigs_;
    std::vector<struct sigaction> old_actions_;
    sigset_t old_mask_{};
};

// The set of the signals named.
sigset_t set_of(std::initializer_list<int> sigs);

}  // namespace con
