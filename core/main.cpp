// rastedit: load RAST.DAT, run the selection screen, save RAST.DAT.
// Arguments are ignored.
#include <cstdio>

#include "console/terminal.h"
#include "core/driver.h"
#include "core/records.h"
#include "datafile/rastfile.h"
#include "screens/screens.h"

int main()
{
    rastin();
    const auto loaded = sys;

    std::string why;
    auto term = con::TerminalBackend::open(why);
    if (!term) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    con::use_backend(term.get());
    try {
        displ();
    } catch (const con::ConsoleEnded& e) {
        term.reset();
        return end_early(e.status, e.what(), sys != loaded);
    }
    // The screens have given the terminal back (END switches to 80 columns).
    // The save runs before the backend lets go of the stop signals, so a
    // signal that comes now cannot cut it short.
    rastout();
    return 0;
}
