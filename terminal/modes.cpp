// SPDX-License-Identifier: MIT
#include "terminal/modes.h"

#include <cstring>

namespace con {

termios screen_modes(const termios& shell)
{
    termios t = shell;
    t.c_lflag &= ~ICANON;  // each key is read as it comes, not a line at a time
    t.c_lflag &= ~ECHO;    // keys are not echoed over the screen
    t.c_lflag &= ~IEXTEN;  // Ctrl-V and Ctrl-O are keys, not the line editor's
    t.c_iflag &= ~ICRNL;   // Enter reads as CR ...
    t.c_iflag &= ~INLCR;   // ... and Ctrl-J as LF, as the terminal sends them
    t.c_iflag &= ~IGNCR;   // Enter is not dropped
    t.c_iflag &= ~IXON;    // flow control off: Ctrl-S does not freeze the screen, Ctrl-S and Ctrl-Q are keys
    t.c_iflag &= ~IXOFF;   // nor does the terminal get Ctrl-S when the input queue fills
    t.c_cc[VMIN] = 1;      // a read waits for one byte ...
    t.c_cc[VTIME] = 0;     // ... however long it takes
    t.c_lflag |= ISIG;     // the interrupt, quit and suspend characters as stty sets them raise their signals
    // NOFLSH stays the shell's: those signals flush the queues or not as stty says.
    return t;
}

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace con
