// SPDX-License-Identifier: MIT
#pragma once
// What loading does to a data file, as check reports it: each repair, a
// cut, the tail, and whether a save writes the file back unchanged. merge
// refuses an input that loading cuts short or repairs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/rastfile.h"

namespace rastdat {

struct finding {
    std::string kind;  // "boosters", "apollo", "name_length", "zero_in_name", "first_byte", "cut", "tail"
    int16_t record;    // -1 for none
    std::string text;
};

struct check_report {
    std::size_t size = 0, saved_size = 0;
    std::optional<std::size_t> first_diff;  // the first byte a save changes
    std::vector<finding> found;

    bool unchanged() const { return !first_diff; }
};

// What loading `raw` met (`notes`; sys and tail as loaded) and what a save makes of it.
check_report examine(const data_file& raw, const load_notes& notes);

// The first finding of `r` by which the records as loaded are not what the
// file holds (a cut, a repair, a name cut or kept in part); nullopt when
// there is none.
std::optional<finding> damage(const check_report& r);

}  // namespace rastdat
