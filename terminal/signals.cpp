// SPDX-License-Identifier: MIT
#include "terminal/signals.h"

#include <string.h>

#include "base/stop_signals.h"

namespace con {

// Names signals and catches them while the screens run. start() blocks them and installs one
// handler, which only records in the shared `caught`; they then arrive during a wait that uses
// waiting_mask(). stop() puts back what start() saved, so start() must come first.
std::string signal_name(int sig)
{
    if (sig >= SIGRTMIN && sig <= SIGRTMAX)
        return sig == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    if (const char* abbrev = sigabbrev_np(sig))
        return std::string("SIG") + abbrev;
    return "signal " + std::to_string(sig);
}

}  // namespace con

namespace con {

CaughtSignals caught;

namespace {

// The first stop signal wins: SIGTERM after SIGINT leaves `stop` at SIGINT.
void on_signal(int sig)
{
    if (sig == SIGTSTP)
        caught.suspend = 1;
    else if (sig == SIGCONT)
        caught.resumed = 1;
    else if (sig == SIGWINCH)
        caught.resized = 1;
    else if (caught.stop == 0)
        caught.stop = sig;
}

}  // namespace

sigset_t set_of(std::initializer_list<int> sigs)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : sigs)
        sigaddset(&set, sig);
    return set;
}

void SignalCatcher::start()
{
    sigs_ = base::stop_signals();
    sigs_.insert(sigs_.end(), screen_signals.begin(), screen_signals.end());
    old_actions_.assign(sigs_.size(), {});
    sigset_t block = base::stop_signal_set();
    for (const int sig : screen_signals)
        sigaddset(&block, sig);
    // Blocked before the handlers go in, so none runs while old_actions_ is still being filled.
    sigprocmask(SIG_BLOCK, &block, &old_mask_);
    for (std::size_t i = 0; i < sigs_.size(); ++i) {
        struct sigaction sa {};
        sigfillset(&sa.sa_mask);
        sa.sa_handler = on_signal;
        sigaction(sigs_[i], &sa, &old_actions_[i]);
    }
}

void SignalCatcher::stop()
{
    // Actions go back before the mask, so a signal still pending meets the old action, not
    // on_signal.
    for (std::size_t i = 0; i < sigs_.size(); ++i)
        sigaction(sigs_[i], &old_actions_[i], nullptr);
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

sigset_t SignalCatcher::waiting_mask(bool screen_too) const
{
    // Signals outside these lists that were blocked before start() stay blocked during the wait.
    sigset_t during = old_mask_;
    for (const int sig : base::stop_signals())
        sigdelset(&during, sig);
    if (screen_too)
        for (const int sig : screen_signals)
            sigdelset(&during, sig);
    return during;
}

}  // namespace con
