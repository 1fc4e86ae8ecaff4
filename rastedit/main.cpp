// SPDX-License-Identifier: MIT
// rastedit: load RAST.DAT, run the selection screen, save RAST.DAT.
// Arguments are ignored.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "base/stop_signals.h"
#include "terminal/backend.h"
#include "rastedit/driver.h"
#include "core/records.h"
#include "datafile/rastfile.h"
#include "screens/screens.h"

int main()
{
    std::signal(SIGXFSZ, SIG_IGN);  // a write over the file-size limit fails with EFBIG, reported like any other
    rastin();
    const auto loaded = sys;

    // The stop signals stay blocked for the whole run. The backend lets them
    // in only while it waits for a key; once it has given the terminal back
    // they must not end the program, or a terminal that closes (which ends
    // the input and sends SIGHUP as well) would cut short the save that
    // follows, at END or of the recovery file.
    const sigset_t stop = base::stop_signal_set();
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    std::string why;
    auto term = con::TerminalBackend::open(why, deepest_row);
    if (!term) {
        std::fprintf(stderr, "%s: %s\n", program_name, why.c_str());
        return 1;
    }
    con::use_backend(term.get());
    try {
        displ();
    } catch (const con::ConsoleEnded& e) {
        term.reset();
        return end_early(e.status, std::string(program_name) + ": " + e.what(), sys != loaded);
    } catch (const std::bad_alloc&) {
        term.reset();
        return end_early(1, std::string(program_name) + ": out of memory", sys != loaded);
    }
    // The screens have given the terminal back (END switches to 80 columns).
    // A stop signal that comes now stays blocked and cannot cut the save short.
    rastout();
    return 0;
}
