// SPDX-License-Identifier: MIT
#pragma once
// What the tests of the data file's bytes share: everything the loader
// fills, as loaded and as a sound image must give it, and the rules every
// load keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace datafile_tests {

using testsupport::name_of;
using rastgen::file_image;

inline std::string name_of(const rastgen::record_bytes& r)
{
    return r.L == 255 ? std::string() : std::string(r.name.begin(), r.name.end());
}

// Everything the loader fills, with names compared up to their first zero
// byte, which is all of a name that the saver writes.
struct state {
    std::array<std::string, 42> names;
    std::array<std::array<uint8_t, 42>, 42> parms;
    std::array<uint8_t, 250> b1, b2, b3;
    std::vector<uint8_t> rest;
    bool operator==(const state&) const = default;
};

inline state snapshot()
{
    state s;
    for (std::size_t i = 0; i < 42; ++i) {
        s.names[i] = name_of(sys[i]);
        s.parms[i] = sys[i].parms;
    }
    s.b1 = a1;
    s.b2 = a2;
    s.b3 = a3;
    s.rest = tail;
    return s;
}

// What decoding a sound image must give, worked out from the image itself.
inline state expected(const file_image& img)
{
    state s;
    for (std::size_t i = 0; i < 42; ++i) {
        s.names[i] = name_of(img.recs[i]);
        s.parms[i] = {};
        const auto n = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]);
        std::copy_n(img.recs[i].parms.begin(), n, s.parms[i].begin());
    }
    s.b1 = {};
    s.b2 = {};
    s.b3 = {};
    std::copy(img.a1.begin(), img.a1.end(), s.b1.begin());
    std::copy(img.a2.begin(), img.a2.end(), s.b2.begin());
    std::copy(img.a3.begin(), img.a3.end(), s.b3.begin());
    s.rest = img.tail;
    return s;
}

// The loader must never write hw[14], nor parameter bytes at or beyond ct.
inline void expect_invariants()
{
    for (std::size_t i = 0; i < 42; ++i) {
        EXPECT_EQ(sys[i].hw[14], 0) << "record " << i;
        for (std::size_t j = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]); j < 42; ++j)
            ASSERT_EQ(sys[i].parms[j], 0) << "record " << i << " byte " << j;
    }
}

// Length of a file the saver writes for the names now in sys.
inline std::size_t saved_length()
{
    std::size_t n = 2129 + tail.size();
    for (const auto& s : sys)
        n += name_of(s).size();
    return n;
}

}  // namespace datafile_tests
