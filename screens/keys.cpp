// SPDX-License-Identifier: MIT
#include "screens/keys.h"

#include "console/console.h"

int16_t readkey()
{
    const int16_t key = con::getch();
    if (key != 0)
        return key;
    // Up arrow: 0, then 72, gives 72 * 256 = 18432.
    return static_cast<int16_t>(con::getch() << 8);
}
