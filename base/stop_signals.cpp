// SPDX-License-Identifier: MIT
#include "base/stop_signals.h"

namespace base {

const std::vector<int>& stop_signals()
{
    // Built on the first call and kept; later calls return a reference to the same vector.
    static const std::vector<int> list = [] {
        std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT, SIGTRAP,   SIGUSR1, SIGUSR2, SIGPIPE,
                                 SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
        sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
        sigs.push_back(SIGPWR);
#endif
        // SIGRTMAX is itself a valid signal, so the range includes both ends.
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
            sigs.push_back(sig);
        return sigs;
    }();
    return list;
}

sigset_t stop_signal_set()
{
    sigset_t set;
    // sigaddset needs an initialised set, and a local sigset_t starts with indeterminate contents.
    sigemptyset(&set);
    for (const int sig : stop_signals())
        sigaddset(&set, sig);
    return set;
}

}  // namespace base
