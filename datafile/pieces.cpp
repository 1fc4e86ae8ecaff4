// SPDX-License-Identifier: MIT
#include "datafile/pieces.h"

#include <algorithm>

namespace safeio {

std::size_t size_of(const pieces& p)
{
    std::size_t n = 0;
    for (const auto& s : p)
        n += s.size();
    return n;
}

std::optional<std::size_t> first_difference(const pieces& a, const pieces& b)
{
    std::size_t i = 0, j = 0, at_a = 0, at_b = 0, done = 0;
    for (;;) {
        // Finished and empty pieces are stepped over first, so each side then has a byte to
        // compare or is at its end. An empty piece left in place would make n 0 and the loop would
        // never advance.
        while (i < a.size() && at_a == a[i].size()) {
            ++i;
            at_a = 0;
        }
        while (j < b.size() && at_b == b[j].size()) {
            ++j;
            at_b = 0;
        }
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size() ? std::nullopt : std::optional<std::size_t>(done);
        // The longest run within one piece on both sides: pieces of 3 and 5 bytes against one of 8
        // compare as 3, then 5.
        const std::size_t n = std::min(a[i].size() - at_a, b[j].size() - at_b);
        const auto x = a[i].subspan(at_a, n), y = b[j].subspan(at_b, n);
        const auto m = std::mismatch(x.begin(), x.end(), y.begin());
        if (m.first != x.end())
            return done + static_cast<std::size_t>(m.first - x.begin());
        at_a += n;
        at_b += n;
        done += n;
    }
}

// Unequal sizes settle it before any byte is compared.
bool equal(const pieces& a, const pieces& b) { return size_of(a) == size_of(b) && !first_difference(a, b); }

}  // namespace safeio
