// SPDX-License-Identifier: MIT
#pragma once
// What differs between two loaded data files, member by member: the blocks'
// bytes, each record's name, figures and the parameter bytes no figure
// shows, and the tail. diff words it; diff --patch writes it as a patch.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"

namespace rastdat {

// A pair of values is named as everywhere in rastdat: "old" is A's, "new"
// B's (a patch's old and new values are these).

// One byte that differs: its offset in its block (or in the record's
// parameter block), and its value in A and in B.
struct byte_change {
    std::size_t at;
    uint8_t old_byte, new_byte;
};

struct figure_difference {
    const figure* f;
    int32_t old_value, new_value;
};

struct record_difference {
    int16_t record;
    std::vector<uint8_t> old_name, new_name;  // the names, whether or not they differ
    std::vector<figure_difference> figures;
    std::vector<byte_change> bytes;  // parameter bytes no figure shows
    bool name_differs() const { return old_name != new_name; }
};

struct differences {
    std::vector<byte_change> header, middle, trailer;
    std::vector<record_difference> records;  // only those that differ, in file order
    // The snapshots' tails, not copied: valid while they live.
    std::span<const uint8_t> old_tail, new_tail;
    // Nothing that loads differs.
    bool none() const;
};

// The blocks, records and tails of A and B (each as a save would write it:
// every parms[0] set from its name).
differences compare(const data_snapshot& a, const data_snapshot& b);

}  // namespace rastdat
