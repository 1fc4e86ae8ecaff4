// SPDX-License-Identifier: MIT
#include "terminal/crash_guard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "terminal/signals.h"

namespace con::crash_guard {

namespace {

// What the handler needs, set up before it is armed.
struct Restore {
    volatile std::sig_atomic_t armed = 0;
    int in_fd = STDIN_FILENO;
    int out_fd = STDOUT_FILENO;
    termios modes{};
    std::array<char, 512> leave{};
    std::size_t leave_len = 0;
};
Restore restore;

std::array<struct sigaction, crash_signals.size()> old_actions;
stack_t old_stack{};

// Room for the handler when the fault is a stack overflow.
alignas(16) std::array<char, 64 * 1024> crash_stack;

// Async-signal-safe calls only; SA_RESETHAND has put the default action
// back, so the signal raised again ends the process as it would have.
void on_crash(int sig)
{
    const int saved_errno = errno;
    if (restore.armed) {
        restore.armed = 0;
        tcsetattr(restore.in_fd, TCSANOW, &restore.modes);
        if (write(restore.out_fd, restore.leave.data(), restore.leave_len) < 0) {
            // Nothing more can be done from here.
        }
    }
    errno = saved_errno;
    raise(sig);
}

}  // namespace

void install()
{
    stack_t stack{};
    stack.ss_sp = crash_stack.data();
    stack.ss_size = crash_stack.size();
    sigaltstack(&stack, &old_stack);
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        struct sigaction sa {};
        sigfillset(&sa.sa_mask);
        sa.sa_handler = on_crash;
        sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigaction(crash_signals[i], &sa, &old_actions[i]);
    }
    sigset_t crashes;
    sigemptyset(&crashes);
    for (const int sig : crash_signals)
        sigaddset(&crashes, sig);
    sigprocmask(SIG_UNBLOCK, &crashes, nullptr);
}

void remove()
{
    disarm();
    for (std::size_t i = 0; i < crash_signals.size(); ++i)
        sigaction(crash_signals[i], &old_actions[i], nullptr);
    sigaltstack(&old_stack, nullptr);
}

void arm(int in_fd, int out_fd, const termios& shell, std::string_view leave)
{
    restore.armed = 0;
    restore.in_fd = in_fd;
    restore.out_fd = out_fd;
    restore.modes = shell;
    restore.leave_len = std::min(leave.size(), restore.leave.size());
    std::memcpy(restore.leave.data(), leave.data(), restore.leave_len);
    restore.armed = 1;
}

void disarm() { restore.armed = 0; }

}  // namespace con::crash_guard
