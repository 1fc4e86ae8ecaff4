// SPDX-License-Identifier: MIT
#include "core/state.h"

#include "core/records.h"

void reset_state()
{
    c2 = 0;
    z1 = 0;
    win = 1;
    sbs1 = 0;
    sbs2 = 21;
    pos1 = 1;
    pos2 = 1;
    st = 0;
    chas = 0;
    bg = 0;
    bc = 0;
    fl = 0;
    y8 = 0;
    y9 = 0;
    neg = 0;
    count = 0;
    cost = 0;
    // The data file's other parts, a1, a2, a3 and tail, are left as they are.
    sys = {};
}
