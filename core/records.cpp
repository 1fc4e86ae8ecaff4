#include "core/records.h"

namespace {

int16_t entry(int16_t row, int8_t column) { return flds[row * 12 + column]; }

}  // namespace

bool has_figure(int16_t row, const figure& f) { return entry(row, f.presence) > 0; }

int32_t read_figure(const systems& s, int16_t row, const figure& f)
{
    const uint8_t lo = s.parms[entry(row, f.lo)];
    if (f.hi < 0)
        return static_cast<int8_t>(lo);
    const int16_t hi = entry(row, f.hi);
    if (hi == no_high_byte)
        return lo;
    return static_cast<int16_t>(lo + 256 * s.parms[hi]);
}

void store_figure(systems& s, int16_t row, const figure& f, uint32_t n)
{
    s.parms[entry(row, f.lo)] = static_cast<uint8_t>(n);
    if (f.hi < 0)
        return;
    const int16_t hi = entry(row, f.hi);
    if (hi != no_high_byte)
        s.parms[hi] = static_cast<uint8_t>(n >> 8);
}
