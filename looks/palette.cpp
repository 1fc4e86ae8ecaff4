// SPDX-License-Identifier: MIT
#include "looks/palette.h"

namespace con {

// Gives the fixed RGB of an xterm palette entry and finds the entry nearest to a colour by trying
// all from 16 up; callers pass xterm256_rgb 16 to 255.
Rgb xterm256_rgb(int index)
{
    if (index >= 232) {
        const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    // Index 130 gives 114: steps 3, 1, 0, so 175, 95, 0.
    const int n = index - 16;
    auto level = [](int step) { return static_cast<uint8_t>(step == 0 ? 0 : 55 + 40 * step); };
    return {level(n / 36), level(n / 6 % 6), level(n % 6)};
}

int nearest_xterm256(Rgb c)
{
    int best = 16;
    long best_d = -1;
    for (int i = 16; i < 256; ++i) {
        const Rgb e = xterm256_rgb(i);
        const long dr = e.r - c.r, dg = e.g - c.g, db = e.b - c.b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

}  // namespace con
