// SPDX-License-Identifier: MIT
#pragma once
// The signals that end a program, named once for every program and layer
// that answers them: the editor's terminal backend ends its screens on
// them, rastdat removes its temporary files on them, and the tests send
// them.
#include <signal.h>

#include <vector>

namespace base {

// The stop signals: every signal whose default action ends the process,
// apart from SIGKILL (it cannot be caught), SIGXFSZ (a write past the file
// size limit fails with EFBIG instead; whoever writes files sees to it) and
// the signals a fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// which cannot wait for a safe point. The real-time signals are among
// them, so the list is built at run time.
const std::vector<int>& stop_signals();
// The same as a set, for sigprocmask and ppoll.
sigset_t stop_signal_set();

}  // namespace base
